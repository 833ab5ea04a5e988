#pragma once
// Internal to the engine: exp(x) computed inline, by the same steps as the C library's exp on
// this system (a 128-entry table of 2^(k/128) and a degree-5 polynomial on the remainder), so
// that the result is bit for bit what std::exp returns, without the call. A call to std::exp
// forces every live floating-point value of the caller out of its registers, and it cannot be
// spread over vector lanes; in the small networks' loops those calls are most of the time.
//
// The library builds this function in two forms, one with fused multiply-adds, which it picks on
// processors with FMA and AVX2, and one without; they differ in the last bit for about one
// argument in 1,500. The fused form is written here. Whether std::exp is that form on this
// system is found out once by comparing the two over a sample of arguments (ExpForm); the engine
// computes exp inline only where they matched, and calls std::exp otherwise. Arguments outside
// 2^-54 <= |x| < 512 (and NaN) always go to std::exp, as the library's own rare paths for them do.

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel::exponential {

inline constexpr int kTableBits = 7;
inline constexpr int kTableSize = 1 << kTableBits;
// x = k ln2/128 + r: the factor 128/ln2, -ln2/128 in two parts, and the constant whose addition
// rounds to an integer in the low bits.
inline constexpr double kInvLn2N = 0x1.71547652b82fep+7;
inline constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;
inline constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47;
inline constexpr double kShift = 0x1.8p52;
// exp(r) - 1 ~= r + C2 r^2 + C3 r^3 + C4 r^4 + C5 r^5.
inline constexpr double kC2 = 0x1.ffffffffffdbdp-2;
inline constexpr double kC3 = 0x1.555555555543cp-3;
inline constexpr double kC4 = 0x1.55555cf172b91p-5;
inline constexpr double kC5 = 0x1.1111167a4d017p-7;
// Bounds of the arguments the inline forms compute themselves.
inline constexpr double kSmallest = 0x1p-54;
inline constexpr double kLargest = 512.0;

// For k = 0..127: entry 2k is the bits of tail(k), entry 2k+1 the bits of H(k) minus k << 45, where
// H(k) is 2^(k/128) rounded to double and 2^(k/128) ~= H(k) (1 + tail(k)). Made by
// scripts/exp-table.py.
alignas(64) extern const std::uint64_t kTable[2 * kTableSize];

// How the engine computes exp: by calling std::exp, or inline in the fused form.
enum class Form { Library, Fused };

// Fused where the processor has FMA and the fused form gave std::exp's bits for every argument
// of the sample (see exponential.cpp), else Library. Found out at the first call.
Form ExpForm();

// Whether the processor has fused multiply-add instructions.
bool HasFma();

// exp(x) in the fused form, for code compiled for FMA, where each __builtin_fma is one
// instruction (elsewhere it is a correct but slow call).
inline __attribute__((always_inline)) double Exp(double x) {
  const double ax = std::fabs(x);
  if (!(ax >= kSmallest && ax < kLargest)) [[unlikely]]
    return std::exp(x);
  // x = k ln2/128 + r with |r| <= ln2/256; z holds k in its low bits.
  const double z = __builtin_fma(x, kInvLn2N, kShift);
  const std::uint64_t ki = std::bit_cast<std::uint64_t>(z);
  const double kd = z - kShift;
  double r = __builtin_fma(kd, kNegLn2HiN, x);
  r = __builtin_fma(kd, kNegLn2LoN, r);
  // exp(x) = 2^(k/128) exp(r) ~= scale (1 + tail + (exp(r) - 1)).
  const std::uint64_t idx = 2 * (ki % kTableSize);
  const double tail = std::bit_cast<double>(kTable[idx]);
  const double scale = std::bit_cast<double>(kTable[idx + 1] + (ki << (52 - kTableBits)));
  const double r2 = r * r;
  const double low = __builtin_fma(__builtin_fma(r, kC3, kC2), r2, tail + r);
  const double tmp = __builtin_fma(r2 * r2, __builtin_fma(r, kC5, kC4), low);
  return __builtin_fma(scale, tmp, scale);
}

// The fused form over the lanes of a vector, for loops compiled for AVX2 and FMA (Exp4) or for
// AVX-512 (Exp8). Lanes outside the inline forms' range are computed again by std::exp.
#define QUORVEL_EXP_LANES(Name, attr, V, VI, W, set1, set1i, fmadd, add, sub, mul, and_i, slli, addi, gatherpairs, \
                          castdi, castid, okmask, allset)                                                       \
  __attribute__((target(attr), always_inline)) inline V Name(V x) {                                             \
    const V z = fmadd(x, set1(kInvLn2N), set1(kShift));                                                       \
    const VI ki = castdi(z);                                                                                  \
    const V kd = sub(z, set1(kShift));                                                                        \
    V r = fmadd(kd, set1(kNegLn2HiN), x);                                                                     \
    r = fmadd(kd, set1(kNegLn2LoN), r);                                                                       \
    const VI idx = slli(and_i(ki, set1i(kTableSize - 1)), 1);                                                 \
    V tail;                                                                                                   \
    VI high;                                                                                                  \
    gatherpairs(idx, tail, high);                                                                             \
    const V scale = castid(addi(high, slli(ki, 52 - kTableBits)));                                            \
    const V r2 = mul(r, r);                                                                                   \
    const V low = fmadd(fmadd(r, set1(kC3), set1(kC2)), r2, add(tail, r));                                    \
    const V tmp = fmadd(mul(r2, r2), fmadd(r, set1(kC5), set1(kC4)), low);                                    \
    V result = fmadd(scale, tmp, scale);                                                                      \
    const unsigned ok = okmask(x);                                                                            \
    if (ok != (allset)) [[unlikely]] {                                                                        \
      alignas(64) double in[W], out[W];                                                                       \
      std::memcpy(in, &x, sizeof in);                                                                         \
      std::memcpy(out, &result, sizeof out);                                                                  \
      for (int lane = 0; lane < (W); ++lane)                                                                  \
        if (!(ok >> lane & 1u)) out[lane] = std::exp(in[lane]);                                               \
      std::memcpy(&result, out, sizeof out);                                                                  \
    }                                                                                                         \
    return result;                                                                                            \
  }

// Bit l set where lane l holds kSmallest <= |x| < kLargest.
__attribute__((target("avx2"), always_inline)) inline unsigned InRange4(__m256d x) {
  const __m256d ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  const __m256d in = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(kSmallest), _CMP_GE_OQ),
                                   _mm256_cmp_pd(ax, _mm256_set1_pd(kLargest), _CMP_LT_OQ));
  return static_cast<unsigned>(_mm256_movemask_pd(in));
}
__attribute__((target("avx512f"), always_inline)) inline unsigned InRange8(__m512d x) {
  const __m512d ax = _mm512_castsi512_pd(
      _mm512_and_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(0x7fffffffffffffffLL)));
  return static_cast<unsigned>(_mm512_cmp_pd_mask(ax, _mm512_set1_pd(kSmallest), _CMP_GE_OQ) &
                               _mm512_cmp_pd_mask(ax, _mm512_set1_pd(kLargest), _CMP_LT_OQ));
}

// Table entries by index. Separate loads cost less than the gather instructions on the
// processors we measured (AVX2 and AVX-512 alike).
// With AVX2 each lane's two entries (tail at the even index, the scale's bits after it) come in
// one 16-byte load, and two unpacks sort them into a vector of tails and one of scale bits:
// fewer instructions than eight single loads and their inserts.
__attribute__((target("avx2"), always_inline)) inline void GatherPairs4(__m256i idx, __m256d& tail, __m256i& high) {
  alignas(32) long long i[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(i), idx);
  const double* base = reinterpret_cast<const double*>(kTable);
  const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(base + i[0])), _mm_load_pd(base + i[2]), 1);
  const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(base + i[1])), _mm_load_pd(base + i[3]), 1);
  tail = _mm256_unpacklo_pd(even, odd);
  high = _mm256_castpd_si256(_mm256_unpackhi_pd(even, odd));
}
__attribute__((target("avx512f"), always_inline)) inline __m512d Gather8(__m512i idx, const double* base) {
  alignas(64) long long i[8];
  _mm512_store_si512(i, idx);
  return _mm512_set_pd(base[i[7]], base[i[6]], base[i[5]], base[i[4]], base[i[3]], base[i[2]], base[i[1]], base[i[0]]);
}
__attribute__((target("avx512f"), always_inline)) inline __m512i Gather8(__m512i idx, const long long* base) {
  alignas(64) long long i[8];
  _mm512_store_si512(i, idx);
  return _mm512_set_epi64(base[i[7]], base[i[6]], base[i[5]], base[i[4]], base[i[3]], base[i[2]], base[i[1]],
                          base[i[0]]);
}
__attribute__((target("avx512f"), always_inline)) inline void GatherPairs8(__m512i idx, __m512d& tail, __m512i& high) {
  tail = Gather8(idx, reinterpret_cast<const double*>(kTable));
  high = Gather8(idx, reinterpret_cast<const long long*>(kTable) + 1);
}

QUORVEL_EXP_LANES(Exp4, "avx2,fma", __m256d, __m256i, 4, _mm256_set1_pd, _mm256_set1_epi64x, _mm256_fmadd_pd,
                  _mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, _mm256_and_si256, _mm256_slli_epi64,
                  _mm256_add_epi64, GatherPairs4, _mm256_castpd_si256, _mm256_castsi256_pd, InRange4, 0xFu)
// A left shift of each 64-bit lane (the compiler's own shift: its AVX-512 intrinsic draws a
// false "may be used uninitialized" warning from GCC 12).
__attribute__((target("avx512f"), always_inline)) inline __m512i ShiftLeft8(__m512i v, int n) {
  typedef long long Lanes __attribute__((vector_size(64)));
  return reinterpret_cast<__m512i>(reinterpret_cast<Lanes>(v) << n);
}

QUORVEL_EXP_LANES(Exp8, "avx512f", __m512d, __m512i, 8, _mm512_set1_pd, _mm512_set1_epi64, _mm512_fmadd_pd,
                  _mm512_add_pd, _mm512_sub_pd, _mm512_mul_pd, _mm512_and_epi64, ShiftLeft8,
                  _mm512_add_epi64, GatherPairs8, _mm512_castpd_si512, _mm512_castsi512_pd, InRange8, 0xFFu)
#undef QUORVEL_EXP_LANES

}  // namespace quorvel::exponential
