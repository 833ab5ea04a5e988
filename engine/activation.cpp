#include "engine/activation.h"

#include <cmath>

namespace quorvel {

const double kPi = 4.0 * std::atan(1.0);

namespace {
// Largest x for which exp(x) is finite.
const double kMaxExpArgument = std::log(1.7976931348623157e308);
}  // namespace

double Logistic(double x) {
  if (-x > kMaxExpArgument) return 0.0;
  return 1.0 / (1.0 + std::exp(-x));
}

double Gaussian(double x) { return std::exp(-kPi * x * x); }

namespace {
inline void Activate(UnitRecord& u) {
  if (u.UnitType == kIntDev) {
    u.Activity = Logistic(u.NetInput + u.Threshold);
  } else if (u.UnitType == kValue) {
    u.Activity = Gaussian(u.NetInput - u.Threshold);
  }
}
}  // namespace

void ComputeActivity(NetworkState& state, Layer layer, int unit) {
  Activate(layer == Layer::Hidden ? state.HiddenUnits[unit] : state.OutputUnits[unit]);
}

void ComputeForwardPassUnchecked(NetworkState& state, int p) {
  const int nIn = state.NumInputs, nHid = state.NumHidden, nOut = state.NumOutputs;
  UnitRecord* in = state.InputUnits.data();
  UnitRecord* hid = state.HiddenUnits.data();
  UnitRecord* out = state.OutputUnits.data();
  const double* pattern = state.InputPatterns.Row(p);
  for (int i = 1; i <= nIn; ++i) in[i].Activity = pattern[i];
  for (int h = 1; h <= nHid; ++h) hid[h].NetInput = 0.0;
  for (int o = 1; o <= nOut; ++o) out[o].NetInput = 0.0;
  for (int i = 1; i <= nIn; ++i) {
    const double a = in[i].Activity;
    const double* w = state.InputHiddenWeights.Row(i);
    for (int h = 1; h <= nHid; ++h) hid[h].NetInput += a * w[h];
  }
  for (int h = 1; h <= nHid; ++h) Activate(hid[h]);
  for (int h = 1; h <= nHid; ++h) {
    const double a = hid[h].Activity;
    const double* w = state.HiddenOutputWeights.Row(h);
    for (int o = 1; o <= nOut; ++o) out[o].NetInput += a * w[o];
  }
  if (state.DirectConnections) {
    for (int i = 1; i <= nIn; ++i) {
      const double a = in[i].Activity;
      const double* w = state.InputOutputWeights.Row(i);
      for (int o = 1; o <= nOut; ++o) out[o].NetInput += a * w[o];
    }
  }
  const double* target = state.TargetPatterns.Row(p);
  for (int o = 1; o <= nOut; ++o) {
    Activate(out[o]);
    out[o].Target = target[o];
    out[o].Error = out[o].Target - out[o].Activity;
  }
}

bool ComputeForwardPass(NetworkState& state, int pattern) {
  if (pattern < 1 || pattern > state.NumPatterns) return false;
  ComputeForwardPassUnchecked(state, pattern);
  return true;
}

double PatternSSE(const NetworkState& state) {
  double sse = 0.0;
  for (int o = 1; o <= state.NumOutputs; ++o) {
    const double e = state.OutputUnits[o].Error;
    sse += e * e;
  }
  return sse;
}

std::int16_t CountHits(const NetworkState& state) {
  int hits = 0;
  for (int o = 1; o <= state.NumOutputs; ++o) {
    const double e = state.OutputUnits[o].Error;
    if (e * e < state.HitCriterion) ++hits;
  }
  return static_cast<std::int16_t>(hits);
}

Measurement MeasureNetwork(NetworkState& state) {
  Measurement m;
  for (int p = 1; p <= state.NumPatterns; ++p) {
    ComputeForwardPassUnchecked(state, p);
    m.Hits += CountHits(state);
    m.TotalSSE += PatternSSE(state);
  }
  return m;
}

}  // namespace quorvel
