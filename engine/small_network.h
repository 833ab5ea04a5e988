#pragma once
// Internal to the engine: the forward pass, measuring pass and training epoch of a very small
// network (a few units per layer, such as 2-2-1), as scalar loops over unit fields held in local
// arrays. For such sizes the per-row vector loops cost more in setting up than they save; these
// loops compute every value exactly as the learning rule and the forward pass define it, in the
// same order.

#include <cstdint>

#include "engine/activation.h"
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

// kHid and kOut fix the hidden and output layer sizes at compile time, so that the loops over
// their units unroll; -1 takes the sizes from the state.
template <int kHid = -1, int kOut = -1>
struct SmallNetwork {
  int nIn = 0, nHidden = 0, nOutput = 0;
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
  const double* x = nullptr;  // inputs of the pattern last presented (index 1..nIn)

  explicit SmallNetwork(const NetworkState& s)
      : nIn(s.NumInputs), nHidden(s.NumHidden), nOutput(s.NumOutputs), direct(s.DirectConnections) {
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

  // Sets act from net and thr by the unit's kind; a unit of no known type keeps act. Written as
  // a store in each branch, so that the new activity never waits for the old one.
  __attribute__((always_inline)) static void Activate(UnitKind kind, double net, double thr, double& act) {
    if (kind == UnitKind::IntDev) {
      act = Logistic(net + thr);
    } else if (kind == UnitKind::Value) {
      act = Gaussian(net - thr);
    }
  }

  // net[u] = 0 + sum over rows r = 1..rows of x[r] * m(r, u), r in increasing order, for units
  // u = 1..last; continued from `net` unless kFromZero.
  // One unit's sum at a time, in a register: the matrices are a few lines long, so reading
  // them by column costs nothing.
  template <bool kFromZero>
  __attribute__((always_inline)) static void SumRows(double* net, const double* x, const Matrix& m, int rows,
                                                     int last) {
    const double* base = m.Row(0);
    const std::size_t stride = m.Stride();
    for (int l = 1; l <= last; ++l) {
      double a = kFromZero ? 0.0 : net[l];
      const double* w = base + l;
      for (int r = 1; r <= rows; ++r) a += x[r] * w[static_cast<std::size_t>(r) * stride];
      net[l] = a;
    }
  }

  // m(r, u) += coef[u] * x[r] for the units u = 1..last that learn.
  __attribute__((always_inline)) static void UpdateRow(double* __restrict w, const double* coef, const UnitKind* kind,
                                                       double xr, int last) {
    for (int l = 1; l <= last; ++l)
      if (kind[l] != UnitKind::Keep) w[l] += coef[l] * xr;
  }

  void Forward(const NetworkState& s, int p) {
    ForwardHidden(s, p);
    ForwardOutput(s, p);
  }

  // First half of the forward pass of pattern p: the hidden net inputs and activities.
  void ForwardHidden(const NetworkState& s, int p) {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    x = s.InputPatterns.Row(p);
    if (nHid > 0) SumRows<true>(hidNet, x, s.InputHiddenWeights, nIn, nHid);
    for (int h = 1; h <= nHid; ++h) Activate(hidKind[h], hidNet[h], hidThr[h], hidAct[h]);
  }

  // Second half, for the pattern ForwardHidden presented: output net inputs, activities,
  // targets and errors.
  void ForwardOutput(const NetworkState& s, int p) {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    if (nHid > 0) {
      SumRows<true>(outNet, hidAct, s.HiddenOutputWeights, nHid, nOut);
      if (direct) SumRows<false>(outNet, x, s.InputOutputWeights, nIn, nOut);
    } else if (direct) {
      SumRows<true>(outNet, x, s.InputOutputWeights, nIn, nOut);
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
  void Train(NetworkState& s, double eta, bool freeze) {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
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
      double* w = s.HiddenOutputWeights.Row(h);
      UpdateRow(w, outCoef, outKind, hidAct[h], nOut);
      double e = 0.0;
      for (int o = 1; o <= nOut; ++o) e += w[o] * outErr[o];
      hidErr[h] = e;
    }
    if (direct)
      for (int i = 1; i <= nIn; ++i) UpdateRow(s.InputOutputWeights.Row(i), outCoef, outKind, x[i], nOut);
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
      for (int i = 1; i <= nIn; ++i) UpdateRow(s.InputHiddenWeights.Row(i), hidCoef, hidKind, x[i], nHid);
  }

  double PatternSSE() const {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    double sse = 0.0;
    for (int o = 1; o <= nOut; ++o) sse += outErr[o] * outErr[o];
    return sse;
  }

  int CountHits(double criterion) const {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    int hits = 0;
    for (int o = 1; o <= nOut; ++o)
      if (outErr[o] * outErr[o] < criterion) ++hits;
    return hits;
  }

  // Writes what the forward pass of the pattern last presented sets into the unit records.
  void StoreForward(NetworkState& s) const {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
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

  // The same, and what training changed: thresholds and hidden errors.
  void StoreTrained(NetworkState& s) const {
    [[maybe_unused]] const int nHid = Hid(), nOut = Out();
    StoreForward(s);
    for (int h = 1; h <= nHid; ++h) {
      s.HiddenUnits[h].Threshold = hidThr[h];
      s.HiddenUnits[h].Error = hidErr[h];
    }
    for (int o = 1; o <= nOut; ++o) s.OutputUnits[o].Threshold = outThr[o];
  }
};

// The measuring pass over patterns 1..NumPatterns: totals of PatternSSE and CountHits added
// pattern by pattern in file order. The patterns are independent of each other, so kWays of them
// are presented side by side, each in its own copy of the network: their exponentials are issued
// back to back and their latencies overlap, where one pattern alone would wait for each in turn.
// Leaves `net` holding the last pattern's forward pass.
template <class Net>
void MeasurePatterns(const NetworkState& s, Net& net, Measurement& m) {
  constexpr int kWays = 4;
  const int n = s.NumPatterns;
  const double criterion = s.HitCriterion;
  Net ways[kWays] = {net, net, net, net};
  int p = 1;
  int last = 0;
  for (; p + kWays - 1 <= n; p += kWays) {
    for (int k = 0; k < kWays; ++k) ways[k].ForwardHidden(s, p + k);
    for (int k = 0; k < kWays; ++k) ways[k].ForwardOutput(s, p + k);
    for (int k = 0; k < kWays; ++k) {
      m.Hits += static_cast<std::int16_t>(ways[k].CountHits(criterion));
      m.TotalSSE += ways[k].PatternSSE();
    }
    last = kWays - 1;
  }
  const int rest = n - p + 1;
  for (int k = 0; k < rest; ++k) ways[k].ForwardHidden(s, p + k);
  for (int k = 0; k < rest; ++k) ways[k].ForwardOutput(s, p + k);
  for (int k = 0; k < rest; ++k) {
    m.Hits += static_cast<std::int16_t>(ways[k].CountHits(criterion));
    m.TotalSSE += ways[k].PatternSSE();
    last = k;
  }
  net = ways[last];
}

// Calls f(net) with a SmallNetwork for the state: with its layer sizes fixed at compile time for
// the smallest networks (up to 4 hidden and 4 output units), else taken from the state.
template <class F>
void WithSmallNetwork(const NetworkState& s, F&& f) {
  switch (s.NumHidden * 16 + s.NumOutputs) {
#define QUORVEL_SMALL_CASE(h, o) \
  case h * 16 + o: {             \
    SmallNetwork<h, o> net(s);   \
    f(net);                      \
    return;                      \
  }
#define QUORVEL_SMALL_ROW(h) \
  QUORVEL_SMALL_CASE(h, 1) QUORVEL_SMALL_CASE(h, 2) QUORVEL_SMALL_CASE(h, 3) QUORVEL_SMALL_CASE(h, 4)
    QUORVEL_SMALL_ROW(0)
    QUORVEL_SMALL_ROW(1) QUORVEL_SMALL_ROW(2) QUORVEL_SMALL_ROW(3) QUORVEL_SMALL_ROW(4)
#undef QUORVEL_SMALL_ROW
#undef QUORVEL_SMALL_CASE
        default : break;
  }
  SmallNetwork<> net(s);
  f(net);
}

}  // namespace quorvel::small
