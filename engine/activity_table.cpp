/*
 * Fills the table of hidden activities from one of two sources: a fresh forward pass of each
 * pattern through a view, or the responses already recorded in the state. Both check first, clear
 * the table on failure, and otherwise size it and write the values row by row.
 */
#include "engine/activity_table.h"

#include "engine/network_view.h"

namespace quorvel {
namespace {

void Clear(ActivityTable& table) {
  table.Rows = table.Cols = 0;
  table.Pattern.clear();
  table.Values.clear();
}

void Size(ActivityTable& table, int rows, int cols) {
  table.Rows = rows;
  table.Cols = cols;
  table.Pattern.resize(static_cast<std::size_t>(rows));
  table.Values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (int r = 0; r < rows; ++r) table.Pattern[static_cast<std::size_t>(r)] = r + 1;
}

}  // namespace

bool CollectHiddenActivities(const NetworkState& state, NetworkView& view, ActivityTable& table) {
  // Prepare comes last, so the view is not touched when the state has no hidden units or no
  // patterns.
  if (state.NumHidden <= 0 || state.NumPatterns <= 0 || !view.Prepare(state)) {
    Clear(table);
    return false;
  }
  Size(table, state.NumPatterns, state.NumHidden);
  double* out = table.Values.data();
  for (int p = 1; p <= state.NumPatterns; ++p) {
    view.PresentPattern(state, p);
    const double* act = view.HiddenActivity();
    for (int h = 1; h <= state.NumHidden; ++h) *out++ = act[h];
  }
  return true;
}

bool RecordedHiddenActivities(const NetworkState& state, ActivityTable& table) {
  const Matrix& m = state.HiddenResponses;
  // A larger matrix passes too; only its rows 1 to NumPatterns and columns 1 to NumHidden are
  // read.
  if (state.NumHidden <= 0 || state.NumPatterns <= 0 || m.LastRow() < state.NumPatterns ||
      m.LastCol() < state.NumHidden) {
    Clear(table);
    return false;
  }
  Size(table, state.NumPatterns, state.NumHidden);
  double* out = table.Values.data();
  for (int p = 1; p <= state.NumPatterns; ++p)
    for (int h = 1; h <= state.NumHidden; ++h) *out++ = m(p, h);
  return true;
}

}  // namespace quorvel
