/*
 * Draws start values for weights and thresholds from the one generator held in the network state,
 * so the order of calls decides which number lands where. InitializeWeights restarts and reseeds
 * that generator, while InitializeThresholds carries on from wherever it stands. Thresholds
 * therefore depend on LastStartSeed only when they are drawn after the weights.
 */
#include "engine/start_values.h"

#include <cmath>

namespace quorvel {

double RandomStartValue(RandomGenerator& random, double maximum, double minimum, std::string_view signRule) {
  const float r = random.Next();
  double v = (maximum - minimum) * static_cast<double>(r) + minimum;
  if (signRule == kSignBoth) {
    const float r1 = random.Next();
    const float r2 = random.Next();
    // Each draw becomes a whole number from 1 up (0.5 gives 501); a tie keeps the sign.
    const float a = std::floor(1000.0f * r1 + 1.0f);
    const float b = std::floor(1000.0f * r2 + 1.0f);
    if (a > b) v = -v;
  } else if (signRule == kSignPos) {
    // The flip can leave the range: with -1 to 0.5, a drawn -1 becomes 1.
    if (v < 0) v = -v;
  } else if (signRule == kSignNeg) {
    if (v > 0) v = -v;
  }
  return v;
}

namespace {
void FillWeights(NetworkState& state, Matrix& weights, int senders, int receivers) {
  // Swapping these loops would give the same seed different weights.
  for (int s = 1; s <= senders; ++s)
    for (int r = 1; r <= receivers; ++r)
      weights(s, r) = RandomStartValue(state.Random, state.WeightStartMax, state.WeightStartMin, state.WeightStartSign);
}
}  // namespace

void InitializeWeights(NetworkState& state) {
  // A fresh start begins the reseed sequence again, so every fresh start with the same fixed
  // seed gives the same run; the seed used is kept so that the user can repeat it.
  state.Random.RestartSequence();
  state.Random.Reseed();
  state.LastStartSeed = state.Random.LastSeed();
  FillWeights(state, state.InputHiddenWeights, state.NumInputs, state.NumHidden);
  FillWeights(state, state.HiddenOutputWeights, state.NumHidden, state.NumOutputs);
  // Drawn last, so the two tables above get the same numbers with or without direct connections.
  if (state.DirectConnections) FillWeights(state, state.InputOutputWeights, state.NumInputs, state.NumOutputs);
}

void InitializeThresholds(NetworkState& state) {
  for (int o = 1; o <= state.NumOutputs; ++o)
    state.OutputUnits[o].Threshold =
        RandomStartValue(state.Random, state.ThresholdStartMax, state.ThresholdStartMin, state.ThresholdStartSign);
  for (int h = 1; h <= state.NumHidden; ++h)
    state.HiddenUnits[h].Threshold =
        RandomStartValue(state.Random, state.ThresholdStartMax, state.ThresholdStartMin, state.ThresholdStartSign);
}

}  // namespace quorvel
