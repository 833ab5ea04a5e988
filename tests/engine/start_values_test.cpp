// Random start values: the range formula, the sign rules with their exact draws, the
// proportions of signs, and the order in which weights and thresholds are drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "engine/network_state.h"
#include "engine/start_values.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::BuildNetwork;
using testing::kLargestBelowOne;

// A generator that returns the given numbers in turn and counts how many were taken.
struct ScriptedDraws {
  // The lambda keeps a pointer to this object, so the object must stay in place for as long as g
  // is drawn from. Once the script runs out it returns 0 but keeps counting, so a surplus draw
  // shows up in taken instead of reading the front of an empty deque.
  explicit ScriptedDraws(RandomGenerator& g, std::vector<float> draws) : left(draws.begin(), draws.end()) {
    g.SetNumberSource([this] {
      ++taken;
      if (left.empty()) return 0.0f;
      const float r = left.front();
      left.pop_front();
      return r;
    });
  }
  std::deque<float> left;
  int taken = 0;
};

// 1000 r + 1 rounds up to 2 in single precision here, but stays below 2 in double precision.
const float kRoundsUpInSingle = 0x1.0624dcp-10f;

// Draws[0] picks the value; under "Both" the next two numbers decide the sign. Negated is read
// only for "Both".
struct DrawCase {
  const char* Name;
  double Maximum, Minimum;
  std::string Rule;
  std::vector<float> Draws;
  bool Negated;  // for "Both": whether the drawn value is negated
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.Name; }

class RandomStartValueTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomStartValueTest, RangeFormulaThenSignRule) {
  const DrawCase& c = GetParam();
  RandomGenerator g;
  ScriptedDraws draws(g, c.Draws);
  const double v = RandomStartValue(g, c.Maximum, c.Minimum, c.Rule);
  // v = (maximum - minimum) x r + minimum, in double precision from the single-precision r.
  double expected = (c.Maximum - c.Minimum) * static_cast<double>(c.Draws[0]) + c.Minimum;
  if (c.Rule == "Both" && c.Negated) expected = -expected;
  if (c.Rule == "Pos") expected = std::fabs(expected);
  if (c.Rule == "Neg") expected = -std::fabs(expected);
  // Exact comparison, so RandomStartValue has to agree to the last bit. PosFlipsNegative, for
  // example, gives (-0.5 + 1.0) x 0.5 - 1.0 = -0.75, which the rule turns into 0.75.
  EXPECT_EQ(v, expected);
  // "Both" takes one draw for the value and two for the sign. The other rules must stop after one,
  // because a surplus draw would shift every later start value taken from the same generator.
  EXPECT_EQ(draws.taken, c.Rule == "Both" ? 3 : 1);
}

// In BothInSinglePrecision, 1000 x 0.0012 + 1 = 2.2 gives a = 2, and the third draw rounds up to b
// = 2, so the value is kept. In double precision b would be 1 and the value would be negated.
// RuleNamesAreExact expects "pos" to act as no rule, so (0 + 1) x 0.1 - 1 stays at about -0.9.
INSTANTIATE_TEST_SUITE_P(
    Rules, RandomStartValueTest,
    ::testing::Values(
        // a = floor(1000 r1 + 1), b = floor(1000 r2 + 1); negated when a > b.
        DrawCase{"BothNegatedWhenFirstIsLarger", 0.1, 0.0, "Both", {0.5f, 0.5f, 0.4995f}, true},  // 501 > 500
        DrawCase{"BothKeptWhenFirstIsSmaller", 0.1, 0.0, "Both", {0.5f, 0.4995f, 0.5f}, false},
        DrawCase{"BothKeptWhenEqual", 0.1, 0.0, "Both", {0.75f, 0.3f, 0.3f}, false},
        DrawCase{"BothExtremes", 0.3, 0.2, "Both", {0.0f, kLargestBelowOne, 0.0f}, true},  // 1000 > 1
        DrawCase{"BothInSinglePrecision", 0.3, 0.2, "Both", {0.25f, 0.0012f, kRoundsUpInSingle}, false},  // 2 = 2
        DrawCase{"BothNegativeRange", -0.5, -1.0, "Both", {0.5f, 0.9f, 0.1f}, true},
        DrawCase{"PosFlipsNegative", -0.5, -1.0, "Pos", {0.5f}, false},
        DrawCase{"PosKeepsPositive", 1.0, -1.0, "Pos", {0.75f}, false},
        DrawCase{"NegFlipsPositive", 0.3, 0.2, "Neg", {0.25f}, false},
        DrawCase{"NegKeepsNegative", 1.0, -1.0, "Neg", {0.125f}, false},
        DrawCase{"OtherRuleLeavesTheValue", 0.0, -1.0, "", {0.1f}, false},
        DrawCase{"RuleNamesAreExact", 0.0, -1.0, "pos", {0.1f}, false},
        DrawCase{"MinimumAboveMaximum", 0.0, 1.0, "", {0.25f}, false},
        DrawCase{"EqualBounds", 0.4, 0.4, "Neg", {0.9f}, false}),
    [](const auto& tp) { return std::string(tp.param.Name); });

// The draw just under 1 must not round up to the maximum. For 0.2..0.3 the gap to the maximum is
// about 6e-9, which double precision can hold but single precision near 0.3 cannot.
TEST(RandomStartValue, LargestDrawStaysBelowTheMaximum) {
  RandomGenerator g;
  g.SetNumberSource([] { return kLargestBelowOne; });
  EXPECT_LT(RandomStartValue(g, 1.0, 0.0, "Pos"), 1.0);
  EXPECT_LT(RandomStartValue(g, 0.3, 0.2, "Pos"), 0.3);
}

struct RangeCase {
  const char* Name;
  double Maximum, Minimum;
  std::string Rule;
  double Low, High;         // every |value| (or value, without "Both") lies in [Low, High]
  double NegativeFraction;  // expected share of negative values
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.Name; }

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, ValuesStayInRangeWithTheExpectedShareOfSigns) {
  const RangeCase& c = GetParam();
  RandomGenerator g;
  // A fixed seed gives the same draws in each run, so the check on the share of signs cannot fail
  // now and then by chance.
  g.Seed(20240611);
  const int n = 20000;
  int negative = 0;
  for (int k = 0; k < n; ++k) {
    const double v = RandomStartValue(g, c.Maximum, c.Minimum, c.Rule);
    // Under "Both" a range of 0.2..0.3 also yields -0.3..-0.2, so the size is compared with the
    // bounds and the sign is left to the count below.
    const double checked = c.Rule == "Both" ? std::fabs(v) : v;
    ASSERT_GE(checked, c.Low) << v;
    ASSERT_LE(checked, c.High) << v;
    negative += v < 0;
  }
  // Binomial standard deviation at most 0.0036 for 20000 draws: allow about six of them.
  EXPECT_NEAR(static_cast<double>(negative) / n, c.NegativeFraction, 0.02);
}

// "Both" negates when a > b, with a and b spread over 1..1000. One pair in 1000 is a tie and keeps
// its sign, which leaves (1 - 0.001) / 2 = 0.4995. For -1..3 one unit of a width of four lies
// below zero, hence 0.25. In ZeroToZero a negated zero does not count as below zero, so the share
// is 0.
INSTANTIATE_TEST_SUITE_P(Ranges, RangeTest,
                         ::testing::Values(RangeCase{"BothAboutHalf", 0.3, 0.2, "Both", 0.2, 0.3, 0.4995},
                                           RangeCase{"DefaultWeights", 0.1, 0.0, "Both", 0.0, 0.1, 0.4995},
                                           RangeCase{"PosOfNegativeRange", -0.5, -1.0, "Pos", 0.5, 1.0, 0.0},
                                           RangeCase{"NegOfPositiveRange", 0.3, 0.2, "Neg", -0.3, -0.2, 1.0},
                                           RangeCase{"OtherRuleSymmetricRange", 1.0, -1.0, "", -1.0, 1.0, 0.5},
                                           RangeCase{"OtherRuleQuarterBelowZero", 3.0, -1.0, "Any", -1.0, 3.0, 0.25},
                                           RangeCase{"ZeroToZero", 0.0, 0.0, "Both", 0.0, 0.0, 0.0}),
                         [](const auto& tp) { return std::string(tp.param.Name); });

// Even spread over 1..2 means an average of 1.5 and a quarter of the values below 1.25. The second
// check catches a skewed distribution that happens to keep the right mean.
TEST(RandomStartValue, DrawsSpreadEvenlyOverTheRange) {
  RandomGenerator g;
  g.Seed(99);
  int low = 0;
  double sum = 0;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    const double v = RandomStartValue(g, 2.0, 1.0, "Pos");
    sum += v;
    low += v < 1.25;
  }
  EXPECT_NEAR(sum / n, 1.5, 0.01);                       // sd of the mean about 0.002
  EXPECT_NEAR(static_cast<double>(low) / n, 0.25, 0.02);  // sd about 0.003
}

// Numbers k / 1024 for k = 1, 2, ...: with range 0..1 and rule "Pos" each value is its draw.
struct CountingDraws {
  explicit CountingDraws(RandomGenerator& g) {
    // Fractions with denominator 1024 are exact in single precision, so the tests can compare with
    // equality. Counting starts at 1, and the 16 draws of the largest test here reach only
    // 16/1024, well inside 0..1.
    g.SetNumberSource([this] { return static_cast<float>(++taken) / 1024.0f; });
  }
  int taken = 0;
};

// Every weight and threshold starts at the marker 7, which the range 0..1 cannot produce, so a
// slot that was never drawn is recognised by still holding 7. Each test calls Build first and may
// then change the ranges.
class InitializeFixture : public ::testing::Test {
 protected:
  void Build(bool direct) {
    BuildNetwork(s, 2, 3, 2, {{0, 0}}, {{0, 0}}, direct);
    if (!direct) {
      AllocateDirectConnections(s);  // present, but not in use
      s.DirectConnections = false;
    }
    testing::Fill(s.InputHiddenWeights, 7);
    testing::Fill(s.HiddenOutputWeights, 7);
    testing::Fill(s.InputOutputWeights, 7);
    for (UnitRecord& u : s.HiddenUnits) u.Threshold = 7;
    for (UnitRecord& u : s.OutputUnits) u.Threshold = 7;
    s.WeightStartMin = 0;
    s.WeightStartMax = 1;
    s.WeightStartSign = "Pos";
    s.ThresholdStartMin = 0;
    s.ThresholdStartMax = 1;
    s.ThresholdStartSign = "Pos";
    // Replaces the default seed source with a constant, which makes reseeding both countable and
    // repeatable.
    s.Random.SetSeedSource([this] {
      ++reseeds;
      return std::uint64_t{42};
    });
  }
  static double Draw(int k) { return static_cast<double>(static_cast<float>(k) / 1024.0f); }
  NetworkState s;
  int reseeds = 0;
};

TEST_F(InitializeFixture, WeightsAreDrawnRowByRowInputHiddenThenHiddenOutputThenDirect) {
  Build(true);
  CountingDraws draws(s.Random);
  InitializeWeights(s);
  // The reseed happens, yet the values below still come from CountingDraws: a number source set on
  // the generator has to stay in force through a reseed.
  EXPECT_EQ(reseeds, 1);
  int k = 0;
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 3; ++h) EXPECT_EQ(s.InputHiddenWeights(i, h), Draw(++k)) << i << ',' << h;
  for (int h = 1; h <= 3; ++h)
    for (int o = 1; o <= 2; ++o) EXPECT_EQ(s.HiddenOutputWeights(h, o), Draw(++k)) << h << ',' << o;
  for (int i = 1; i <= 2; ++i)
    for (int o = 1; o <= 2; ++o) EXPECT_EQ(s.InputOutputWeights(i, o), Draw(++k)) << i << ',' << o;
  // Six input-to-hidden, six hidden-to-output and four direct weights.
  EXPECT_EQ(draws.taken, 16);
  // Slot 0 is never drawn.
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(s.InputHiddenWeights(0, c), 7.0);
  for (int r = 0; r <= 2; ++r) EXPECT_EQ(s.InputHiddenWeights(r, 0), 7.0);
  EXPECT_EQ(s.HiddenOutputWeights(0, 1), 7.0);
  // Thresholds are not weights.
  EXPECT_EQ(s.HiddenUnits[1].Threshold, 7.0);
}

TEST_F(InitializeFixture, WithoutDirectConnectionsTheirWeightsAreLeftAlone) {
  Build(false);
  CountingDraws draws(s.Random);
  InitializeWeights(s);
  // Only 6 + 6 draws: the unused direct table must not consume numbers either, or the thresholds
  // drawn afterwards would change with it.
  EXPECT_EQ(draws.taken, 12);
  for (int i = 0; i <= 2; ++i)
    for (int o = 0; o <= 2; ++o) EXPECT_EQ(s.InputOutputWeights(i, o), 7.0);
}

TEST_F(InitializeFixture, ThresholdsOutputsFirstThenHiddenWithoutReseeding) {
  Build(false);
  CountingDraws draws(s.Random);
  InitializeThresholds(s);
  // Thresholds continue the sequence that the weights began. A reseed from the same seed here
  // would make them repeat the numbers of the first weights.
  EXPECT_EQ(reseeds, 0);
  EXPECT_EQ(s.OutputUnits[1].Threshold, Draw(1));
  EXPECT_EQ(s.OutputUnits[2].Threshold, Draw(2));
  EXPECT_EQ(s.HiddenUnits[1].Threshold, Draw(3));
  EXPECT_EQ(s.HiddenUnits[2].Threshold, Draw(4));
  EXPECT_EQ(s.HiddenUnits[3].Threshold, Draw(5));
  EXPECT_EQ(s.HiddenUnits[0].Threshold, 7.0);
  EXPECT_EQ(s.OutputUnits[0].Threshold, 7.0);
  EXPECT_EQ(s.InputHiddenWeights(1, 1), 7.0);
}

// The weight settings stay at 0..1 with "Pos", so thresholds drawn with them by mistake would be
// positive and fail the bounds.
TEST_F(InitializeFixture, ThresholdsUseTheirOwnRangeAndRule) {
  Build(false);
  s.ThresholdStartMin = 0.2;
  s.ThresholdStartMax = 0.3;
  s.ThresholdStartSign = "Neg";
  s.Random.Seed(5);
  InitializeThresholds(s);
  for (int o = 1; o <= 2; ++o) {
    EXPECT_GE(s.OutputUnits[o].Threshold, -0.3);
    EXPECT_LE(s.OutputUnits[o].Threshold, -0.2);
  }
  for (int h = 1; h <= 3; ++h) {
    EXPECT_GE(s.HiddenUnits[h].Threshold, -0.3);
    EXPECT_LE(s.HiddenUnits[h].Threshold, -0.2);
  }
}

TEST_F(InitializeFixture, SameSeedSameStartValuesAndTheDefaultsGiveZeroThresholds) {
  Build(true);
  s.WeightStartMin = 0;
  s.WeightStartMax = 0.1;
  s.WeightStartSign = "Both";
  s.ThresholdStartMin = 0;
  s.ThresholdStartMax = 0;
  s.ThresholdStartSign = "Both";
  InitializeWeights(s);
  InitializeThresholds(s);
  const std::string first = testing::Snapshot(s);
  // With both bounds 0 the value is 0 whatever is drawn, and a negated zero still compares equal
  // to 0.
  for (int h = 1; h <= 3; ++h) EXPECT_EQ(s.HiddenUnits[h].Threshold, 0.0);
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 3; ++h) {
      EXPECT_LE(std::fabs(s.InputHiddenWeights(i, h)), 0.1);
      EXPECT_NE(s.InputHiddenWeights(i, h), 7.0);
    }
  InitializeWeights(s);  // reseeded from the same seed source value
  InitializeThresholds(s);
  EXPECT_EQ(testing::Snapshot(s), first);
  EXPECT_EQ(reseeds, 2);
}

// Both generators are put at the same point first, so only a reseed inside InitializeWeights, from
// the default seed source, can make the two networks differ.
TEST(InitializeWeights, ReseedsFromTheClockSoTwoStartsDiffer) {
  NetworkState a, b;
  for (NetworkState* s : {&a, &b}) {
    BuildNetwork(*s, 4, 4, 4, {{0, 0, 0, 0}}, {{0, 0, 0, 0}});
    s->WeightStartMax = 1;
    s->WeightStartSign = "Both";
  }
  a.Random.Seed(1);
  b.Random.Seed(1);  // same sequence until the reseed
  InitializeWeights(a);
  InitializeWeights(b);
  EXPECT_NE(testing::Snapshot(a), testing::Snapshot(b));
}

}  // namespace
}  // namespace quorvel
