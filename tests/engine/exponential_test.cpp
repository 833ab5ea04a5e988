// The inline exp must give std::exp's bits wherever the engine uses it: the scalar form and both
// vector forms, on the arguments at the edges of its own range and on many arguments of the
// ranges sigmoid and Gaussian units meet.
//
// QUORVEL_EXPECT_EXP_FORM ("fused" or "library"), when set, states which form the test's
// environment must lead to (the test script runs this test once with the C library told to use
// its form without fused multiply-adds, where the engine must fall back to std::exp).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/exponential.h"

namespace quorvel::exponential {
namespace {

std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

__attribute__((target("fma"))) double ScalarExp(double x) { return Exp(x); }

__attribute__((target("avx2,fma"))) void ExpByFour(const double* x, double* y, std::size_t n) {
  for (std::size_t i = 0; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Exp4(_mm256_loadu_pd(x + i)));
}

__attribute__((target("avx512f"))) void ExpByEight(const double* x, double* y, std::size_t n) {
  for (std::size_t i = 0; i + 8 <= n; i += 8) _mm512_storeu_pd(y + i, Exp8(_mm512_loadu_pd(x + i)));
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

// Arguments at the edges: where the inline form hands over to std::exp (2^-54, 512), where exp
// overflows and underflows, results in the subnormal range, signed zeros, infinities, NaN.
std::vector<double> EdgeArguments() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0,
                           -0.0,
                           0x1p-54,
                           -0x1p-54,
                           std::nextafter(0x1p-54, 0.0),
                           -std::nextafter(0x1p-54, 0.0),
                           std::nextafter(512.0, 0.0),
                           -std::nextafter(512.0, 0.0),
                           512.0,
                           -512.0,
                           709.782712893384,
                           709.79,
                           -708.4,
                           -720.0,
                           -745.1332191019411,
                           -746.0,
                           -1000.0,
                           1e-300,
                           0.5,
                           -0.5,
                           1.0,
                           -1.0,
                           std::log(2.0),
                           -std::log(2.0),
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  // Multiples of ln 2 / 128, where the remainder is near zero, and halfway between them.
  for (int k = -2000; k <= 2000; k += 7) {
    x.push_back(k * (std::log(2.0) / 128.0));
    x.push_back((k + 0.5) * (std::log(2.0) / 128.0));
  }
  while (x.size() % 8 != 0) x.push_back(1.0);
  return x;
}

// Uniform arguments over [lo, hi), a multiple of 8 of them.
std::vector<double> Uniform(double lo, double hi, std::size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> x(n);
  for (double& v : x) v = d(g);
  return x;
}

struct Range {
  const char* name;
  double lo, hi;
};

class InlineExp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ExpForm() != Form::Fused) GTEST_SKIP() << "std::exp is not the fused form here; the engine calls it";
  }

  // Every form this processor has, against std::exp, on the arguments x.
  static void ExpectLibraryBits(const std::vector<double>& x, const std::string& what) {
    std::vector<double> four(x.size()), eight(x.size());
    if (HasAvx2()) ExpByFour(x.data(), four.data(), x.size());
    if (HasAvx512()) ExpByEight(x.data(), eight.data(), x.size());
    int wrong = 0;
    for (std::size_t i = 0; i < x.size() && wrong < 5; ++i) {
      const std::uint64_t want = Bits(std::exp(x[i]));
      const bool scalarOk = Bits(ScalarExp(x[i])) == want;
      const bool fourOk = !HasAvx2() || Bits(four[i]) == want;
      const bool eightOk = !HasAvx512() || Bits(eight[i]) == want;
      if (!(scalarOk && fourOk && eightOk)) {
        ++wrong;
        ADD_FAILURE() << what << ": exp(" << x[i] << ") (bits " << std::hex << Bits(x[i]) << ") scalar "
                      << (scalarOk ? "ok" : "wrong") << ", 4 lanes " << (fourOk ? "ok" : "wrong") << ", 8 lanes "
                      << (eightOk ? "ok" : "wrong");
      }
    }
  }
};

TEST_F(InlineExp, EdgeArgumentsGiveTheLibrarysBits) { ExpectLibraryBits(EdgeArguments(), "edge"); }

TEST_F(InlineExp, ArgumentsOfSigmoidAndGaussianUnitsGiveTheLibrarysBits) {
  const Range ranges[] = {
      {"logistic arguments", -40.0, 40.0},
      {"small net inputs", -1.0, 1.0},
      {"tiny", -1e-6, 1e-6},
      {"Gaussian arguments", -600.0, 0.0},
      {"whole range", -746.0, 710.0},
  };
  unsigned seed = 1;
  for (const Range& r : ranges) ExpectLibraryBits(Uniform(r.lo, r.hi, 1 << 20, seed++), r.name);
}

TEST(ExpForm, IsTheOneTheEnvironmentCallsFor) {
  const char* expected = std::getenv("QUORVEL_EXPECT_EXP_FORM");
  if (expected == nullptr) GTEST_SKIP() << "QUORVEL_EXPECT_EXP_FORM not set";
  const std::string want = expected;
  ASSERT_TRUE(want == "fused" || want == "library") << want;
  EXPECT_EQ(ExpForm(), want == "fused" ? Form::Fused : Form::Library);
}

}  // namespace
}  // namespace quorvel::exponential
