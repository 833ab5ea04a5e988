#pragma once
// Unit activation and the forward pass of one pattern, with its SSE and hits.

#include <cstdint>

#include "engine/network_state.h"

namespace quorvel {

// pi as 4 * arctan(1).
extern const double kPi;

// Largest x for which exp(x) is finite.
extern const double kMaxExpArgument;

// 1 / (1 + exp(-x)); gives its limit 0 (no overflow, no NaN) where exp(-x) would overflow.
double Logistic(double x);

// exp(-pi * x * x).
double Gaussian(double x);

// Sets Activity of unit `unit` of `layer` from its NetInput and Threshold by its UnitType:
// IntDev: Logistic(n + theta); Value: Gaussian(n - theta); any other type keeps Activity.
void ComputeActivity(NetworkState& state, Layer layer, int unit);

// Presents pattern `pattern` to the network: input activities, net inputs accumulated in
// increasing order of the sending unit, activities, and for the outputs Target and Error = t - a.
// Returns false and changes nothing when `pattern` is outside 1..NumPatterns.
bool ComputeForwardPass(NetworkState& state, int pattern);

// The same without the range check, for the engine's own loops over valid pattern numbers.
void ComputeForwardPassUnchecked(NetworkState& state, int pattern);

// Sum from 0 of Error^2 over output units 1..NumOutputs, for the pattern last presented.
double PatternSSE(const NetworkState& state);

// Number of output units whose Error^2 is strictly below HitCriterion.
std::int16_t CountHits(const NetworkState& state);

// Total SSE and hits of every pattern in file order.
struct Measurement {
  double TotalSSE = 0.0;
  std::int32_t Hits = 0;
};

// One measuring pass: for p = 1..NumPatterns, ComputeForwardPass(p), add CountHits and PatternSSE.
// Leaves the unit records as the last pattern's forward pass set them.
Measurement MeasureNetwork(NetworkState& state);

}  // namespace quorvel
