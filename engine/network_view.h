#pragma once
// What the network does with inputs of the viewer's choosing, computed from the current weights
// and thresholds into buffers of the view's own. The units' fields in NetworkState are only read,
// never written, so a page that only looks at the network cannot change what other pages read.
// The arithmetic is that of ComputeForwardPass: the same sums in the same order, the same
// activations, so a pattern's activities here are bit for bit those of its forward pass.

#include <cstdint>
#include <vector>

#include "engine/kernels.h"
#include "engine/network_state.h"

namespace quorvel {

// The part of a network a decision surface shows: one unit's activity over a grid of two inputs.
struct SurfaceRequest {
  Layer UnitLayer = Layer::Output;  // the layer of the unit shown
  int Unit = 1;                     // its number in that layer
  int XInput = 1;                   // the input unit along the horizontal axis
  int YInput = 2;                   // the input unit along the vertical axis (may equal XInput)
  // Values of every input (1..NumInputs; slot 0 unused) for the inputs not on an axis.
  std::vector<double> HeldInputs;
  double XMin = 0.0, XMax = 1.0;  // horizontal range, left to right
  double YMin = 0.0, YMax = 1.0;  // vertical range, bottom to top
  int Columns = 128, Rows = 128;
};

class NetworkView {
 public:
  // Takes the network's unit types, thresholds and, for units of no known type, activities (which
  // such units keep). Call it again whenever the network may have changed (after an epoch, for
  // instance); it allocates only when the network grew. Returns false, and the view shows nothing,
  // when the units and weight tables do not fit the pattern set (NetworkFitsPatternSet).
  bool Prepare(const NetworkState& state);
  // True after a successful Prepare.
  bool Ready() const { return ready_; }

  // The forward pass of one input vector x[1..NumInputs] (slot 0 unused) into the view's buffers.
  void Present(const NetworkState& state, const double* x);
  // The forward pass of pattern p's inputs; false, computing nothing, when p is outside
  // 1..NumPatterns.
  bool PresentPattern(const NetworkState& state, int p);

  // Net inputs and activities of the last presentation, indexed by unit number (slot 0 unused).
  const double* HiddenNet() const { return w_.hidden.net; }
  const double* HiddenActivity() const { return w_.hidden.act; }
  const double* OutputNet() const { return w_.output.net; }
  const double* OutputActivity() const { return w_.output.act; }

  // The chosen unit's activity at the centre of each cell of the grid, row by row from the top
  // row (YMax side) down, left to right within a row, into `cells` (resized to Columns x Rows).
  // Returns false, leaving `cells` empty, on a request that names no unit or input of the network.
  bool ComputeSurface(const NetworkState& state, const SurfaceRequest& request, std::vector<double>& cells);

 private:
  kernels::Workspace w_;
  std::vector<double> batchInputs_;   // input vectors of a batch of surface cells
  std::vector<double, AlignedAllocator<double>> outActs_;  // output activities of a batch of surface cells
  bool ready_ = false;
};

// Smallest and largest value of input `input` over all patterns (both 0 with no patterns).
struct InputRange {
  double Min = 0.0, Max = 0.0;
};
InputRange PatternInputRange(const NetworkState& state, int input);

}  // namespace quorvel
