// The network view computes what the forward pass computes, bit for bit, for every shape and unit
// type (the small-network and the vector paths alike), without touching a field of the state; a
// decision surface of a hand-set network has its boundary where it is worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/activation.h"
#include "engine/network_view.h"
#include "engine/start_values.h"
#include "tests/engine/engine_test_support.h"

namespace quorvel {
namespace {

// Compares two computations of the same network by bit pattern, so that even 0.0 and -0.0 count as
// different. Build turns a ViewCase into a seeded NetworkState, a NetworkView is prepared from it,
// and ComputeForwardPass runs on a copy whose units then hold the expected values. Surfaces are
// checked against the view itself, by presenting the centre of each cell. Prepare has to succeed
// before patterns or surfaces are asked for, and units, inputs and patterns are numbered from 1.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// There must be at least one output, since Build writes to output unit 1 when blankUnits is set,
// while hidden may be 0. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct ViewCase {
  const char* name;
  int inputs, hidden, outputs, patterns;
  bool direct;
  const char* networkType;
  bool blankUnits;  // hidden unit 1 and output unit 1 without a type: they keep their activity
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

// The order matters: the counts are set before AllocateNetwork, which is given nothing but the
// state, the network type is applied before the blank units lose theirs, and the generator is
// seeded before weights and thresholds are initialized.
void Build(NetworkState& s, const ViewCase& c) {
  s.NumInputs = c.inputs;
  s.NumHidden = c.hidden;
  s.NumOutputs = c.outputs;
  s.NumPatterns = c.patterns;
  s.NumTargetValues = c.outputs * c.patterns;
  s.InputPatterns.Allocate(c.patterns, c.inputs);
  s.TargetPatterns.Allocate(c.patterns, c.outputs);
  s.PatternOrder.assign(static_cast<std::size_t>(c.patterns) + 1, 0);
  s.OutputResponses.Allocate(c.patterns, c.outputs);
  s.HiddenResponses.Allocate(c.patterns, c.hidden);
  // The start value depends on the shape: 2 inputs and 2 hidden units give 12345 + 64 = 12409.
  // Both no_hidden cases start from 12469 and so get the same patterns.
  std::uint32_t x = 12345u + static_cast<std::uint32_t>(c.inputs * 31 + c.hidden);
  auto next = [&x] {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The upper 24 bits
    // divided by 2^24 give an exact double from 0 up to but not including 1, so the inputs lie in
    // [-2, 2).
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  for (int p = 1; p <= c.patterns; ++p) {
    for (int i = 1; i <= c.inputs; ++i) s.InputPatterns(p, i) = 4.0 * next() - 2.0;
    for (int o = 1; o <= c.outputs; ++o) s.TargetPatterns(p, o) = next() < 0.5 ? 0.0 : 1.0;
  }
  AllocateNetwork(s);
  s.DirectConnections = c.direct;
  if (c.direct) AllocateDirectConnections(s);
  s.NetworkType = c.networkType;
  ApplyNetworkType(s);
  s.WeightStartMin = -1.5;
  s.WeightStartMax = 1.5;
  s.WeightStartSign = std::string(kSignBoth);
  s.ThresholdStartMin = -1.0;
  s.ThresholdStartMax = 1.0;
  s.ThresholdStartSign = std::string(kSignBoth);
  s.Random.Seed(99);
  s.Random.SetSeedSource([] { return std::uint64_t{4242}; });
  InitializeWeights(s);
  InitializeThresholds(s);
  // The two activities are exact in binary and differ, so a unit that took the other's value would
  // fail the bit comparison.
  if (c.blankUnits) {
    if (c.hidden >= 1) {
      s.HiddenUnits[1].UnitType.clear();
      s.HiddenUnits[1].Activity = 0.375;
    }
    s.OutputUnits[1].UnitType.clear();
    s.OutputUnits[1].Activity = 0.625;
  }
}

class NetworkViewMatchesForwardPass : public ::testing::TestWithParam<ViewCase> {};

TEST_P(NetworkViewMatchesForwardPass, EveryPatternBitForBitAndStateUntouched) {
  NetworkState state;
  Build(state, GetParam());
  // Taken before Prepare, so the comparison at the end covers Prepare as well as the later calls
  // on the view.
  const std::string before = testing::Snapshot(state);
  NetworkView view;
  ASSERT_TRUE(view.Prepare(state));
  NetworkState twin = state;  // the forward pass runs on a copy
  for (int p = 1; p <= state.NumPatterns; ++p) {
    ASSERT_TRUE(view.PresentPattern(state, p));
    ASSERT_TRUE(ComputeForwardPass(twin, p));
    for (int h = 1; h <= state.NumHidden; ++h) {
      EXPECT_TRUE(SameBits(view.HiddenNet()[h], twin.HiddenUnits[h].NetInput)) << "pattern " << p << " hidden " << h;
      EXPECT_TRUE(SameBits(view.HiddenActivity()[h], twin.HiddenUnits[h].Activity))
          << "pattern " << p << " hidden " << h << ": " << view.HiddenActivity()[h] << " vs "
          << twin.HiddenUnits[h].Activity;
    }
    for (int o = 1; o <= state.NumOutputs; ++o) {
      EXPECT_TRUE(SameBits(view.OutputNet()[o], twin.OutputUnits[o].NetInput)) << "pattern " << p << " output " << o;
      EXPECT_TRUE(SameBits(view.OutputActivity()[o], twin.OutputUnits[o].Activity))
          << "pattern " << p << " output " << o << ": " << view.OutputActivity()[o] << " vs "
          << twin.OutputUnits[o].Activity;
    }
  }
  SurfaceRequest request;
  request.HeldInputs.assign(static_cast<std::size_t>(state.NumInputs) + 1, 0.25);
  request.YInput = state.NumInputs;
  // Unequal numbers of columns and rows make a swap of the two show up, and rows of 7 leave a
  // remainder in batches of 2, 4 or 8.
  request.Columns = 7;
  request.Rows = 5;
  request.XMin = -1.5;
  request.XMax = 2.0;
  request.YMin = -0.5;
  request.YMax = 1.25;
  // Each cell, batched or not, is the forward pass of its centre (one unit of each layer).
  for (Layer layer : {Layer::Output, Layer::Hidden}) {
    if (layer == Layer::Hidden && state.NumHidden == 0) continue;
    request.UnitLayer = layer;
    request.Unit = layer == Layer::Hidden ? state.NumHidden : state.NumOutputs;
    std::vector<double> cells;
    ASSERT_TRUE(view.ComputeSurface(state, request, cells));
    ASSERT_EQ(cells.size(), 35u);
    std::vector<double> x = request.HeldInputs;
    // Here dx is 3.5 / 7 = 0.5 and dy is 1.75 / 5 = 0.35, so the first cell has its centre at x =
    // -1.25, y = 1.075. The cells are compared bit for bit, so a rearranged formula for the centre
    // could round differently and fail with the network unchanged.
    const double dx = (request.XMax - request.XMin) / 7, dy = (request.YMax - request.YMin) / 5;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 7; ++col) {
        x[static_cast<std::size_t>(request.YInput)] = request.YMax - (row + 0.5) * dy;
        x[static_cast<std::size_t>(request.XInput)] = request.XMin + (col + 0.5) * dx;
        view.Present(state, x.data());
        const double expected =
            layer == Layer::Hidden ? view.HiddenActivity()[request.Unit] : view.OutputActivity()[request.Unit];
        EXPECT_TRUE(SameBits(cells[static_cast<std::size_t>(row * 7 + col)], expected)) << "cell " << col << "," << row;
      }
  }
  EXPECT_EQ(testing::Snapshot(state), before);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NetworkViewMatchesForwardPass,
    ::testing::Values(ViewCase{"xor_sigmoid", 2, 2, 1, 4, false, "IntDev", false},
                      ViewCase{"xor_value_direct", 2, 3, 1, 4, true, "Value", false},
                      ViewCase{"spirals_2_40_1", 2, 40, 1, 50, false, "IntDev", false},
                      ViewCase{"hybrid1_9_12_3", 9, 12, 3, 20, true, "Hybrid1", false},
                      ViewCase{"hybrid2_20_9_9", 20, 9, 9, 12, false, "Hybrid2", false},
                      ViewCase{"untyped_units_small", 3, 4, 2, 6, true, "IntDev", true},
                      ViewCase{"untyped_units_large", 30, 17, 10, 6, false, "Value", true},
                      ViewCase{"no_hidden_direct", 4, 0, 2, 8, true, "IntDev", false},
                      ViewCase{"no_hidden_no_direct", 4, 0, 2, 8, false, "Value", false},
                      ViewCase{"wide_784_10_10", 784, 10, 10, 3, false, "IntDev", false}),
    [](const ::testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

// One sigmoid output with weights 1 and 1 from the inputs (direct connections, no hidden units)
// and bias -1: activity 0.5 on the line x + y = 1, below it under, above it over.
TEST(NetworkViewSurface, BoundaryOfHandSetNetworkLiesWhereWorkedOut) {
  NetworkState s;
  ViewCase c{"line", 2, 0, 1, 1, true, "IntDev", false};
  Build(s, c);
  // These values replace the random ones that Build drew, so they must come after it, and before
  // Prepare so that the view starts from the final network.
  s.InputOutputWeights(1, 1) = 1.0;
  s.InputOutputWeights(2, 1) = 1.0;
  s.OutputUnits[1].Threshold = -1.0;
  NetworkView view;
  ASSERT_TRUE(view.Prepare(s));
  SurfaceRequest r;
  r.HeldInputs.assign(3, 0.0);
  r.XMin = 0.0;
  r.XMax = 2.0;
  r.YMin = -1.0;
  r.YMax = 1.0;
  r.Columns = 8;
  r.Rows = 4;
  std::vector<double> cells;
  ASSERT_TRUE(view.ComputeSurface(s, r, cells));
  ASSERT_EQ(cells.size(), 32u);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 8; ++col) {
      const double x = 0.125 + 0.25 * col;       // cell centres, left to right
      const double y = 0.75 - 0.5 * row;         // top row first
      const double expected = 1.0 / (1.0 + std::exp(-(x + y - 1.0)));
      EXPECT_NEAR(cells[static_cast<std::size_t>(row * 8 + col)], expected, 1e-15) << "cell " << col << "," << row;
      // Every x + y here is an odd number of eighths, such as 0.875 or 1.125, so no centre falls
      // on the line itself and each cell has a clear side.
      EXPECT_EQ(cells[static_cast<std::size_t>(row * 8 + col)] > 0.5, x + y > 1.0) << "cell " << col << "," << row;
    }
}

TEST(NetworkViewSurface, RefusesWhatTheNetworkDoesNotHave) {
  NetworkState s;
  Build(s, ViewCase{"xor", 2, 2, 1, 4, false, "IntDev", false});
  NetworkView view;
  ASSERT_TRUE(view.Prepare(s));
  // Starts non-empty, so that the first refusal has to clear it.
  std::vector<double> cells{1.0};
  SurfaceRequest r;
  r.HeldInputs.assign(3, 0.0);
  // Each change breaks one rule in a fresh copy of r. Inputs are numbered from 1, so two of them
  // need three held values, which makes a size of 2 one too short.
  for (auto change : std::vector<void (*)(SurfaceRequest&)>{
           [](SurfaceRequest& q) { q.Unit = 2; },                       // one output only
           [](SurfaceRequest& q) { q.UnitLayer = Layer::Hidden, q.Unit = 3; },
           [](SurfaceRequest& q) { q.XInput = 3; },
           [](SurfaceRequest& q) { q.YInput = 0; },
           [](SurfaceRequest& q) { q.HeldInputs.resize(2); },
           [](SurfaceRequest& q) { q.Rows = 0; }}) {
    SurfaceRequest bad = r;
    change(bad);
    EXPECT_FALSE(view.ComputeSurface(s, bad, cells));
    EXPECT_TRUE(cells.empty());
  }
  EXPECT_FALSE(view.PresentPattern(s, 0));
  EXPECT_FALSE(view.PresentPattern(s, 5));
  // A new training file read before the setup page rebuilt the network: nothing to view.
  s.NumInputs = 3;
  // Only the count changes; the tables still have two inputs. After the failed Prepare even
  // pattern 1, which lies within the file's four, must be refused.
  EXPECT_FALSE(view.Prepare(s));
  EXPECT_FALSE(view.PresentPattern(s, 1));
}

}  // namespace
}  // namespace quorvel
