/*
 * Runs patterns through the network and scores the outputs. A single pass goes either to the
 * small-network code or through lanes: hidden net inputs are accumulated, activated and fed on to
 * the outputs together with any direct input connections, and the results are copied into the unit
 * records, which PatternSSE and CountHits then read. Measuring all patterns in lanes does the same
 * work in batches and sums the errors straight from the lanes. Both lane paths share the workspace
 * in state.Scratch and prepare it on each call.
 */
#include "engine/activation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernels.h"
#include "engine/small_network.h"

namespace quorvel {

const double kPi = 4.0 * std::atan(1.0);

// The natural logarithm of the largest finite double, about 709.78.
const double kMaxExpArgument = std::log(1.7976931348623157e308);

double Logistic(double x) {
  // At x = -800, -x is past the limit and 0 is returned at once. Large positive x needs no guard,
  // as exp(-x) sinks to 0 and the result becomes 1. A NaN fails the comparison and comes out as
  // NaN.
  if (-x > kMaxExpArgument) return 0.0;
  return 1.0 / (1.0 + std::exp(-x));
}

double Gaussian(double x) { return std::exp(-kPi * x * x); }

namespace {
inline void Activate(UnitRecord& u) {
  if (u.UnitType == kIntDev) {
    u.Activity = Logistic(u.NetInput + u.Threshold);
  } else if (u.UnitType == kValue) {
    u.Activity = Gaussian(u.NetInput - u.Threshold);
  }
}
}  // namespace

// Any layer other than Hidden is taken as the output layer, and unit is used as an index without a
// range check.
void ComputeActivity(NetworkState& state, Layer layer, int unit) {
  Activate(layer == Layer::Hidden ? state.HiddenUnits[unit] : state.OutputUnits[unit]);
}

namespace kernels {
namespace {

inline void Zero(double* lanes, int slots) {
  for (int lane = 0; lane < slots; ++lane) lanes[lane] = 0.0;
}

}  // namespace

// Expects hid.net to hold the pattern's hidden net inputs already; ForwardIntoLanes fills it
// first.
void FinishForward(const NetworkState& state, Workspace& w, int p) {
  const RowLoops& loops = Loops();
  LayerLanes& hid = w.hidden;
  LayerLanes& out = w.output;
  const UnitLoops& units = Units();
  units.activate(hid, hid.net, hid.act);
  // Stays true until something has written out.net. The first accumulate call starts the sums from
  // zero and a later one adds to them: with hidden units and direct connections, the hidden call
  // gets true and the direct call false. Passing true twice would lose the hidden units' share.
  bool fromZero = true;
  if (hid.last > 0) {
    const double* act = hid.act;
    loops.accumulate(&out.net, &act, 1, state.HiddenOutputWeights.Row(0), state.HiddenOutputWeights.Stride(), hid.last,
                     out.last, true);
    fromZero = false;
  }
  if (state.DirectConnections) {
    const double* x = state.InputPatterns.Row(p);
    loops.accumulate(&out.net, &x, 1, state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(),
                     state.NumInputs, out.last, fromZero);
    fromZero = false;
  }
  // With neither hidden units nor direct connections nothing has written out.net, so values left
  // from an earlier pass must be cleared.
  if (fromZero) Zero(out.net, out.laneCount);
  units.activate(out, out.net, out.act);
  const double* target = state.TargetPatterns.Row(p);
  for (int o = 1; o <= out.last; ++o) {
    out.target[o] = target[o];
    out.err[o] = out.target[o] - out.act[o];
  }
}

void ForwardIntoLanes(const NetworkState& state, Workspace& w, int p) {
  LayerLanes& hid = w.hidden;
  if (hid.last > 0) {
    const double* x = state.InputPatterns.Row(p);
    Loops().accumulate(&hid.net, &x, 1, state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(),
                       state.NumInputs, hid.last, true);
  }
  FinishForward(state, w, p);
}

// Writes units from 1 up, leaving record 0 alone, and does not touch thresholds or unit types.
void StoreForward(NetworkState& state, const Workspace& w, int p) {
  const double* x = state.InputPatterns.Row(p);
  UnitRecord* in = state.InputUnits.data();
  for (int i = 1; i <= state.NumInputs; ++i) in[i].Activity = x[i];
  UnitRecord* hid = state.HiddenUnits.data();
  for (int h = 1; h <= w.hidden.last; ++h) {
    hid[h].NetInput = w.hidden.net[h];
    hid[h].Activity = w.hidden.act[h];
  }
  UnitRecord* out = state.OutputUnits.data();
  for (int o = 1; o <= w.output.last; ++o) {
    out[o].NetInput = w.output.net[o];
    out[o].Activity = w.output.act[o];
    out[o].Target = w.output.target[o];
    out[o].Error = w.output.err[o];
  }
}

}  // namespace kernels

void ComputeForwardPassUnchecked(NetworkState& state, int p) {
  if (small::Fits(state)) {
    small::ForwardPass(state, p);
    return;
  }
  kernels::Workspace& w = state.Scratch.Get();
  w.Prepare(state);
  kernels::ForwardIntoLanes(state, w, p);
  kernels::StoreForward(state, w, p);
}

bool ComputeForwardPass(NetworkState& state, int pattern) {
  if (pattern < 1 || pattern > state.NumPatterns) return false;
  ComputeForwardPassUnchecked(state, pattern);
  return true;
}

double PatternSSE(const NetworkState& state) {
  double sse = 0.0;
  for (int o = 1; o <= state.NumOutputs; ++o) {
    const double e = state.OutputUnits[o].Error;
    sse += e * e;
  }
  return sse;
}

std::int16_t CountHits(const NetworkState& state) {
  int hits = 0;
  for (int o = 1; o <= state.NumOutputs; ++o) {
    const double e = state.OutputUnits[o].Error;
    // With a criterion of 0.25 an error of exactly 0.5 is no hit. A NaN error is none either, as
    // the comparison fails.
    if (e * e < state.HitCriterion) ++hits;
  }
  return static_cast<std::int16_t>(hits);
}

namespace kernels {

// The patterns are presented in batches of kBatch, so that each weight row is read once for the
// whole batch; every pattern's sums still run over the senders in increasing order, and the
// totals are added pattern by pattern in file order.
Measurement MeasureInLanes(NetworkState& state, Matrix* hiddenResponses, Matrix* outputResponses) {
  Measurement m;
  const int n = state.NumPatterns;
  if (n < 1) return m;
  Workspace& w = state.Scratch.Get();
  w.Prepare(state);
  const RowLoops& loops = Loops();
  const UnitLoops& units = Units();
  const LayerLanes& hid = w.hidden;
  LayerLanes& out = w.output;
  const int nIn = state.NumInputs;
  const double criterion = state.HitCriterion;
  // Covers units 1 to last only; the response copies below start at + 1 to skip slot 0.
  const std::size_t hiddenBytes = static_cast<std::size_t>(hid.last) * sizeof(double);
  const std::size_t outputBytes = static_cast<std::size_t>(out.last) * sizeof(double);
  int last = 0;
  for (int first = 1; first <= n; first += kBatch) {
    // The last batch may be short: with 10 patterns and a kBatch of 4, batches would start at 1, 5
    // and 9, and the last would hold 10 - 9 + 1 = 2.
    const int count = std::min(kBatch, n - first + 1);
    const double* x[kBatch];
    for (int b = 0; b < count; ++b) {
      x[b] = state.InputPatterns.Row(first + b);
    }
    bool fromZero = true;
    if (hid.last > 0) {
      loops.accumulate(w.batchHiddenNet, x, count, state.InputHiddenWeights.Row(0), state.InputHiddenWeights.Stride(),
                       nIn, hid.last, true);
      for (int b = 0; b < count; ++b) units.activate(hid, w.batchHiddenNet[b], w.batchHiddenAct[b]);
      loops.accumulate(w.batchOutputNet, w.batchHiddenAct, count, state.HiddenOutputWeights.Row(0),
                       state.HiddenOutputWeights.Stride(), hid.last, out.last, true);
      fromZero = false;
    }
    if (state.DirectConnections) {
      loops.accumulate(w.batchOutputNet, x, count, state.InputOutputWeights.Row(0), state.InputOutputWeights.Stride(),
                       nIn, out.last, fromZero);
      fromZero = false;
    }
    if (fromZero)
      for (int b = 0; b < count; ++b) Zero(w.batchOutputNet[b], out.laneCount);
    for (int b = 0; b < count; ++b) {
      const double* net = w.batchOutputNet[b];
      const double* target = state.TargetPatterns.Row(first + b);
      // Each pattern's errors are summed on their own before joining the total, as PatternSSE
      // does; adding them straight to TotalSSE could round differently.
      double sse = 0.0;
      int hits = 0;
      units.activate(out, net, out.act);
      for (int o = 1; o <= out.last; ++o) {
        const double e = target[o] - out.act[o];
        sse += e * e;
        if (e * e < criterion) ++hits;
      }
      m.Hits += static_cast<std::int16_t>(hits);
      m.TotalSSE += sse;
      if (hiddenResponses != nullptr && hiddenBytes > 0)
        std::memcpy(hiddenResponses->Row(first + b) + 1, w.batchHiddenAct[b] + 1, hiddenBytes);
      if (outputResponses != nullptr && outputBytes > 0)
        std::memcpy(outputResponses->Row(first + b) + 1, out.act + 1, outputBytes);
    }
    last = count - 1;
    // True only for the final batch. out.act still holds the last pattern's activities from the
    // loop above, so only the hidden lanes and the outputs' net inputs, targets and errors need
    // filling in before StoreForward.
    if (first + kBatch > n) {
      // The unit records end as the last pattern's forward pass left them.
      const int p = first + last;
      std::memcpy(w.hidden.net, w.batchHiddenNet[last], static_cast<std::size_t>(hid.laneCount) * sizeof(double));
      std::memcpy(w.hidden.act, w.batchHiddenAct[last], static_cast<std::size_t>(hid.laneCount) * sizeof(double));
      const double* net = w.batchOutputNet[last];
      const double* target = state.TargetPatterns.Row(p);
      for (int o = 1; o <= out.last; ++o) {
        out.net[o] = net[o];
        out.target[o] = target[o];
        out.err[o] = out.target[o] - out.act[o];
      }
      StoreForward(state, w, p);
    }
  }
  return m;
}

}  // namespace kernels

Measurement MeasureNetwork(NetworkState& state) {
  if (state.NumPatterns < 1) return {};
  if (small::Fits(state)) return small::Measure(state);
  // Null matrices mean the patterns are scored without recording their responses.
  return kernels::MeasureInLanes(state, nullptr, nullptr);
}

}  // namespace quorvel
