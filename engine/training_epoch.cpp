#include "engine/training_epoch.h"

#include <algorithm>
#include <utility>

#include "engine/activation.h"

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

void TrainEpoch(NetworkState& state) {
  SetPatternOrder(state);
  for (int k = 1; k <= state.NumPatterns; ++k) {
    ComputeForwardPassUnchecked(state, state.PatternOrder[k]);
    TrainPattern(state);
  }
}

}  // namespace quorvel
