#pragma once
// One epoch of pattern-by-pattern training with the value-unit and sigmoid-unit learning rules.

#include "engine/activation.h"
#include "engine/network_state.h"

namespace quorvel {

// SetPatternOrder, then for k = 1..NumPatterns: ComputeForwardPass(PatternOrder(k)) and TrainPattern.
void TrainEpoch(NetworkState& state);

// TrainEpoch, then MeasureNetwork: what a training run does at every epoch, with the same results
// to the bit. A small network takes both in one pass.
Measurement TrainEpochAndMeasure(NetworkState& state);

// Reseeds the generator from the clock and sets PatternOrder to 1..NumPatterns, then, when
// RandomizeOrder is set, shuffles it with the forward Fisher-Yates shuffle
// (j = floor(r * (NumPatterns - k + 1) + k), always within k..NumPatterns).
void SetPatternOrder(NetworkState& state);

// One learning step for the pattern last presented: TrainOutputUnit for every output,
// ClearHiddenErrors, BackPropagateErrors, TrainHiddenUnit for every hidden unit.
void TrainPattern(NetworkState& state);

// Learning step of output unit o by its type (Value: delta = g e - (n - theta) t, stored in Error;
// IntDev: weights move by eta g e, Error keeps t - a). Thresholds move unless FreezeThresholds.
void TrainOutputUnit(NetworkState& state, int o);

// Sets Error of every hidden unit to 0.
void ClearHiddenErrors(NetworkState& state);

// Error(h) += HiddenOutputWeights(h, o) * Error(o) for h = 1..NumHidden, o = 1..NumOutputs,
// with the weights as already changed by this step.
void BackPropagateErrors(NetworkState& state);

// Learning step of hidden unit h by its type, from its back-propagated Error.
void TrainHiddenUnit(NetworkState& state, int h);

}  // namespace quorvel
