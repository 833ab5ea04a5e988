/*
 * Runs the forward pass on inputs that need not be patterns, one vector at a time or in batches
 * over a grid, and finds the range of an input. Prepare comes first: it loads the workspace w_ and
 * sets ready_, which PresentPattern and ComputeSurface check. Weights are read from the state on
 * each call, but the unit data in w_ dates from the last Prepare, so a changed network needs a new
 * Prepare or the two will not match.
 */
#include "engine/network_view.h"

#include <algorithm>

namespace quorvel {

bool NetworkView::Prepare(const NetworkState& state) {
  // Stored before the test, so a failed Prepare also withdraws the readiness left by an earlier
  // successful one.
  ready_ = NetworkFitsPatternSet(state);
  if (!ready_) return false;
  w_.Prepare(state);
  return true;
}

// Does not check ready_ itself: the caller must have had a successful Prepare, and x must reach
// index NumInputs.
void NetworkView::Present(const NetworkState& state, const double* x) {
  using namespace kernels;
  const RowLoops& loops = Loops();
  const UnitLoops& units = Units();
  LayerLanes& hid = w_.hidden;
  LayerLanes& out = w_.output;
  // The steps of the forward pass (ForwardIntoLanes and FinishForward) up to the outputs'
  // activities; targets and errors belong to patterns, not to a view.
  if (hid.last > 0)
    loops.accumulate(&hid.net, &x, 1, state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(),
                     state.NumInputs, hid.last, true);
  units.activate(hid, hid.net, hid.act);
  // Stays true until some layer has written the output sums; the next accumulate then either
  // starts them from zero or adds to them.
  bool fromZero = true;
  if (hid.last > 0) {
    const double* act = hid.act;
    loops.accumulate(&out.net, &act, 1, state.HiddenOutputWeights.Row(0), state.HiddenOutputWeights.Stride(),
                     hid.last, out.last, true);
    fromZero = false;
  }
  if (state.DirectConnections) {
    loops.accumulate(&out.net, &x, 1, state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(),
                     state.NumInputs, out.last, fromZero);
    fromZero = false;
  }
  // With no hidden units and no direct connections nothing has written out.net, which would still
  // hold the sums of an earlier presentation.
  if (fromZero)
    for (int lane = 0; lane < out.laneCount; ++lane) out.net[lane] = 0.0;
  units.activate(out, out.net, out.act);
}

bool NetworkView::PresentPattern(const NetworkState& state, int p) {
  if (!ready_ || p < 1 || p > state.NumPatterns) return false;
  Present(state, state.InputPatterns.Row(p));
  return true;
}

bool NetworkView::ComputeSurface(const NetworkState& state, const SurfaceRequest& r, std::vector<double>& cells) {
  using namespace kernels;
  cells.clear();
  const int layerSize = r.UnitLayer == Layer::Hidden ? state.NumHidden : state.NumOutputs;
  // HeldInputs needs NumInputs + 1 entries, slot 0 included, because that many are copied below.
  const bool valid = ready_ && r.Unit >= 1 && r.Unit <= layerSize && r.XInput >= 1 && r.XInput <= state.NumInputs &&
                     r.YInput >= 1 && r.YInput <= state.NumInputs && r.Columns > 0 && r.Rows > 0 &&
                     static_cast<int>(r.HeldInputs.size()) > state.NumInputs;
  if (!valid) return false;
  const std::size_t total = static_cast<std::size_t>(r.Columns) * static_cast<std::size_t>(r.Rows);
  cells.resize(total);
  // Cells are presented kBatch at a time, as the measuring pass presents patterns: each weight
  // row is read once for the batch, and every cell's sums still run over the senders in order.
  const std::size_t inputs = static_cast<std::size_t>(state.NumInputs) + 1;
  batchInputs_.resize(inputs * kBatch);
  // The held values are copied once for all batches; after this only the two axis inputs change
  // from cell to cell.
  for (int b = 0; b < kBatch; ++b) {
    double* x = batchInputs_.data() + inputs * static_cast<std::size_t>(b);
    std::copy(r.HeldInputs.begin(), r.HeldInputs.begin() + static_cast<std::ptrdiff_t>(inputs), x);
    x[0] = 0.0;
  }
  const RowLoops& loops = Loops();
  const UnitLoops& units = Units();
  LayerLanes& hid = w_.hidden;
  LayerLanes& out = w_.output;
  const auto hSlots = static_cast<std::size_t>(hid.laneCount), oSlots = static_cast<std::size_t>(out.laneCount);
  // Units of no known type keep their activity in every cell.
  for (int b = 0; b < kBatch; ++b) std::copy(hid.act, hid.act + hSlots, w_.batchHiddenAct[b]);
  // Output activities per cell, each array laid out as the workspace's lane arrays are.
  const std::size_t oStorage = StorageFor(out.last);
  outActs_.resize(oStorage * kBatch);
  double* outAct[kBatch];
  for (int b = 0; b < kBatch; ++b) {
    outAct[b] = outActs_.data() + oStorage * static_cast<std::size_t>(b) + LaneOrigin(out.last);
    // Gives output units of no known type their kept activity in each batch slot, as was done for
    // the hidden layer.
    std::copy(out.act, out.act + oSlots, outAct[b]);
  }
  const double dx = (r.XMax - r.XMin) / r.Columns;
  const double dy = (r.YMax - r.YMin) / r.Rows;
  const int unit = r.Unit;
  const bool hiddenUnit = r.UnitLayer == Layer::Hidden;
  const double* x[kBatch];
  for (std::size_t first = 0; first < total; first += kBatch) {
    const int count = static_cast<int>(std::min<std::size_t>(kBatch, total - first));
    for (int b = 0; b < count; ++b) {
      const std::size_t k = first + static_cast<std::size_t>(b);
      // With 128 columns, cell 130 is row 1, column 2. For ranges of 0 to 1 and 128 rows its
      // centre is x = 2.5/128 and y = 1 - 1.5/128, since rows count down from YMax.
      const int row = static_cast<int>(k / static_cast<std::size_t>(r.Columns));
      const int col = static_cast<int>(k % static_cast<std::size_t>(r.Columns));
      double* xb = batchInputs_.data() + inputs * static_cast<std::size_t>(b);
      xb[r.YInput] = r.YMax - (row + 0.5) * dy;
      // Written after the Y value, so when both axes name the same input the horizontal value wins
      // and all rows come out alike.
      xb[r.XInput] = r.XMin + (col + 0.5) * dx;
      x[b] = xb;
    }
    bool fromZero = true;
    if (hid.last > 0) {
      loops.accumulate(w_.batchHiddenNet, x, count, state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(),
                       state.NumInputs, hid.last, true);
      for (int b = 0; b < count; ++b) units.activate(hid, w_.batchHiddenNet[b], w_.batchHiddenAct[b]);
      // A hidden unit's activity is already final here, so the output layer is skipped and the
      // next batch begins.
      if (hiddenUnit) {
        for (int b = 0; b < count; ++b) cells[first + static_cast<std::size_t>(b)] = w_.batchHiddenAct[b][unit];
        continue;
      }
      loops.accumulate(w_.batchOutputNet, w_.batchHiddenAct, count, state.HiddenOutputWeights.Row(0),
                       state.HiddenOutputWeights.Stride(), hid.last, out.last, true);
      fromZero = false;
    }
    if (state.DirectConnections) {
      loops.accumulate(w_.batchOutputNet, x, count, state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(),
                       state.NumInputs, out.last, fromZero);
      fromZero = false;
    }
    for (int b = 0; b < count; ++b) {
      // As in Present, clears sums that no sender has written, here for each cell of the batch.
      if (fromZero) std::fill(w_.batchOutputNet[b], w_.batchOutputNet[b] + oSlots, 0.0);
      units.activate(out, w_.batchOutputNet[b], outAct[b]);
      cells[first + static_cast<std::size_t>(b)] = outAct[b][unit];
    }
  }
  return true;
}

// The first pattern seeds both ends, so values 3 and 5 give 3 to 5 and the default 0 does not leak
// in. The input number is not checked; it must be a column of InputPatterns.
InputRange PatternInputRange(const NetworkState& state, int input) {
  InputRange range;
  for (int p = 1; p <= state.NumPatterns; ++p) {
    const double v = state.InputPatterns(p, input);
    if (p == 1 || v < range.Min) range.Min = v;
    if (p == 1 || v > range.Max) range.Max = v;
  }
  return range;
}

}  // namespace quorvel
