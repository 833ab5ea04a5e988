#include "engine/record_responses.h"

#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/small_network.h"

namespace quorvel {

void RecordNetworkResponses(NetworkState& state) {
  // A network not yet built for the pattern set now loaded has nothing to record.
  if (!NetworkFitsPatternSet(state)) return;
  if (state.NumPatterns >= 1 && !small::Fits(state)) {
    // The measuring pass's batches, recording as they go: the same values in the same order.
    const Measurement m = kernels::MeasureInLanes(state, &state.HiddenResponses, &state.OutputResponses);
    state.Hits = static_cast<std::int16_t>(m.Hits);
    state.TotalSSE = m.TotalSSE;
    return;
  }
  std::int32_t hits = 0;
  double sse = 0.0;
  for (int p = 1; p <= state.NumPatterns; ++p) {
    ComputeForwardPassUnchecked(state, p);
    hits += CountHits(state);
    sse += PatternSSE(state);
    double* outputs = state.OutputResponses.Row(p);
    for (int o = 1; o <= state.NumOutputs; ++o) outputs[o] = state.OutputUnits[o].Activity;
    double* hidden = state.HiddenResponses.Row(p);
    for (int h = 1; h <= state.NumHidden; ++h) hidden[h] = state.HiddenUnits[h].Activity;
  }
  state.Hits = static_cast<std::int16_t>(hits);
  state.TotalSSE = sse;
}

}  // namespace quorvel
