#include "engine/network_view.h"

#include <algorithm>

namespace quorvel {

bool NetworkView::Prepare(const NetworkState& state) {
  ready_ = NetworkFitsPatternSet(state);
  if (!ready_) return false;
  w_.Prepare(state);
  x_.assign(static_cast<std::size_t>(state.NumInputs) + 1, 0.0);
  return true;
}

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
                     state.NumInputs, hid.chunks, true);
  units.activate(hid, hid.net, hid.act);
  bool fromZero = true;
  if (hid.last > 0) {
    const double* act = hid.act;
    loops.accumulate(&out.net, &act, 1, state.HiddenOutputWeights.Row(0), state.HiddenOutputWeights.Stride(),
                     hid.last, out.chunks, true);
    fromZero = false;
  }
  if (state.DirectConnections) {
    loops.accumulate(&out.net, &x, 1, state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(),
                     state.NumInputs, out.chunks, fromZero);
    fromZero = false;
  }
  if (fromZero)
    for (int lane = 0; lane < out.chunks * kChunk; ++lane) out.net[lane] = 0.0;
  units.activate(out, out.net, out.act);
}

bool NetworkView::PresentPattern(const NetworkState& state, int p) {
  if (!ready_ || p < 1 || p > state.NumPatterns) return false;
  Present(state, state.InputPatterns.Row(p));
  return true;
}

bool NetworkView::ComputeSurface(const NetworkState& state, const SurfaceRequest& r, std::vector<double>& cells) {
  cells.clear();
  const int layerSize = r.UnitLayer == Layer::Hidden ? state.NumHidden : state.NumOutputs;
  const bool valid = ready_ && r.Unit >= 1 && r.Unit <= layerSize && r.XInput >= 1 && r.XInput <= state.NumInputs &&
                     r.YInput >= 1 && r.YInput <= state.NumInputs && r.Columns > 0 && r.Rows > 0 &&
                     static_cast<int>(r.HeldInputs.size()) > state.NumInputs;
  if (!valid) return false;
  cells.resize(static_cast<std::size_t>(r.Columns) * static_cast<std::size_t>(r.Rows));
  std::copy(r.HeldInputs.begin(), r.HeldInputs.begin() + state.NumInputs + 1, x_.begin());
  x_[0] = 0.0;
  const double* activity = r.UnitLayer == Layer::Hidden ? w_.hidden.act : w_.output.act;
  const double dx = (r.XMax - r.XMin) / r.Columns;
  const double dy = (r.YMax - r.YMin) / r.Rows;
  std::size_t k = 0;
  for (int row = 0; row < r.Rows; ++row) {
    x_[static_cast<std::size_t>(r.YInput)] = r.YMax - (row + 0.5) * dy;
    for (int col = 0; col < r.Columns; ++col) {
      x_[static_cast<std::size_t>(r.XInput)] = r.XMin + (col + 0.5) * dx;
      Present(state, x_.data());
      cells[k++] = activity[r.Unit];
    }
  }
  return true;
}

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
