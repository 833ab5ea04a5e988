#include "engine/kernels.h"

#include <cstring>

#include "engine/activation.h"
#include "engine/exponential.h"

// The loops below are written once over 8-double vectors and compiled three times, for AVX-512,
// AVX2 and the x86-64 baseline; the widest one the processor supports is picked at run time.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorvel::kernels {
namespace {

// Native vectors of each instruction set: 8, 4 or 2 doubles, and integer vectors of the same shape.
typedef double V8 __attribute__((vector_size(64)));
typedef long long M8 __attribute__((vector_size(64)));
typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));
typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));

template <class V> struct MaskOf;
template <> struct MaskOf<V8> { using type = M8; };
template <> struct MaskOf<V4> { using type = M4; };
template <> struct MaskOf<V2> { using type = M2; };

#define QUORVEL_INLINE inline __attribute__((always_inline))

template <class V>
QUORVEL_INLINE V Load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
QUORVEL_INLINE void Store(double* p, V v) {
  std::memcpy(p, &v, sizeof v);
}
template <class M>
QUORVEL_INLINE M LoadMask(const LaneMask* p) {
  M v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The changed weight w + d where the lane's mask is set, w elsewhere. Without units that keep
// their weights, the only masked lanes are slot 0 and the padding, which always hold +0, so
// adding a masked-out +0 leaves them exactly as they are; with such units the old value is
// selected, so that even a weight of -0 keeps its sign.
template <class V, bool kKeepLanes, class M = typename MaskOf<V>::type>
QUORVEL_INLINE V MaskedAdd(V w, V d, M mask) {
  if constexpr (kKeepLanes) {
    const V changed = w + d;
    return reinterpret_cast<V>((reinterpret_cast<M>(changed) & mask) | (reinterpret_cast<M>(w) & ~mask));
  } else {
    return w + reinterpret_cast<V>(reinterpret_cast<M>(d) & mask);
  }
}

// Width of V in doubles.
template <class V>
inline constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(double));

// Vectors of V that cover lanes FirstLane(last)..last: the row loops stop at the last vector
// that holds a unit, so that a row of 10 units takes three vectors of 4 rather than two whole
// chunks, and one of 32 units eight rather than nine.
template <class V>
QUORVEL_INLINE int VectorsFor(int last) {
  return (last - FirstLane(last) + kWidth<V>) / kWidth<V>;
}

// Rows a stripe's weights are fetched ahead of their use: about the memory latency over the
// time one row's sums take (measured at 784 x 1008: 12 rows beat 24 and none by 2.8 times).
inline constexpr int kRowsAhead = 12;

// acc[p] += x[p][r] * row r over the B vectors starting at double v0, for the P patterns of a batch.
template <class V, int B, int P>
QUORVEL_INLINE void AccumulateBlock(double* const* acc, const double* const* x, const double* m, std::size_t stride,
                                    int rows, int v0, bool fromZero) {
  constexpr int W = kWidth<V>;
  V a[P][B];
  _Pragma("GCC unroll 16") for (int p = 0; p < P; ++p)
  _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) a[p][b] = fromZero ? V{} : Load<V>(acc[p] + v0 + b * W);
  const double* row = m + stride + v0;
  // A stripe's rows lie a whole row apart, a stride the hardware prefetchers do not follow
  // once rows are long: each row of the stripe is asked for kRowsAhead rows early.
  const std::size_t ahead = kRowsAhead * stride;
  for (int r = 1; r <= rows; ++r, row += stride) {
    _Pragma("GCC unroll 16") for (int b = 0; b < B; b += kChunk / W) __builtin_prefetch(row + ahead + b * W);
    V w[B];
    _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) w[b] = Load<V>(row + b * W);
    _Pragma("GCC unroll 16") for (int p = 0; p < P; ++p) {
      const double xr = x[p][r];
      _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) a[p][b] += xr * w[b];
    }
  }
  _Pragma("GCC unroll 16") for (int p = 0; p < P; ++p)
  _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) Store<V>(acc[p] + v0 + b * W, a[p][b]);
}

// Calls BLOCK(k) with the compile-time block size k == n, for 1 <= n <= kMax (at most 16).
#define QUORVEL_WITH_BLOCK(kMax, n, BLOCK)                \
  switch (n) {                                            \
    case 1: BLOCK(1); break;                              \
    case 2: if constexpr (kMax >= 2) BLOCK(2); break;     \
    case 3: if constexpr (kMax >= 3) BLOCK(3); break;     \
    case 4: if constexpr (kMax >= 4) BLOCK(4); break;     \
    case 5: if constexpr (kMax >= 5) BLOCK(5); break;     \
    case 6: if constexpr (kMax >= 6) BLOCK(6); break;     \
    case 7: if constexpr (kMax >= 7) BLOCK(7); break;     \
    case 8: if constexpr (kMax >= 8) BLOCK(8); break;     \
    case 9: if constexpr (kMax >= 9) BLOCK(9); break;     \
    case 10: if constexpr (kMax >= 10) BLOCK(10); break;  \
    case 11: if constexpr (kMax >= 11) BLOCK(11); break;  \
    case 12: if constexpr (kMax >= 12) BLOCK(12); break;  \
    case 13: if constexpr (kMax >= 13) BLOCK(13); break;  \
    case 14: if constexpr (kMax >= 14) BLOCK(14); break;  \
    case 15: if constexpr (kMax >= 15) BLOCK(15); break;  \
    default: if constexpr (kMax >= 16) BLOCK(16); break;  \
  }

// Splits a row of `vectors` vectors into as few passes of at most kMax vectors as possible, of
// nearly equal sizes: each pass reads every row once, keeping its sums in registers.
template <int kMax>
struct Passes {
  int vectors, count, done = 0, pass = 0;
  explicit Passes(int v) : vectors(v), count((v + kMax - 1) / kMax) {}
  bool More() const { return pass < count; }
  int Next() { return (vectors - done + (count - pass) - 1) / (count - pass); }
  void Advance(int n) {
    done += n;
    ++pass;
  }
};

template <class V, int kMax, int P>
QUORVEL_INLINE void AccumulateChunks(double* const* acc, const double* const* x, const double* m, std::size_t stride,
                                     int rows, int last, bool fromZero) {
  for (Passes<kMax> passes(VectorsFor<V>(last)); passes.More();) {
    const int n = passes.Next();
    const int v0 = FirstLane(last) + passes.done * kWidth<V>;
#define QUORVEL_BLOCK(k) AccumulateBlock<V, k, P>(acc, x, m, stride, rows, v0, fromZero)
    QUORVEL_WITH_BLOCK(kMax, n, QUORVEL_BLOCK)
#undef QUORVEL_BLOCK
    passes.Advance(n);
  }
}

// Whether x[1..rows] are all finite numbers.
QUORVEL_INLINE bool AllFinite(const double* x, int rows) {
  std::uint64_t nonFinite = 0;
  for (int r = 1; r <= rows; ++r) {
    std::uint64_t bits;
    std::memcpy(&bits, x + r, sizeof bits);
    nonFinite |= static_cast<std::uint64_t>((bits & 0x7ff0000000000000ULL) == 0x7ff0000000000000ULL);
  }
  return nonFinite == 0;
}

// Row update over the B vectors starting at double v0, optionally summing the next pattern's
// inputs from the changed rows in the same pass. With kMask false (no units that keep their
// weights, and every x finite) the product is added unmasked: the only lanes the mask would
// keep are slot 0 and the padding, whose weights are +0 and factors 0, and +0 + (0 * x) is +0
// for every finite x. That saves one of the five vector operations per weight.
template <class V, int B, bool kNext, bool kKeepLanes, bool kMask = true>
QUORVEL_INLINE void UpdateBlock(double* m, std::size_t stride, int rows, const double* coef, const LaneMask* mask,
                                const double* x, const double* next, double* acc, int v0) {
  using M = typename MaskOf<V>::type;
  constexpr int W = kWidth<V>;
  V cf[B];
  M mk[B];
  V a[B];
  _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) {
    cf[b] = Load<V>(coef + v0 + b * W);
    mk[b] = LoadMask<M>(mask + v0 + b * W);
    if constexpr (kNext) a[b] = V{};
  }
  double* row = m + stride + v0;
  const std::size_t ahead = kRowsAhead * stride;
  for (int r = 1; r <= rows; ++r, row += stride) {
    // Read before the row's stores, which the compiler cannot tell apart from x and next.
    const double xr = x[r];
    const double nr = kNext ? next[r] : 0.0;
    _Pragma("GCC unroll 16") for (int b = 0; b < B; b += kChunk / W) __builtin_prefetch(row + ahead + b * W, 1);
    _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) {
      const V w = Load<V>(row + b * W);
      V changed;
      if constexpr (kMask) {
        changed = MaskedAdd<V, kKeepLanes>(w, cf[b] * xr, mk[b]);
      } else {
        changed = w + cf[b] * xr;
      }
      Store<V>(row + b * W, changed);
      if constexpr (kNext) a[b] += nr * changed;
    }
  }
  if constexpr (kNext) {
    _Pragma("GCC unroll 16") for (int b = 0; b < B; ++b) Store<V>(acc + v0 + b * W, a[b]);
  }
}

template <class V, int kMax, bool kNext, bool kKeepLanes>
QUORVEL_INLINE void UpdateChunks(double* m, std::size_t stride, int rows, int last, const double* coef,
                                 const LaneMask* mask, const double* x, const double* next, double* acc,
                                 bool backwards = false) {
  const int vectors = VectorsFor<V>(last);
  const bool open = !kKeepLanes && AllFinite(x, rows);
  for (Passes<kMax> passes(vectors); passes.More();) {
    const int n = passes.Next();
    const int start = backwards ? vectors - passes.done - n : passes.done;
    const int v0 = FirstLane(last) + start * kWidth<V>;
#define QUORVEL_BLOCK(k)                                                                             \
  {                                                                                                  \
    if (open)                                                                                        \
      UpdateBlock<V, k, kNext, false, false>(m, stride, rows, coef, mask, x, next, acc, v0);         \
    else                                                                                             \
      UpdateBlock<V, k, kNext, kKeepLanes>(m, stride, rows, coef, mask, x, next, acc, v0);           \
  }
    QUORVEL_WITH_BLOCK(kMax, n, QUORVEL_BLOCK)
#undef QUORVEL_BLOCK
    passes.Advance(n);
  }
}

template <class V, bool kKeepLanes>
QUORVEL_INLINE void UpdateBackPropagateRows(double* m, std::size_t stride, int rows, int last, const double* coef,
                                            const LaneMask* mask, const double* x, const double* err, int lastCol,
                                            double* back, double* scratch) {
  using M = typename MaskOf<V>::type;
  constexpr int W = kWidth<V>;
  const int first = FirstLane(last), end = first + VectorsFor<V>(last) * W;
  double* row = m + stride;
  for (int r = 1; r <= rows; ++r, row += stride) {
    const double xr = x[r];
    for (int v = first; v < end; v += W) {
      const V changed = MaskedAdd<V, kKeepLanes>(Load<V>(row + v), Load<V>(coef + v) * xr, LoadMask<M>(mask + v));
      Store<V>(row + v, changed);
      Store<V>(scratch + v, changed * Load<V>(err + v));
    }
    double e = 0.0;
    for (int c = 1; c <= lastCol; ++c) e += scratch[c];
    back[r] = e;
  }
}

template <class V>
QUORVEL_INLINE V Select(V yes, V no, typename MaskOf<V>::type mask) {
  using M = typename MaskOf<V>::type;
  return reinterpret_cast<V>((reinterpret_cast<M>(yes) & mask) | (reinterpret_cast<M>(no) & ~mask));
}

template <class V>
QUORVEL_INLINE V Splat(double x) {
  V v;
  for (int i = 0; i < kWidth<V>; ++i) v[i] = x;
  return v;
}

template <class V>
QUORVEL_INLINE void LearningFactorLanes(LayerLanes& layer, double eta, bool freeze, bool withTarget) {
  using M = typename MaskOf<V>::type;
  constexpr int W = kWidth<V>;
  const int first = FirstLane(layer.last), end = first + VectorsFor<V>(layer.last) * W;
  const V slope = Splat<V>(-2.0 * kPi), one = Splat<V>(1.0), rate = Splat<V>(eta);
  for (int v = first; v < end; v += W) {
    const M isIntDev = LoadMask<M>(layer.intDev + v), isValue = LoadMask<M>(layer.value + v);
    const V n = Load<V>(layer.net + v), t = Load<V>(layer.thr + v), a = Load<V>(layer.act + v);
    const V e = Load<V>(layer.err + v);
    // Value units: g = (n - theta) (-2 pi) a, delta = g e [- (n - theta) target], coef = eta delta.
    const V d = n - t;
    const V gValue = d * slope * a;
    V delta = gValue * e;
    if (withTarget) {
      delta = delta - d * Load<V>(layer.target + v);
      Store<V>(layer.err + v, Select<V>(delta, e, isValue));
    }
    const V cValue = rate * delta;
    // Sigmoid units: g = (1 - a) a, coef = eta g e.
    const V gIntDev = (one - a) * a;
    const V cIntDev = rate * gIntDev * e;
    const V coef = Select<V>(cIntDev, Select<V>(cValue, Load<V>(layer.coef + v), isValue), isIntDev);
    Store<V>(layer.coef + v, coef);
    if (!freeze) Store<V>(layer.thr + v, Select<V>(t + cIntDev, Select<V>(t - cValue, t, isValue), isIntDev));
  }
}

// exp over the lanes of a vector, in the fused form of exponential.h.
__attribute__((target("avx512f"), always_inline)) inline V8 ExpLanes(V8 x) { return exponential::Exp8(x); }
__attribute__((target("avx2,fma"), always_inline)) inline V4 ExpLanes(V4 x) { return exponential::Exp4(x); }

// The activities of a layer's lanes with exp computed in vector lanes; each lane gets exactly
// what Logistic or Gaussian gives for it. Lanes without a unit of either kind are left alone.
// Defined once per instruction set as a function compiled for it, written with the vector
// operators only: a function that passes vectors to another must share its instruction set.
// SELECT(V, M, yes, no, mask) picks by lane: one blend instruction with AVX2, the bitwise form
// (one ternary-logic instruction) with AVX-512.
#define QUORVEL_SELECT(V, M, yes, no, mask) ((V)(((M)(yes) & (mask)) | ((M)(no) & ~(mask))))
#define QUORVEL_BLEND4(V, M, yes, no, mask) ((V)_mm256_blendv_pd((__m256d)(no), (__m256d)(yes), (__m256d)(mask)))
#define QUORVEL_ACTIVATE_LANES(Name, target_attr, V, M, SELECT)                                                    \
  target_attr void Name(const LayerLanes& layer, const double* net, double* act) {                                 \
    constexpr int W = kWidth<V>;                                                                                   \
    /* The vectors up to the one holding the last unit: a vector of units that all keep their                      \
       activity is computed and left as it was. */                                                                 \
    const int first = FirstLane(layer.last), end = first + VectorsFor<V>(layer.last) * W;                          \
    const V zero = {}, one = zero + 1.0, negPi = zero - kPi, maxArg = zero + kMaxExpArgument, minusOne = zero - 1.0; \
    for (int v = first; v < end; v += W) {                                                                         \
      M isIntDev, isValue;                                                                                         \
      __builtin_memcpy(&isIntDev, layer.intDev + v, sizeof isIntDev);                                              \
      __builtin_memcpy(&isValue, layer.value + v, sizeof isValue);                                                 \
      V n, t, old;                                                                                                 \
      __builtin_memcpy(&n, net + v, sizeof n);                                                                     \
      __builtin_memcpy(&t, layer.thr + v, sizeof t);                                                               \
      __builtin_memcpy(&old, act + v, sizeof old);                                                                 \
      /* Logistic(n + t) = 1 / (1 + exp(-(n + t))), 0 where exp would overflow; Gaussian(n - t) =                  \
         exp(-pi d d), d = n - t. Other lanes take exp(-1), a value the inline form computes. */                  \
      const V d = n - t;                                                                                           \
      const V arg = SELECT(V, M, -(n + t), SELECT(V, M, negPi * d * d, minusOne, isValue), isIntDev);              \
      const V e = ExpLanes(arg);                                                                                   \
      const V logistic = (V)((M)(one / (one + e)) & ~(arg > maxArg));                                              \
      const V result = SELECT(V, M, logistic, SELECT(V, M, e, old, isValue), isIntDev);                            \
      __builtin_memcpy(act + v, &result, sizeof result);                                                           \
    }                                                                                                              \
  }

QUORVEL_ACTIVATE_LANES(ActivateLanesAvx512, __attribute__((target("avx512f"))), V8, M8, QUORVEL_SELECT)
QUORVEL_ACTIVATE_LANES(ActivateLanesAvx2, __attribute__((target("avx2,fma"))), V4, M4, QUORVEL_BLEND4)
#undef QUORVEL_ACTIVATE_LANES
#undef QUORVEL_BLEND4
#undef QUORVEL_SELECT

// The same by std::exp, one unit at a time.
void ActivateUnits(const LayerLanes& layer, const double* net, double* act) {
  const UnitKind* kind = layer.kind;
  const double* thr = layer.thr;
  for (int u = 1; u <= layer.last; ++u) {
    if (kind[u] == UnitKind::IntDev) {
      act[u] = Logistic(net[u] + thr[u]);
    } else if (kind[u] == UnitKind::Value) {
      act[u] = Gaussian(net[u] - thr[u]);
    }
  }
}

// One instruction set's loops over vectors V, with the largest blocks its registers hold: B1
// vectors for one pattern, BB for a batch of up to four, B2 for a pair of patterns, B8 for a
// batch of five to eight (0: such a batch is taken four patterns at a time), BU for updates, BF
// for updates that also sum.
template <class V, int B1, int BB, int B2, int B8, int BU, int BF>
struct LoopSet {
  QUORVEL_INLINE static void Accumulate(double* const* acc, const double* const* x, int count, const double* m,
                                        std::size_t stride, int rows, int last, bool fromZero) {
    // Five to eight patterns read each stripe of B8 vectors once for all of them: a wide matrix
    // then comes from the outer caches once per batch instead of once per pair.
    if (count > 4) {
      if constexpr (B8 > 0) {
        switch (count) {
          case 5: AccumulateChunks<V, B8, 5>(acc, x, m, stride, rows, last, fromZero); break;
          case 6: AccumulateChunks<V, B8, 6>(acc, x, m, stride, rows, last, fromZero); break;
          case 7: AccumulateChunks<V, B8, 7>(acc, x, m, stride, rows, last, fromZero); break;
          default: AccumulateChunks<V, B8, 8>(acc, x, m, stride, rows, last, fromZero); break;
        }
      } else {
        AccumulateFour(acc, x, 4, m, stride, rows, last, fromZero);
        AccumulateFour(acc + 4, x + 4, count - 4, m, stride, rows, last, fromZero);
      }
      return;
    }
    AccumulateFour(acc, x, count, m, stride, rows, last, fromZero);
  }
  // The same for a batch of at most four patterns.
  QUORVEL_INLINE static void AccumulateFour(double* const* acc, const double* const* x, int count, const double* m,
                                            std::size_t stride, int rows, int last, bool fromZero) {
    // Rows wider than a batch's block are read by pairs of patterns, in fewer passes.
    if (count >= 2 && B2 > BB && VectorsFor<V>(last) > BB) {
      for (int p = 0; p + 1 < count; p += 2)
        AccumulateChunks<V, B2, 2>(acc + p, x + p, m, stride, rows, last, fromZero);
      if (count % 2 == 1)
        AccumulateChunks<V, B1, 1>(acc + count - 1, x + count - 1, m, stride, rows, last, fromZero);
      return;
    }
    switch (count) {
      case 1: AccumulateChunks<V, B1, 1>(acc, x, m, stride, rows, last, fromZero); break;
      case 2: AccumulateChunks<V, BB, 2>(acc, x, m, stride, rows, last, fromZero); break;
      case 3: AccumulateChunks<V, BB, 3>(acc, x, m, stride, rows, last, fromZero); break;
      default: AccumulateChunks<V, BB, 4>(acc, x, m, stride, rows, last, fromZero); break;
    }
  }
  QUORVEL_INLINE static void Update(double* m, std::size_t stride, int rows, int last, const double* coef,
                                    const LaneMask* mask, bool keepLanes, const double* x) {
    if (keepLanes)
      UpdateChunks<V, BU, false, true>(m, stride, rows, last, coef, mask, x, nullptr, nullptr);
    else
      UpdateChunks<V, BU, false, false>(m, stride, rows, last, coef, mask, x, nullptr, nullptr);
  }
  QUORVEL_INLINE static void UpdateAccumulate(double* m, std::size_t stride, int rows, int last, const double* coef,
                                              const LaneMask* mask, bool keepLanes, const double* x,
                                              const double* next, double* acc, bool backwards) {
    if (keepLanes)
      UpdateChunks<V, BF, true, true>(m, stride, rows, last, coef, mask, x, next, acc, backwards);
    else
      UpdateChunks<V, BF, true, false>(m, stride, rows, last, coef, mask, x, next, acc, backwards);
  }
  QUORVEL_INLINE static void UpdateBackPropagate(double* m, std::size_t stride, int rows, int last,
                                                 const double* coef, const LaneMask* mask, bool keepLanes,
                                                 const double* x, const double* err, int lastCol, double* back,
                                                 double* scratch) {
    if (keepLanes)
      UpdateBackPropagateRows<V, true>(m, stride, rows, last, coef, mask, x, err, lastCol, back, scratch);
    else
      UpdateBackPropagateRows<V, false>(m, stride, rows, last, coef, mask, x, err, lastCol, back, scratch);
  }
};

#define QUORVEL_LOOP_SET(suffix, target_attr, V, ACTIVATE, B1, BB, B2, B8, BU, BF)                                     \
  using Set##suffix = LoopSet<V, B1, BB, B2, B8, BU, BF>;                                                              \
  target_attr void Accumulate##suffix(double* const* acc, const double* const* x, int count, const double* m,          \
                                      std::size_t stride, int rows, int last, bool fromZero) {                         \
    Set##suffix::Accumulate(acc, x, count, m, stride, rows, last, fromZero);                                           \
  }                                                                                                                    \
  target_attr void Update##suffix(double* m, std::size_t stride, int rows, int last, const double* coef,               \
                                  const LaneMask* mask, bool keepLanes, const double* x) {                             \
    Set##suffix::Update(m, stride, rows, last, coef, mask, keepLanes, x);                                              \
  }                                                                                                                    \
  target_attr void UpdateAccumulate##suffix(double* m, std::size_t stride, int rows, int last,                         \
                                            const double* coef, const LaneMask* mask, bool keepLanes,                  \
                                            const double* x, const double* next, double* acc, bool backwards) {        \
    Set##suffix::UpdateAccumulate(m, stride, rows, last, coef, mask, keepLanes, x, next, acc, backwards);              \
  }                                                                                                                    \
  target_attr void UpdateBackPropagate##suffix(double* m, std::size_t stride, int rows, int last,                      \
                                               const double* coef, const LaneMask* mask, bool keepLanes,               \
                                               const double* x, const double* err, int lastCol, double* back,          \
                                               double* scratch) {                                                      \
    Set##suffix::UpdateBackPropagate(m, stride, rows, last, coef, mask, keepLanes, x, err, lastCol, back,              \
                                     scratch);                                                                         \
  }                                                                                                                    \
  const RowLoops kLoops##suffix{Accumulate##suffix, Update##suffix, UpdateAccumulate##suffix,                          \
                                UpdateBackPropagate##suffix};                                                          \
  target_attr void LearningFactors##suffix(LayerLanes& layer, double eta, bool freeze, bool withTarget) {              \
    LearningFactorLanes<V>(layer, eta, freeze, withTarget);                                                            \
  }                                                                                                                    \
  const UnitLoops kUnits##suffix{LearningFactors##suffix, ACTIVATE};

// Block sizes in vectors: as many sums in flight as the registers hold (32 vector registers with
// AVX-512, 16 otherwise), so that each row is read in few passes. With AVX2 a batch of eight
// takes two passes of four patterns by 3 vectors: eight patterns by 2 vectors need more
// registers than there are, and spilled sums cost more than reading the rows twice (784-100-10:
// 12 % less time per pattern).
#define QUORVEL_AVX512_BLOCKS 16, 6, 13, 3, 16, 13
#define QUORVEL_LOOP_SET_OF(...) QUORVEL_LOOP_SET(__VA_ARGS__)
QUORVEL_LOOP_SET_OF(Avx512, __attribute__((target("avx512f"))), V8, ActivateLanesAvx512, QUORVEL_AVX512_BLOCKS)
QUORVEL_LOOP_SET(Avx2, __attribute__((target("avx2,fma"))), V4, ActivateLanesAvx2, 12, 3, 3, 0, 8, 6)
QUORVEL_LOOP_SET(Default, , V2, ActivateUnits, 12, 3, 3, 0, 8, 6)
// The AVX-512 loops' vectors of 8 and block sizes on the baseline instructions (the compiler
// splits each vector into four of 2), with the activation by std::exp: slow, and only for the
// tests, which check the lanes and blocks of the widest loops with it on any processor.
QUORVEL_LOOP_SET_OF(Avx512Emulated, , V8, ActivateUnits, QUORVEL_AVX512_BLOCKS)
#undef QUORVEL_LOOP_SET_OF
#undef QUORVEL_AVX512_BLOCKS

struct Choice {
  const RowLoops* loops;
  const char* name;
  UnitLoops units;
};

// The loops of one instruction set; their vector activation only where the inline exp gives
// std::exp's bits here.
Choice ChoiceOf(const RowLoops* loops, const char* name, const UnitLoops& units) {
  Choice choice{loops, name, units};
  if (exponential::ExpForm() != exponential::Form::Fused) choice.units.activate = ActivateUnits;
  return choice;
}

// Whether the processor has instruction set `set`. The AVX2 loops are compiled for FMA as well,
// for their inline exp (processors with AVX2 have had FMA from the first).
bool Has(std::string_view set) {
  __builtin_cpu_init();
  if (set == "avx512f") return __builtin_cpu_supports("avx512f");
  if (set == "avx2") return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return set == "default" || set == "avx512f-emulated";
}

Choice Widest() {
  if (Has("avx512f")) return ChoiceOf(&kLoopsAvx512, "avx512f", kUnitsAvx512);
  if (Has("avx2")) return ChoiceOf(&kLoopsAvx2, "avx2", kUnitsAvx2);
  return ChoiceOf(&kLoopsDefault, "default", kUnitsDefault);
}

Choice& Chosen() {
  static Choice choice = Widest();
  return choice;
}

}  // namespace

const RowLoops& Loops() { return *Chosen().loops; }
const char* LoopsName() { return Chosen().name; }
const UnitLoops& Units() { return Chosen().units; }

bool UseLoops(std::string_view name) {
  if (!Has(name)) return false;
  if (name == "avx512f") Chosen() = ChoiceOf(&kLoopsAvx512, "avx512f", kUnitsAvx512);
  else if (name == "avx2") Chosen() = ChoiceOf(&kLoopsAvx2, "avx2", kUnitsAvx2);
  else if (name == "avx512f-emulated") Chosen() = ChoiceOf(&kLoopsAvx512Emulated, "avx512f-emulated", kUnitsAvx512Emulated);
  else Chosen() = ChoiceOf(&kLoopsDefault, "default", kUnitsDefault);
  return true;
}

void Workspace::Prepare(const NetworkState& state) {
  const int nHid = state.NumHidden, nOut = state.NumOutputs;
  const std::size_t hStorage = StorageFor(nHid), oStorage = StorageFor(nOut);
  const auto hSlots = static_cast<std::size_t>(LaneCountFor(nHid)), oSlots = static_cast<std::size_t>(LaneCountFor(nOut));
  // Hidden: net, act, thr, err, coef and a net and an activity array per batched pattern.
  // Output: net, act, thr, err, target, coef and a net array per batched pattern; row scratch.
  const std::size_t hArrays = 5 + 2 * kBatch, oArrays = 6 + kBatch + 1;
  // And the hidden-to-output weights by output unit: rows 0..NumOutputs of hidden lanes.
  const std::size_t need = hArrays * hStorage + oArrays * oStorage + (static_cast<std::size_t>(nOut) + 1) * hStorage;
  if (doubles_.size() < need) doubles_.resize(need);
  if (masks_.size() < 4 * (hStorage + oStorage)) masks_.resize(4 * (hStorage + oStorage));
  if (kinds_.size() < hSlots + oSlots) kinds_.resize(hSlots + oSlots);

  // Each array's storage starts on a 64-byte line, its lane 0 LaneOrigin(units) into it.
  double* next = doubles_.data();
  auto take = [&next](std::size_t storage, int units) {
    double* p = next + LaneOrigin(units);
    next += storage;
    return p;
  };
  LaneMask* nextMask = masks_.data();
  auto takeMask = [&nextMask](std::size_t storage, int units) {
    LaneMask* p = nextMask + LaneOrigin(units);
    nextMask += storage;
    return p;
  };
  auto setUp = [&](LayerLanes& layer, int last, std::size_t storage, UnitKind* kind,
                   const std::vector<UnitRecord>& units, bool withTarget) {
    LaneMask* mask = takeMask(storage, last);
    LaneMask* present = takeMask(storage, last);
    LaneMask* intDev = takeMask(storage, last);
    LaneMask* value = takeMask(storage, last);
    layer.last = last;
    layer.laneCount = LaneCountFor(last);
    const auto slots = static_cast<std::size_t>(layer.laneCount);
    layer.net = take(storage, last);
    layer.act = take(storage, last);
    layer.thr = take(storage, last);
    layer.err = take(storage, last);
    layer.target = withTarget ? take(storage, last) : nullptr;
    layer.coef = take(storage, last);
    layer.mask = mask;
    layer.present = present;
    layer.intDev = intDev;
    layer.value = value;
    layer.kind = kind;
    layer.anyKeep = false;
    for (std::size_t lane = 0; lane < slots; ++lane) {
      mask[lane] = 0;
      intDev[lane] = 0;
      value[lane] = 0;
      present[lane] = lane >= 1 && lane <= static_cast<std::size_t>(last) ? ~LaneMask{0} : 0;
      kind[lane] = UnitKind::Keep;
    }
    // Lanes that hold no unit are zero, so that nothing computed in them is ever slow or NaN.
    for (double* lanesOf : {layer.net, layer.act, layer.thr, layer.err, layer.target, layer.coef}) {
      if (lanesOf == nullptr) continue;
      lanesOf[0] = 0.0;
      for (std::size_t lane = static_cast<std::size_t>(last) + 1; lane < slots; ++lane) lanesOf[lane] = 0.0;
    }
    for (int u = 1; u <= last; ++u) {
      const UnitRecord& unit = units[u];
      kind[u] = KindOf(unit.UnitType);
      mask[u] = kind[u] == UnitKind::Keep ? 0 : ~LaneMask{0};
      intDev[u] = kind[u] == UnitKind::IntDev ? ~LaneMask{0} : 0;
      value[u] = kind[u] == UnitKind::Value ? ~LaneMask{0} : 0;
      layer.anyKeep |= kind[u] == UnitKind::Keep;
      layer.act[u] = unit.Activity;
      layer.thr[u] = unit.Threshold;
    }
  };
  setUp(hidden, nHid, hStorage, kinds_.data(), state.HiddenUnits, false);
  setUp(output, nOut, oStorage, kinds_.data() + hSlots, state.OutputUnits, true);
  for (int b = 0; b < kBatch; ++b) {
    batchHiddenNet[b] = take(hStorage, nHid);
    batchHiddenAct[b] = take(hStorage, nHid);
    std::memcpy(batchHiddenAct[b], hidden.act, hSlots * sizeof(double));
    batchOutputNet[b] = take(oStorage, nOut);
  }
  rowScratch = take(oStorage, nOut);
  // Rows hStorage apart, each laid out as a hidden lane array.
  weightsByOutput = take((static_cast<std::size_t>(nOut) + 1) * hStorage, nHid);
  weightsByOutputStride = hStorage;
}

}  // namespace quorvel::kernels

namespace quorvel {

ScratchSpace::ScratchSpace() noexcept = default;
ScratchSpace::ScratchSpace(const ScratchSpace&) noexcept {}
ScratchSpace::ScratchSpace(ScratchSpace&&) noexcept = default;
ScratchSpace& ScratchSpace::operator=(ScratchSpace&&) noexcept = default;
ScratchSpace::~ScratchSpace() = default;

kernels::Workspace& ScratchSpace::Get() {
  if (!workspace_) workspace_ = std::make_unique<kernels::Workspace>();
  return *workspace_;
}

}  // namespace quorvel
