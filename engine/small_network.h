#pragma once
// Internal to the engine: the forward pass, measuring pass and training epoch of a very small
// network (a few units per layer, such as 2-2-1), as scalar loops over unit fields held in local
// arrays. For such sizes the per-row vector loops cost more in setting up than they save; these
// loops compute every value exactly as the learning rule and the forward pass define it, in the
// same order.

#include <cmath>
#include <cstdint>

#include "engine/activation.h"
#include "engine/exponential.h"
#include "engine/kernels.h"
#include "engine/network_state.h"

namespace quorvel::small {

// Largest layer sizes handled here.
inline constexpr int kMaxInputs = 16;
inline constexpr int kLanes = kernels::kChunk;

inline bool Fits(const NetworkState& s) {
  return s.NumInputs <= kMaxInputs && s.NumHidden < kLanes && s.NumOutputs < kLanes;
}

using kernels::UnitKind;
using exponential::Form;

// exp in form kForm: inline (fused, for code compiled for FMA) or by std::exp. Where ExpForm()
// is Fused both give the same bits.
template <Form kForm>
__attribute__((always_inline)) inline double ExpIn(double x) {
  if constexpr (kForm == Form::Fused) {
    return exponential::Exp(x);
  } else {
    return std::exp(x);
  }
}

// The epoch, measuring pass and forward pass of a network that Fits, each in the fastest form of
// exp that gives the library's bits here.
// The epoch presents the patterns in state.PatternOrder (already drawn) and trains on each.
void TrainEpoch(NetworkState& state);
Measurement Measure(NetworkState& state);
// TrainEpoch then Measure, in one pass.
Measurement TrainEpochAndMeasure(NetworkState& state);
void ForwardPass(NetworkState& state, int p);

// The weights of one matrix (rows 1..r, columns 1..c) as the passes read and change them. With
// both sizes fixed at compile time, a local copy, loaded at the start of a pass and written back
// by Store, which the compiler keeps in registers: a weight changed by one pattern's learning
// step then feeds the next pattern's forward pass without a store and reload. Otherwise the
// matrix itself.
template <int kRows, int kCols>
struct WeightsOf {
  static constexpr bool kLocal = kRows >= 0 && kCols >= 0;
  double local[kLocal ? kRows + 1 : 1][kLocal ? kCols + 1 : 1] = {};
  double* base = nullptr;
  std::size_t stride = 0;

  // `used` tells whether the passes read this matrix at all (it may not be allocated otherwise).
  void Load(Matrix& m, bool used) {
    if (!used) return;
    if constexpr (kLocal) {
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) local[r][c] = m(r, c);
    } else {
      base = m.Row(0);
      stride = m.Stride();
    }
  }
  void Store(Matrix& m, bool used) const {
    if constexpr (kLocal) {
      if (!used) return;
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) m(r, c) = local[r][c];
    }
  }
  __attribute__((always_inline)) double& operator()(int r, int c) {
    if constexpr (kLocal) {
      return local[r][c];
    } else {
      return base[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)];
    }
  }
  __attribute__((always_inline)) double operator()(int r, int c) const {
    return const_cast<WeightsOf&>(*this)(r, c);
  }
};

// kIn, kHid and kOut fix the layer sizes at compile time, so that the loops over their units
// unroll and the weights stay in registers; -1 takes the sizes from the state.
template <Form kExp, int kHid = -1, int kOut = -1, int kIn = -1>
struct SmallNetwork {
  static constexpr Form kExpForm = kExp;
  int nInputs = 0, nHidden = 0, nOutput = 0;
  bool direct = false;
  // Unit fields by unit number (slot 0 unused), sized for the layer when it is fixed.
  static constexpr int kHidSlots = kHid >= 0 ? kHid + 1 : kLanes;
  static constexpr int kOutSlots = kOut >= 0 ? kOut + 1 : kLanes;
  UnitKind hidKind[kHidSlots] = {};
  UnitKind outKind[kOutSlots] = {};
  double hidNet[kHidSlots] = {}, hidAct[kHidSlots] = {}, hidThr[kHidSlots] = {}, hidErr[kHidSlots] = {},
         hidCoef[kHidSlots] = {};
  double outNet[kOutSlots] = {}, outAct[kOutSlots] = {}, outThr[kOutSlots] = {}, outErr[kOutSlots] = {},
         outTarget[kOutSlots] = {}, outCoef[kOutSlots] = {};
  const double* x = nullptr;  // inputs of the pattern last presented (index 1..In())
  static constexpr bool kFixed = kIn >= 0 && kHid >= 0 && kOut >= 0;
  WeightsOf<kFixed ? kIn : -1, kFixed ? kHid : -1> ih;   // input to hidden
  WeightsOf<kFixed ? kHid : -1, kFixed ? kOut : -1> ho;  // hidden to output
  WeightsOf<kFixed ? kIn : -1, kFixed ? kOut : -1> io;   // input to output (direct connections)

  explicit SmallNetwork(NetworkState& s)
      : nInputs(s.NumInputs), nHidden(s.NumHidden), nOutput(s.NumOutputs), direct(s.DirectConnections) {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    for (int h = 1; h <= nHid; ++h) {
      hidKind[h] = kernels::KindOf(s.HiddenUnits[h].UnitType);
      hidAct[h] = s.HiddenUnits[h].Activity;
      hidThr[h] = s.HiddenUnits[h].Threshold;
    }
    for (int o = 1; o <= nOut; ++o) {
      outKind[o] = kernels::KindOf(s.OutputUnits[o].UnitType);
      outAct[o] = s.OutputUnits[o].Activity;
      outThr[o] = s.OutputUnits[o].Threshold;
    }
    ih.Load(s.InputHiddenWeights, nHid > 0);
    ho.Load(s.HiddenOutputWeights, nHid > 0);
    io.Load(s.InputOutputWeights, direct);
  }

  int In() const {
    if constexpr (kIn >= 0) {
      return kIn;
    } else {
      return nInputs;
    }
  }
  int Hid() const {
    if constexpr (kHid >= 0) {
      return kHid;
    } else {
      return nHidden;
    }
  }
  int Out() const {
    if constexpr (kOut >= 0) {
      return kOut;
    } else {
      return nOutput;
    }
  }

  // Sets act from net and thr by the unit's kind; a unit of no known type keeps act. The new
  // activity never waits for the old one. Both kinds share one exp: Logistic(n + thr) =
  // 1 / (1 + exp(-(n + thr))), or 0 where that exp would overflow; Gaussian(n - thr) =
  // exp(-pi d d) with d = n - thr.
  __attribute__((always_inline)) static void Activate(UnitKind kind, double net, double thr, double& act) {
    if (kind == UnitKind::Keep) return;
    const bool intDev = kind == UnitKind::IntDev;
    const double d = net - thr;
    const double arg = intDev ? -(net + thr) : -kPi * d * d;
    const double e = ExpIn<kExp>(arg);
    act = intDev ? (arg > kMaxExpArgument ? 0.0 : 1.0 / (1.0 + e)) : e;
  }

  // net[u] = 0 + sum over rows r = 1..rows of x[r] * m(r, u), r in increasing order, for units
  // u = 1..last; continued from `net` unless kFromZero. One unit's sum at a time, in a register:
  // the matrices are a few lines long, so reading them by column costs nothing.
  template <bool kFromZero, class W>
  __attribute__((always_inline)) static void SumRows(double* net, const double* x, const W& m, int rows, int last) {
    for (int l = 1; l <= last; ++l) {
      double a = kFromZero ? 0.0 : net[l];
      for (int r = 1; r <= rows; ++r) a += x[r] * m(r, l);
      net[l] = a;
    }
  }

  // m(r, u) += coef[u] * x[r] for the units u = 1..last that learn.
  template <class W>
  __attribute__((always_inline)) static void UpdateRow(W& m, int r, const double* coef, const UnitKind* kind,
                                                       double xr, int last) {
    for (int l = 1; l <= last; ++l)
      if (kind[l] != UnitKind::Keep) m(r, l) += coef[l] * xr;
  }

  __attribute__((always_inline)) void Forward(const NetworkState& s, int p) {
    ForwardHidden(s, p);
    ForwardOutput(s, p);
  }

  // First half of the forward pass of pattern p: the hidden net inputs and activities.
  __attribute__((always_inline)) void ForwardHidden(const NetworkState& s, int p) {
    [[maybe_unused]] const int nIn = In(), nHid = Hid(), nOut = Out();
    x = s.InputPatterns.Row(p);
    if (nHid > 0) SumRows<true>(hidNet, x, ih, nIn, nHid);
    for (int h = 1; h <= nHid; ++h) Activate(hidKind[h], hidNet[h], hidThr[h], hidAct[h]);
  }

  // Second half, for the pattern ForwardHidden presented: output net inputs, activities,
  // targets and errors.
  __attribute__((always_inline)) void ForwardOutput(const NetworkState& s, int p) {
    [[maybe_unused]] const int nIn = In(), nHid = Hid(), nOut = Out();
    if (nHid > 0) {
      SumRows<true>(outNet, hidAct, ho, nHid, nOut);
      if (direct) SumRows<false>(outNet, x, io, nIn, nOut);
    } else if (direct) {
      SumRows<true>(outNet, x, io, nIn, nOut);
    } else {
      for (int o = 1; o <= nOut; ++o) outNet[o] = 0.0;
    }
    for (int o = 1; o <= nOut; ++o) Activate(outKind[o], outNet[o], outThr[o], outAct[o]);
    const double* target = s.TargetPatterns.Row(p);
    for (int o = 1; o <= nOut; ++o) {
      outTarget[o] = target[o];
      outErr[o] = outTarget[o] - outAct[o];
    }
  }

  // The learning step for the pattern last presented.
  __attribute__((always_inline)) void Train(double eta, bool freeze) {
    [[maybe_unused]] const int nIn = In(), nHid = Hid(), nOut = Out();
    const double slope = -2.0 * kPi;
    for (int o = 1; o <= nOut; ++o) {
      const double a = outAct[o];
      if (outKind[o] == UnitKind::Value) {
        const double d = outNet[o] - outThr[o];
        const double g = d * slope * a;
        const double delta = g * outErr[o] - d * outTarget[o];
        outErr[o] = delta;
        outCoef[o] = eta * delta;
        if (!freeze) outThr[o] = outThr[o] - outCoef[o];
      } else if (outKind[o] == UnitKind::IntDev) {
        const double g = (1.0 - a) * a;
        outCoef[o] = eta * g * outErr[o];
        if (!freeze) outThr[o] = outThr[o] + outCoef[o];
      }
    }
    for (int h = 1; h <= nHid; ++h) {
      UpdateRow(ho, h, outCoef, outKind, hidAct[h], nOut);
      double e = 0.0;
      for (int o = 1; o <= nOut; ++o) e += ho(h, o) * outErr[o];
      hidErr[h] = e;
    }
    if (direct)
      for (int i = 1; i <= nIn; ++i) UpdateRow(io, i, outCoef, outKind, x[i], nOut);
    for (int h = 1; h <= nHid; ++h) {
      const double a = hidAct[h];
      if (hidKind[h] == UnitKind::Value) {
        const double d = hidNet[h] - hidThr[h];
        const double g = d * slope * a;
        const double delta = g * hidErr[h];
        hidCoef[h] = eta * delta;
        if (!freeze) hidThr[h] = hidThr[h] - hidCoef[h];
      } else if (hidKind[h] == UnitKind::IntDev) {
        const double g = (1.0 - a) * a;
        hidCoef[h] = eta * g * hidErr[h];
        if (!freeze) hidThr[h] = hidThr[h] + hidCoef[h];
      }
    }
    if (nHid > 0)
      for (int i = 1; i <= nIn; ++i) UpdateRow(ih, i, hidCoef, hidKind, x[i], nHid);
  }

  // Writes what the forward pass of the pattern last presented sets into the unit records.
  __attribute__((always_inline)) void StoreForward(NetworkState& s) const {
    [[maybe_unused]] const int nIn = In(), nHid = Hid(), nOut = Out();
    for (int i = 1; i <= nIn; ++i) s.InputUnits[i].Activity = x[i];
    for (int h = 1; h <= nHid; ++h) {
      s.HiddenUnits[h].NetInput = hidNet[h];
      s.HiddenUnits[h].Activity = hidAct[h];
    }
    for (int o = 1; o <= nOut; ++o) {
      UnitRecord& u = s.OutputUnits[o];
      u.NetInput = outNet[o];
      u.Activity = outAct[o];
      u.Target = outTarget[o];
      u.Error = outErr[o];
    }
  }

  // The same, and what training changed: weights, thresholds and hidden errors.
  __attribute__((always_inline)) void StoreTrained(NetworkState& s) const {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    StoreForward(s);
    for (int h = 1; h <= nHid; ++h) {
      s.HiddenUnits[h].Threshold = hidThr[h];
      s.HiddenUnits[h].Error = hidErr[h];
    }
    for (int o = 1; o <= nOut; ++o) s.OutputUnits[o].Threshold = outThr[o];
    ih.Store(s.InputHiddenWeights, nHid > 0);
    ho.Store(s.HiddenOutputWeights, nHid > 0);
    io.Store(s.InputOutputWeights, direct);
  }
};

// Activities of one unit in four patterns side by side, from its net inputs `n` (one pattern
// per lane) and threshold `thr`, by the fused form of exp over the lanes; a unit of no known
// type keeps `act`.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d ActivateFourFused(UnitKind kind, __m256d n,
                                                                                    double thr, __m256d act) {
  if (kind == UnitKind::Keep) return act;
  __m256d arg;
  if (kind == UnitKind::IntDev) {
    // Logistic(n + thr): 1 / (1 + exp(-(n + thr))), and 0 where exp would overflow.
    arg = _mm256_xor_pd(_mm256_add_pd(n, _mm256_set1_pd(thr)), _mm256_set1_pd(-0.0));
  } else {
    // Gaussian(n - thr): exp(-pi d d), the products formed left to right.
    const __m256d d = _mm256_sub_pd(n, _mm256_set1_pd(thr));
    arg = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-kPi), d), d);
  }
  const __m256d e = exponential::Exp4(arg);
  if (kind == UnitKind::Value) return e;
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d a = _mm256_div_pd(one, _mm256_add_pd(one, e));
  const __m256d over = _mm256_cmp_pd(arg, _mm256_set1_pd(kMaxExpArgument), _CMP_GT_OQ);
  return _mm256_andnot_pd(over, a);
}

// (p[0][i], p[1][i], p[2][i], p[3][i]) in lanes 0 to 3, and lane k of v.
__attribute__((target("avx2"), always_inline)) inline __m256d LanesOf(const double* const* p, int i) {
  return _mm256_set_pd(p[3][i], p[2][i], p[1][i], p[0][i]);
}
__attribute__((target("avx2"), always_inline)) inline double LaneOf(__m256d v, int k) {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, v);
  return lanes[k];
}

// The measuring pass below for the fused form: each value of the four patterns presented side by
// side is one vector, lane k for pattern k, and every lane is computed by the same operations in
// the same order as one pattern alone. (Compiled for AVX2 and FMA, so it cannot be always inlined
// into code that is not.)
template <class Net>
__attribute__((target("avx2,fma"))) void MeasureFourFused(const NetworkState& s, Net& net,
                                                                                Measurement& m) {
  constexpr int kWays = 4;
  constexpr int kH = Net::kHidSlots, kO = Net::kOutSlots;
  const int n = s.NumPatterns, nIn = net.In(), nHid = net.Hid(), nOut = net.Out();
  const __m256d criterion = _mm256_set1_pd(s.HitCriterion);
  __m256d hidNet[kH] = {}, hidAct[kH] = {}, outNet[kO] = {}, outAct[kO] = {};
  for (int h = 1; h <= nHid; ++h) hidAct[h] = _mm256_set1_pd(net.hidAct[h]);
  for (int o = 1; o <= nOut; ++o) outAct[o] = _mm256_set1_pd(net.outAct[o]);
  int count = 0;
  const double* x[kWays] = {};
  for (int first = 1; first <= n; first += kWays) {
    count = n - first + 1 < kWays ? n - first + 1 : kWays;
    // Ways past the last pattern repeat it; their results are not counted.
    for (int k = 0; k < kWays; ++k) x[k] = s.InputPatterns.Row(first + (k < count ? k : count - 1));
    for (int h = 1; h <= nHid; ++h) {
      __m256d a = _mm256_setzero_pd();
      for (int i = 1; i <= nIn; ++i) a = _mm256_add_pd(a, _mm256_mul_pd(LanesOf(x, i), _mm256_set1_pd(net.ih(i, h))));
      hidNet[h] = a;
      hidAct[h] = ActivateFourFused(net.hidKind[h], a, net.hidThr[h], hidAct[h]);
    }
    __m256d sse = _mm256_setzero_pd();
    __m256i hits = _mm256_setzero_si256();
    for (int o = 1; o <= nOut; ++o) {
      __m256d a = _mm256_setzero_pd();
      for (int h = 1; h <= nHid; ++h) a = _mm256_add_pd(a, _mm256_mul_pd(hidAct[h], _mm256_set1_pd(net.ho(h, o))));
      if (net.direct)
        for (int i = 1; i <= nIn; ++i) a = _mm256_add_pd(a, _mm256_mul_pd(LanesOf(x, i), _mm256_set1_pd(net.io(i, o))));
      outNet[o] = a;
      outAct[o] = ActivateFourFused(net.outKind[o], a, net.outThr[o], outAct[o]);
      const __m256d target = _mm256_set_pd(s.TargetPatterns(first + (3 < count ? 3 : count - 1), o),
                                           s.TargetPatterns(first + (2 < count ? 2 : count - 1), o),
                                           s.TargetPatterns(first + (1 < count ? 1 : count - 1), o),
                                           s.TargetPatterns(first, o));
      const __m256d e = _mm256_sub_pd(target, outAct[o]);
      const __m256d e2 = _mm256_mul_pd(e, e);
      sse = _mm256_add_pd(sse, e2);
      // A set compare lane is -1: subtracting it counts the hit.
      hits = _mm256_sub_epi64(hits, _mm256_castpd_si256(_mm256_cmp_pd(e2, criterion, _CMP_LT_OQ)));
    }
    alignas(32) double sseOf[kWays];
    alignas(32) long long hitsOf[kWays];
    _mm256_store_pd(sseOf, sse);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hitsOf), hits);
    for (int k = 0; k < count; ++k) {
      m.Hits += static_cast<std::int16_t>(hitsOf[k]);
      m.TotalSSE += sseOf[k];
    }
  }
  // The network as the last pattern's forward pass left it.
  const int k = count - 1;
  net.x = x[k];
  for (int h = 1; h <= nHid; ++h) {
    net.hidNet[h] = LaneOf(hidNet[h], k);
    net.hidAct[h] = LaneOf(hidAct[h], k);
  }
  const double* target = s.TargetPatterns.Row(n);
  for (int o = 1; o <= nOut; ++o) {
    net.outNet[o] = LaneOf(outNet[o], k);
    net.outAct[o] = LaneOf(outAct[o], k);
    net.outTarget[o] = target[o];
    net.outErr[o] = net.outTarget[o] - net.outAct[o];
  }
}

// The measuring pass over patterns 1..NumPatterns, one pattern at a time: totals of PatternSSE
// and CountHits added pattern by pattern in file order. Leaves `net` holding the last pattern's
// forward pass. (The fused form has MeasureFourFused instead.)
template <class Net>
__attribute__((always_inline)) inline void MeasurePatterns(const NetworkState& s, Net& net, Measurement& m) {
  const int nOut = net.Out();
  const double criterion = s.HitCriterion;
  for (int p = 1; p <= s.NumPatterns; ++p) {
    net.Forward(s, p);
    double sse = 0.0;
    int hits = 0;
    for (int o = 1; o <= nOut; ++o) {
      const double e2 = net.outErr[o] * net.outErr[o];
      sse += e2;
      if (e2 < criterion) ++hits;
    }
    m.Hits += static_cast<std::int16_t>(hits);
    m.TotalSSE += sse;
  }
}

// Calls Pass::template Run<Net>(s, args...) with Net a SmallNetwork for the state: with all its
// layer sizes fixed at compile time for the shapes of the classic small problems (2 to 4 inputs,
// 1 to 4 hidden units, 1 output; the 4-2-4 encoder; 6 inputs, 2 or 4 hidden units, 1 output),
// else with the sizes taken from the state.
template <Form kExp, class Pass, class... Args>
auto WithSmallNetwork(NetworkState& s, Args... args) {
  switch ((s.NumInputs * 16 + s.NumHidden) * 16 + s.NumOutputs) {
#define QUORVEL_FIXED_CASE(i, h, o) \
  case (i * 16 + h) * 16 + o:       \
    return Pass::template Run<SmallNetwork<kExp, h, o, i>>(s, args...);
#define QUORVEL_FIXED_ROW(i) \
  QUORVEL_FIXED_CASE(i, 1, 1) QUORVEL_FIXED_CASE(i, 2, 1) QUORVEL_FIXED_CASE(i, 3, 1) QUORVEL_FIXED_CASE(i, 4, 1)
    QUORVEL_FIXED_ROW(2)
    QUORVEL_FIXED_ROW(3)
    QUORVEL_FIXED_ROW(4)
    QUORVEL_FIXED_CASE(4, 2, 4)
    QUORVEL_FIXED_CASE(6, 2, 1)
    QUORVEL_FIXED_CASE(6, 4, 1)
#undef QUORVEL_FIXED_ROW
#undef QUORVEL_FIXED_CASE
    default:
      break;
  }
  return Pass::template Run<SmallNetwork<kExp>>(s, args...);
}

}  // namespace quorvel::small
