#pragma once
// The hidden layer's activity pattern of every pattern, as the cluster tree and the
// principal-components map read it: one row per pattern, one column per hidden unit.

#include <vector>

#include "engine/network_state.h"

namespace quorvel {

class NetworkView;

struct ActivityTable {
  int Rows = 0;              // patterns
  int Cols = 0;              // hidden units
  std::vector<int> Pattern;  // the pattern number of each row, ascending
  std::vector<double> Values;  // Rows x Cols, row by row
  double At(int row, int col) const { return Values[static_cast<std::size_t>(row) * Cols + col]; }
  const double* RowOf(int row) const { return Values.data() + static_cast<std::size_t>(row) * Cols; }
};

// The hidden activities of every pattern under the current weights, from the view's forward pass
// (bit for bit what the recording after training stores). False, leaving `table` empty, when the
// view cannot present patterns or the network has no hidden units. Allocates only when it grew.
bool CollectHiddenActivities(const NetworkState& state, NetworkView& view, ActivityTable& table);

// The hidden activities recorded after the last training run (HiddenResponses). False, leaving
// `table` empty, when nothing of this pattern set's size is recorded.
bool RecordedHiddenActivities(const NetworkState& state, ActivityTable& table);

}  // namespace quorvel
