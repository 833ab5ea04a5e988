/*
 * Serves tests as the reference for network training. A forward pass fills activities, targets and
 * errors in the unit records; measuring reads those errors, while training consumes them to change
 * weights and thresholds. The passes communicate only through NetworkState, so training or
 * measuring a pattern needs its forward pass first. Units, patterns and weights are indexed from
 * 1. Floating-point sums and products depend on evaluation order, so regrouping an expression here
 * can change the resulting bits.
 */
#pragma once
// The forward pass, the measuring pass and one training epoch written as the plainest possible
// loops over NetworkState, in the order the learning rule defines. The optimized engine must give
// the same bits as these loops on every field, so this copy is kept frozen as the oracle of the
// bit-identity test: change it only if the rule itself changes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/network_state.h"

namespace quorvel::reference {

inline double Pi() { return 4.0 * std::atan(1.0); }

inline double Logistic(double x) {
  // The natural log of the largest double, about 709.78. Below minus that, exp(-x) would overflow,
  // so x = -710 returns 0 directly.
  static const double maxExpArgument = std::log(1.7976931348623157e308);
  if (-x > maxExpArgument) return 0.0;
  return 1.0 / (1.0 + std::exp(-x));
}

inline double Gaussian(double x) { return std::exp(-Pi() * x * x); }

// The threshold is added for kIntDev but subtracted for kValue, which is why the two threshold
// updates in training have opposite signs. Other unit types keep their previous Activity.
inline void ComputeActivity(UnitRecord& u) {
  if (u.UnitType == kIntDev) {
    u.Activity = Logistic(u.NetInput + u.Threshold);
  } else if (u.UnitType == kValue) {
    u.Activity = Gaussian(u.NetInput - u.Threshold);
  }
}

inline void ComputeForwardPass(NetworkState& s, int p) {
  for (int i = 1; i <= s.NumInputs; ++i) s.InputUnits[i].Activity = s.InputPatterns(p, i);
  for (int h = 1; h <= s.NumHidden; ++h) s.HiddenUnits[h].NetInput = 0.0;
  for (int o = 1; o <= s.NumOutputs; ++o) s.OutputUnits[o].NetInput = 0.0;
  for (int i = 1; i <= s.NumInputs; ++i)
    for (int h = 1; h <= s.NumHidden; ++h)
      s.HiddenUnits[h].NetInput += s.InputUnits[i].Activity * s.InputHiddenWeights(i, h);
  // Hidden activities must be final before the output sums read them.
  for (int h = 1; h <= s.NumHidden; ++h) ComputeActivity(s.HiddenUnits[h]);
  for (int h = 1; h <= s.NumHidden; ++h)
    for (int o = 1; o <= s.NumOutputs; ++o)
      s.OutputUnits[o].NetInput += s.HiddenUnits[h].Activity * s.HiddenOutputWeights(h, o);
  // Direct contributions go on top of the finished hidden sums; adding them first could round
  // differently.
  if (s.DirectConnections)
    for (int i = 1; i <= s.NumInputs; ++i)
      for (int o = 1; o <= s.NumOutputs; ++o)
        s.OutputUnits[o].NetInput += s.InputUnits[i].Activity * s.InputOutputWeights(i, o);
  for (int o = 1; o <= s.NumOutputs; ++o) {
    UnitRecord& u = s.OutputUnits[o];
    ComputeActivity(u);
    u.Target = s.TargetPatterns(p, o);
    u.Error = u.Target - u.Activity;
  }
}

inline double PatternSSE(const NetworkState& s) {
  double sse = 0.0;
  for (int o = 1; o <= s.NumOutputs; ++o) sse += s.OutputUnits[o].Error * s.OutputUnits[o].Error;
  return sse;
}

// Counts output units, not patterns. The comparison is strict, so a HitCriterion of 0 gives no
// hits.
inline std::int16_t CountHits(const NetworkState& s) {
  std::int16_t hits = 0;
  for (int o = 1; o <= s.NumOutputs; ++o)
    if (s.OutputUnits[o].Error * s.OutputUnits[o].Error < s.HitCriterion) ++hits;
  return hits;
}

struct Measured {
  double TotalSSE = 0.0;
  std::int32_t Hits = 0;
};

inline Measured MeasureNetwork(NetworkState& s) {
  Measured m;
  for (int p = 1; p <= s.NumPatterns; ++p) {
    // The qualified name switches off argument-dependent lookup, so a function of the same name
    // beside NetworkState cannot be chosen or make the call ambiguous.
    reference::ComputeForwardPass(s, p);
    m.Hits += reference::CountHits(s);
    m.TotalSSE += reference::PatternSSE(s);
  }
  return m;
}

// The post-training menu's record of every pattern's responses, one forward pass at a time.
inline void RecordNetworkResponses(NetworkState& s) {
  const Measured m = [&s] {
    Measured totals;
    for (int p = 1; p <= s.NumPatterns; ++p) {
      reference::ComputeForwardPass(s, p);
      totals.Hits += reference::CountHits(s);
      totals.TotalSSE += reference::PatternSSE(s);
      // Copied before the next pattern's pass overwrites the activities.
      for (int o = 1; o <= s.NumOutputs; ++o) s.OutputResponses(p, o) = s.OutputUnits[o].Activity;
      for (int h = 1; h <= s.NumHidden; ++h) s.HiddenResponses(p, h) = s.HiddenUnits[h].Activity;
    }
    return totals;
  }();
  s.Hits = static_cast<std::int16_t>(m.Hits);
  s.TotalSSE = m.TotalSSE;
}

inline void SetPatternOrder(NetworkState& s) {
  // Reseeds even when the order stays sequential, so the reseed count advances once per call
  // either way.
  s.Random.Reseed();
  const int n = s.NumPatterns;
  // Starting from 1..n makes the shuffle independent of the previous epoch's order.
  for (int k = 1; k <= n; ++k) s.PatternOrder[k] = static_cast<std::int16_t>(k);
  if (!s.RandomizeOrder) return;
  for (int k = 1; k <= n - 1; ++k) {
    const float r = s.Random.Next();
    // Picks j from k..n. With n = 4, k = 2 and r = 0.5, 0.5 * 3 + 2 = 3.5 truncates to 3. An r of
    // 1 would give 5, which min holds at 4.
    const int j = std::min(static_cast<int>(static_cast<double>(r) * (n - k + 1) + k), n);
    std::swap(s.PatternOrder[k], s.PatternOrder[j]);
  }
}

inline void TrainOutputUnit(NetworkState& s, int o) {
  UnitRecord& u = s.OutputUnits[o];
  const double eta = s.LearningRate;
  if (u.UnitType == kValue) {
    const double g = (u.NetInput - u.Threshold) * (-2.0 * Pi()) * u.Activity;
    // The second term does not contain Activity, so a unit with a nonzero target still learns when
    // its activity, and with it g, is almost 0.
    const double delta = g * u.Error - (u.NetInput - u.Threshold) * u.Target;
    // BackPropagateErrors reads this delta from Error, so PatternSSE and CountHits must run before
    // training. A kIntDev unit leaves Error unchanged.
    u.Error = delta;
    for (int h = 1; h <= s.NumHidden; ++h) s.HiddenOutputWeights(h, o) += eta * delta * s.HiddenUnits[h].Activity;
    if (s.DirectConnections)
      for (int i = 1; i <= s.NumInputs; ++i) s.InputOutputWeights(i, o) += eta * delta * s.InputUnits[i].Activity;
    if (!s.FreezeThresholds) u.Threshold = u.Threshold - eta * delta;
  } else if (u.UnitType == kIntDev) {
    // Slope of the logistic: 0.25 at activity 0.5, falling to 0 at either end.
    const double g = (1.0 - u.Activity) * u.Activity;
    for (int h = 1; h <= s.NumHidden; ++h) s.HiddenOutputWeights(h, o) += eta * g * u.Error * s.HiddenUnits[h].Activity;
    if (s.DirectConnections)
      for (int i = 1; i <= s.NumInputs; ++i) s.InputOutputWeights(i, o) += eta * g * u.Error * s.InputUnits[i].Activity;
    if (!s.FreezeThresholds) u.Threshold = u.Threshold + eta * g * u.Error;
  }
}

// Needed before each back-propagation, which adds to Error and would otherwise carry over the
// previous pattern's sums.
inline void ClearHiddenErrors(NetworkState& s) {
  for (int h = 1; h <= s.NumHidden; ++h) s.HiddenUnits[h].Error = 0.0;
}

// Uses the hidden-to-output weights as TrainOutputUnit has just left them, not those of the
// forward pass.
inline void BackPropagateErrors(NetworkState& s) {
  for (int h = 1; h <= s.NumHidden; ++h)
    for (int o = 1; o <= s.NumOutputs; ++o)
      s.HiddenUnits[h].Error += s.HiddenOutputWeights(h, o) * s.OutputUnits[o].Error;
}

inline void TrainHiddenUnit(NetworkState& s, int h) {
  UnitRecord& u = s.HiddenUnits[h];
  const double eta = s.LearningRate;
  if (u.UnitType == kValue) {
    const double g = (u.NetInput - u.Threshold) * (-2.0 * Pi()) * u.Activity;
    // Hidden units have no target, so only the slope term remains.
    const double delta = g * u.Error;
    for (int i = 1; i <= s.NumInputs; ++i) s.InputHiddenWeights(i, h) += eta * delta * s.InputUnits[i].Activity;
    if (!s.FreezeThresholds) u.Threshold = u.Threshold - eta * delta;
  } else if (u.UnitType == kIntDev) {
    const double g = (1.0 - u.Activity) * u.Activity;
    for (int i = 1; i <= s.NumInputs; ++i) s.InputHiddenWeights(i, h) += eta * g * u.Error * s.InputUnits[i].Activity;
    if (!s.FreezeThresholds) u.Threshold = u.Threshold + eta * g * u.Error;
  }
}

inline void TrainPattern(NetworkState& s) {
  for (int o = 1; o <= s.NumOutputs; ++o) reference::TrainOutputUnit(s, o);
  reference::ClearHiddenErrors(s);
  reference::BackPropagateErrors(s);
  for (int h = 1; h <= s.NumHidden; ++h) reference::TrainHiddenUnit(s, h);
}

inline void TrainEpoch(NetworkState& s) {
  reference::SetPatternOrder(s);
  for (int k = 1; k <= s.NumPatterns; ++k) {
    // Weights change after each pattern, so every later forward pass in the epoch sees the earlier
    // updates and the order affects the result.
    reference::ComputeForwardPass(s, s.PatternOrder[k]);
    reference::TrainPattern(s);
  }
}

}  // namespace quorvel::reference
