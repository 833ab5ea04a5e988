#pragma once
// Random start values of weights and thresholds, by range and sign rule.

#include <string_view>

#include "engine/network_state.h"

namespace quorvel {

// Sign rules as stored in WeightStartSign and ThresholdStartSign.
inline constexpr std::string_view kSignBoth = "Both";
inline constexpr std::string_view kSignPos = "Pos";
inline constexpr std::string_view kSignNeg = "Neg";

// v = (maximum - minimum) * r + minimum, then the sign rule: "Both" negates v when
// floor(1000 r1 + 1) > floor(1000 r2 + 1) (single precision), "Pos" takes |v|, "Neg" -|v|,
// any other rule leaves v. Draws three numbers for "Both", one otherwise.
double RandomStartValue(RandomGenerator& random, double maximum, double minimum, std::string_view signRule);

// Restarts the generator's reseed sequence and reseeds it (from the clock, or from the fixed seed
// when one is set), records that seed in LastStartSeed, then draws every weight: input-to-hidden, hidden-to-output,
// and input-to-output when DirectConnections is set, each row by row.
void InitializeWeights(NetworkState& state);

// Draws the thresholds of the output units 1..NumOutputs, then of the hidden units (no reseeding).
void InitializeThresholds(NetworkState& state);

}  // namespace quorvel
