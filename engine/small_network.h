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

struct SmallNetwork {
  int nIn = 0, nHid = 0, nOut = 0;
  bool direct = false;
  // Only the lanes of units are ever read, each after it is written, so nothing is cleared.
  UnitKind hidKind[kLanes];
  UnitKind outKind[kLanes];
  double hidNet[kLanes], hidAct[kLanes], hidThr[kLanes], hidErr[kLanes], hidCoef[kLanes];
  double outNet[kLanes], outAct[kLanes], outThr[kLanes], outErr[kLanes], outTarget[kLanes], outCoef[kLanes];
  const double* x = nullptr;  // inputs of the pattern last presented (index 1..nIn)

  explicit SmallNetwork(const NetworkState& s)
      : nIn(s.NumInputs), nHid(s.NumHidden), nOut(s.NumOutputs), direct(s.DirectConnections) {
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

  // Sets act from net and thr by the unit's kind; a unit of no known type keeps act. Written as
  // a store in each branch, so that the new activity never waits for the old one.
  static void Activate(UnitKind kind, double net, double thr, double& act) {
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
  static void SumRows(double* net, const double* x, const Matrix& m, int rows, int last) {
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
  static void UpdateRow(double* __restrict w, const double* coef, const UnitKind* kind, double xr, int last) {
    for (int l = 1; l <= last; ++l)
      if (kind[l] != UnitKind::Keep) w[l] += coef[l] * xr;
  }

  void Forward(const NetworkState& s, int p) {
    x = s.InputPatterns.Row(p);
    if (nHid > 0) SumRows<true>(hidNet, x, s.InputHiddenWeights, nIn, nHid);
    for (int h = 1; h <= nHid; ++h) Activate(hidKind[h], hidNet[h], hidThr[h], hidAct[h]);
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
    double sse = 0.0;
    for (int o = 1; o <= nOut; ++o) sse += outErr[o] * outErr[o];
    return sse;
  }

  int CountHits(double criterion) const {
    int hits = 0;
    for (int o = 1; o <= nOut; ++o)
      if (outErr[o] * outErr[o] < criterion) ++hits;
    return hits;
  }

  // Writes what the forward pass of the pattern last presented sets into the unit records.
  void StoreForward(NetworkState& s) const {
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
    StoreForward(s);
    for (int h = 1; h <= nHid; ++h) {
      s.HiddenUnits[h].Threshold = hidThr[h];
      s.HiddenUnits[h].Error = hidErr[h];
    }
    for (int o = 1; o <= nOut; ++o) s.OutputUnits[o].Threshold = outThr[o];
  }
};

}  // namespace quorvel::small
