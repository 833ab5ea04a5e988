#include "engine/training_epoch.h"

#include <algorithm>
#include <utility>

#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/small_network.h"

namespace quorvel {

void SetPatternOrder(NetworkState& state) {
  state.Random.Reseed();
  const int n = state.NumPatterns;
  std::int16_t* order = state.PatternOrder.data();
  for (int k = 1; k <= n; ++k) order[k] = static_cast<std::int16_t>(k);
  if (!state.RandomizeOrder) return;
  for (int k = 1; k <= n - 1; ++k) {
    const float r = state.Random.Next();
    // In double precision r * (n - k + 1) stays below n - k + 1 for r < 1, so j <= n.
    int j = static_cast<int>(static_cast<double>(r) * (n - k + 1) + k);
    j = std::min(j, n);
    std::swap(order[k], order[j]);
  }
}

void TrainOutputUnit(NetworkState& state, int o) {
  UnitRecord& u = state.OutputUnits[o];
  const double eta = state.LearningRate;
  const int nHid = state.NumHidden, nIn = state.NumInputs;
  const UnitRecord* hid = state.HiddenUnits.data();
  const UnitRecord* in = state.InputUnits.data();
  if (u.UnitType == kValue) {
    const double g = (u.NetInput - u.Threshold) * (-2.0 * kPi) * u.Activity;
    const double delta = g * u.Error - (u.NetInput - u.Threshold) * u.Target;
    u.Error = delta;
    for (int h = 1; h <= nHid; ++h) state.HiddenOutputWeights(h, o) += eta * delta * hid[h].Activity;
    if (state.DirectConnections)
      for (int i = 1; i <= nIn; ++i) state.InputOutputWeights(i, o) += eta * delta * in[i].Activity;
    if (!state.FreezeThresholds) u.Threshold = u.Threshold - eta * delta;
  } else if (u.UnitType == kIntDev) {
    const double g = (1.0 - u.Activity) * u.Activity;
    const double e = u.Error;
    for (int h = 1; h <= nHid; ++h) state.HiddenOutputWeights(h, o) += eta * g * e * hid[h].Activity;
    if (state.DirectConnections)
      for (int i = 1; i <= nIn; ++i) state.InputOutputWeights(i, o) += eta * g * e * in[i].Activity;
    if (!state.FreezeThresholds) u.Threshold = u.Threshold + eta * g * e;
  }
}

void ClearHiddenErrors(NetworkState& state) {
  for (int h = 1; h <= state.NumHidden; ++h) state.HiddenUnits[h].Error = 0.0;
}

void BackPropagateErrors(NetworkState& state) {
  const int nOut = state.NumOutputs;
  const UnitRecord* out = state.OutputUnits.data();
  for (int h = 1; h <= state.NumHidden; ++h) {
    const double* w = state.HiddenOutputWeights.Row(h);
    double e = state.HiddenUnits[h].Error;
    for (int o = 1; o <= nOut; ++o) e += w[o] * out[o].Error;
    state.HiddenUnits[h].Error = e;
  }
}

void TrainHiddenUnit(NetworkState& state, int h) {
  UnitRecord& u = state.HiddenUnits[h];
  const double eta = state.LearningRate;
  const int nIn = state.NumInputs;
  const UnitRecord* in = state.InputUnits.data();
  if (u.UnitType == kValue) {
    const double g = (u.NetInput - u.Threshold) * (-2.0 * kPi) * u.Activity;
    const double delta = g * u.Error;
    for (int i = 1; i <= nIn; ++i) state.InputHiddenWeights(i, h) += eta * delta * in[i].Activity;
    if (!state.FreezeThresholds) u.Threshold = u.Threshold - eta * delta;
  } else if (u.UnitType == kIntDev) {
    const double g = (1.0 - u.Activity) * u.Activity;
    const double e = u.Error;
    for (int i = 1; i <= nIn; ++i) state.InputHiddenWeights(i, h) += eta * g * e * in[i].Activity;
    if (!state.FreezeThresholds) u.Threshold = u.Threshold + eta * g * e;
  }
}

void TrainPattern(NetworkState& state) {
  for (int o = 1; o <= state.NumOutputs; ++o) TrainOutputUnit(state, o);
  ClearHiddenErrors(state);
  BackPropagateErrors(state);
  for (int h = 1; h <= state.NumHidden; ++h) TrainHiddenUnit(state, h);
}

Measurement TrainEpochAndMeasure(NetworkState& state) {
  if (state.NumPatterns >= 1 && small::Fits(state)) {
    SetPatternOrder(state);
    return small::TrainEpochAndMeasure(state);
  }
  TrainEpoch(state);
  return MeasureNetwork(state);
}

// The epoch works on the scratch lanes of kernels::Workspace and writes the unit records back at
// its end. After the learning step of one pattern, the pass that changes the input-to-hidden
// weights also sums the next pattern's hidden net inputs from the changed rows, so that matrix
// is read once per pattern instead of twice. Every value is computed as TrainPattern and
// ComputeForwardPass compute it, in the same order.
void TrainEpoch(NetworkState& state) {
  using namespace kernels;
  SetPatternOrder(state);
  const int n = state.NumPatterns;
  if (n < 1) return;
  if (small::Fits(state)) {
    small::TrainEpoch(state);
    return;
  }
  Workspace& w = state.Scratch.Get();
  w.Prepare(state);
  const RowLoops& loops = Loops();
  const UnitLoops& units = Units();
  LayerLanes& hid = w.hidden;
  LayerLanes& out = w.output;
  const double eta = state.LearningRate;
  const bool freeze = state.FreezeThresholds;
  const int nIn = state.NumInputs;
  const std::int16_t* order = state.PatternOrder.data();

  // With every output unit learning, the hidden errors are summed from a transposed copy of the
  // hidden-to-output weights, changed in step with the matrix itself.
  const bool byOutput = hid.last > 0 && out.last > 0 && !out.anyKeep;
  if (byOutput) {
    const Matrix& ho = state.HiddenOutputWeights;
    for (int o = 0; o <= out.last; ++o) {
      double* row = w.weightsByOutput + static_cast<std::size_t>(o) * w.weightsByOutputStride;
      for (int lane = 0; lane < hid.laneCount; ++lane) row[lane] = 0.0;
      if (o == 0) continue;
      for (int h = 1; h <= hid.last; ++h) row[h] = ho(h, o);
    }
  }

  ForwardIntoLanes(state, w, order[1]);
  for (int k = 1; k <= n; ++k) {
    const int p = order[k];
    const double* x = state.InputPatterns.Row(p);
    // The shuffled order jumps about the pattern table: the inputs that the next pattern's
    // step sums are asked for one pattern early.
    if (k + 2 <= n) {
      const double* ahead = state.InputPatterns.Row(order[k + 2]);
      for (int i = 1; i <= nIn; i += kChunk) __builtin_prefetch(ahead + i);
    }

    // Output units: error terms, threshold changes and the factor of their incoming weights.
    units.learningFactors(out, eta, freeze, true);
    // Hidden-to-output weights, then each hidden unit's error from the changed weights.
    if (hid.last > 0) {
      if (byOutput) {
        // The same changes made to the transposed copy, whose rows then give every hidden
        // unit's error sum in hidden lanes: 0 + w(h,1) e(1) + ... + w(h,O) e(O), in that order.
        loops.update(state.HiddenOutputWeights.Row(0), state.HiddenOutputWeights.Stride(), hid.last, out.last,
                     out.coef, out.mask, false, hid.act);
        loops.update(w.weightsByOutput, w.weightsByOutputStride, out.last, hid.last, hid.act, hid.present, false,
                     out.coef);
        const double* err = out.err;
        loops.accumulate(&hid.err, &err, 1, w.weightsByOutput, w.weightsByOutputStride, out.last, hid.last, true);
      } else {
        loops.updateBackPropagate(state.HiddenOutputWeights.Row(0), state.HiddenOutputWeights.Stride(), hid.last,
                                  out.last, out.coef, out.mask, out.anyKeep, hid.act, out.err, out.last, hid.err,
                                  w.rowScratch);
      }
    }
    if (state.DirectConnections)
      loops.update(state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(), nIn, out.last, out.coef,
                   out.mask, out.anyKeep, x);

    // Hidden units.
    units.learningFactors(hid, eta, freeze, false);

    if (k == n) {
      if (hid.last > 0)
        loops.update(state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(), nIn, hid.last, hid.coef,
                     hid.mask, hid.anyKeep, x);
      break;
    }
    const int q = order[k + 1];
    if (hid.last > 0) {
      loops.updateAccumulate(state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(), nIn, hid.last,
                             hid.coef, hid.mask, hid.anyKeep, x, state.InputPatterns.Row(q), hid.net, k % 2 == 0);
      FinishForward(state, w, q);
    } else {
      ForwardIntoLanes(state, w, q);
    }
  }

  StoreForward(state, w, order[n]);
  UnitRecord* hidden = state.HiddenUnits.data();
  for (int h = 1; h <= hid.last; ++h) {
    hidden[h].Threshold = hid.thr[h];
    hidden[h].Error = hid.err[h];
  }
  UnitRecord* output = state.OutputUnits.data();
  for (int o = 1; o <= out.last; ++o) output[o].Threshold = out.thr[o];
}

}  // namespace quorvel
