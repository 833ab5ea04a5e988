#pragma once
// How well a trained network sorts patterns into classes: where every target row is one 1
// among 0s (one output per class), a pattern counts as right when its largest output is its
// target's class; with a single output of targets 0 and 1, when the output lies on the
// target's side of 0.5.

#include <cstdint>
#include <vector>

#include "engine/network_state.h"

namespace quorvel {

struct ClassAccuracy {
  bool Applies = false;  // the targets are classes as above
  int NumClasses = 0;    // the outputs, or 2 for a single 0/1 output
  std::int32_t Right = 0, Patterns = 0;
  // Confusion[target * NumClasses + chosen]: patterns of each target class by the class chosen.
  std::vector<std::int32_t> Confusion;
  double Share() const { return Patterns > 0 ? static_cast<double>(Right) / Patterns : 0.0; }
};

// The accuracy of the output activities recorded in OutputResponses (RecordNetworkResponses)
// against TargetPatterns. A tie between largest outputs goes to the first of them.
ClassAccuracy MeasureClassAccuracy(const NetworkState& state);

}  // namespace quorvel
