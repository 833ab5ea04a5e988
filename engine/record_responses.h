#pragma once
// Recording the network's responses to every pattern, as the post-training menu does.

#include "engine/network_state.h"

namespace quorvel {

// Hits := 0, TotalSSE := 0; for every pattern in file order: ComputeForwardPass, add CountHits
// and PatternSSE, and record the output activities in OutputResponses and the hidden activities
// in HiddenResponses. Leaves the unit records as the last pattern's forward pass set them.
// Does nothing when the network does not fit the pattern set (NetworkFitsPatternSet).
void RecordNetworkResponses(NetworkState& state);

}  // namespace quorvel
