#pragma once
// Internal to the engine: the forward pass, measuring pass and training epoch of a very small
// network (a few units per layer, such as 2-2-1), as scalar loops over unit fields held in local
// arrays. For such sizes the per-row vector loops cost more in setting up than they save; these
// loops compute every value exactly as the learning rule and the forward pass define it, in the
// same order.

#include <cstdint>
#include <cstring>

#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/network_state.h"

namespace quorvel::small {

// Largest layer sizes handled here: the hidden and output layers fit one 8-double chunk of a
// matrix row (lanes 0..7, slot 0 included), so every row loop below runs over exactly 8 lanes
// and compiles to straight-line code. Lanes that hold no unit are computed and never used.
inline constexpr int kMaxInputs = 16;
inline constexpr int kLanes = kernels::kChunk;

inline bool Fits(const NetworkState& s) {
  return s.NumInputs <= kMaxInputs && s.NumHidden < kLanes && s.NumOutputs < kLanes;
}

using kernels::UnitKind;

struct SmallNetwork {
  int nIn = 0, nHid = 0, nOut = 0;
  bool direct = false;
  UnitKind hidKind[kLanes] = {};
  UnitKind outKind[kLanes] = {};
  // All bits set in the lanes of units whose incoming weights change.
  struct LaneMaskPairs {
    long long m[kLanes / 2] __attribute__((vector_size(16)));
    void Set(int lane) { m[lane / 2][lane % 2] = -1; }
  };
  LaneMaskPairs hidLearns{}, outLearns{};
  alignas(64) double hidNet[kLanes] = {}, hidAct[kLanes] = {}, hidThr[kLanes] = {};
  double hidErr[kLanes] = {}, hidCoef[kLanes] = {};
  double outNet[kLanes] = {}, outAct[kLanes] = {}, outThr[kLanes] = {};
  double outErr[kLanes] = {}, outTarget[kLanes] = {}, outCoef[kLanes] = {};
  const double* x = nullptr;  // inputs of the pattern last presented (index 1..nIn)

  explicit SmallNetwork(const NetworkState& s)
      : nIn(s.NumInputs), nHid(s.NumHidden), nOut(s.NumOutputs), direct(s.DirectConnections) {
    for (int h = 1; h <= nHid; ++h) {
      hidKind[h] = kernels::KindOf(s.HiddenUnits[h].UnitType);
      if (hidKind[h] != UnitKind::Keep) hidLearns.Set(h);
      hidAct[h] = s.HiddenUnits[h].Activity;
      hidThr[h] = s.HiddenUnits[h].Threshold;
    }
    for (int o = 1; o <= nOut; ++o) {
      outKind[o] = kernels::KindOf(s.OutputUnits[o].UnitType);
      if (outKind[o] != UnitKind::Keep) outLearns.Set(o);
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

  // Two lanes at a time in the baseline instruction set: rows are read and written in the same
  // 16-byte pieces, so a row written by one pattern's update is read back by the next pattern's
  // forward pass straight from the store buffer.
  typedef double Pair __attribute__((vector_size(16)));
  typedef long long PairMask __attribute__((vector_size(16)));
  static Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void StorePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

  // net[lane] = 0 + sum over rows r = 1..rows of x[r] * m(r, lane), r in increasing order,
  // continued from `net` unless kFromZero.
  template <bool kFromZero>
  static void SumRows(double* net, const double* x, const Matrix& m, int rows) {
    Pair acc[kLanes / 2];
    _Pragma("GCC unroll 8")
    for (int l = 0; l < kLanes / 2; ++l) {
      if constexpr (kFromZero) {
        acc[l] = Pair{};
      } else {
        acc[l] = LoadPair(net + 2 * l);
      }
    }
    for (int r = 1; r <= rows; ++r) {
      const double xr = x[r];
      const double* w = m.Row(r);
      _Pragma("GCC unroll 8") for (int l = 0; l < kLanes / 2; ++l) acc[l] += xr * LoadPair(w + 2 * l);
    }
    _Pragma("GCC unroll 8")
    for (int l = 0; l < kLanes / 2; ++l) StorePair(net + 2 * l, acc[l]);
  }

  // m(r, lane) += coef[lane] * x[r] for the lanes of units that learn; other lanes keep their bits.
  static void UpdateRow(double* w, const double* coef, const LaneMaskPairs& learns, double xr) {
    _Pragma("GCC unroll 8")
    for (int l = 0; l < kLanes / 2; ++l) {
      const Pair old = LoadPair(w + 2 * l);
      const Pair changed = old + LoadPair(coef + 2 * l) * xr;
      StorePair(w + 2 * l, reinterpret_cast<Pair>((reinterpret_cast<PairMask>(changed) & learns.m[l]) |
                                                  (reinterpret_cast<PairMask>(old) & ~learns.m[l])));
    }
  }

  void Forward(const NetworkState& s, int p) {
    x = s.InputPatterns.Row(p);
    if (nHid > 0) SumRows<true>(hidNet, x, s.InputHiddenWeights, nIn);
    for (int h = 1; h <= nHid; ++h) Activate(hidKind[h], hidNet[h], hidThr[h], hidAct[h]);
    if (nHid > 0) {
      SumRows<true>(outNet, hidAct, s.HiddenOutputWeights, nHid);
      if (direct) SumRows<false>(outNet, x, s.InputOutputWeights, nIn);
    } else if (direct) {
      SumRows<true>(outNet, x, s.InputOutputWeights, nIn);
    } else {
      _Pragma("GCC unroll 8")
      for (int l = 0; l < kLanes; ++l) outNet[l] = 0.0;
    }
    for (int o = 1; o <= nOut; ++o) Activate(outKind[o], outNet[o], outThr[o], outAct[o]);
    const double* target = s.TargetPatterns.Row(p);
    _Pragma("GCC unroll 8")
    for (int l = 0; l < kLanes; ++l) {
      outTarget[l] = target[l];
      outErr[l] = outTarget[l] - outAct[l];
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
      UpdateRow(w, outCoef, outLearns, hidAct[h]);
      double e = 0.0;
      for (int o = 1; o <= nOut; ++o) e += w[o] * outErr[o];
      hidErr[h] = e;
    }
    if (direct)
      for (int i = 1; i <= nIn; ++i) UpdateRow(s.InputOutputWeights.Row(i), outCoef, outLearns, x[i]);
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
      for (int i = 1; i <= nIn; ++i) UpdateRow(s.InputHiddenWeights.Row(i), hidCoef, hidLearns, x[i]);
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
