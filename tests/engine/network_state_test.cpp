// Network state: the four network types, unit-type assignment, allocation shapes, the matrix
// layout and the program-wide random generator.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/random.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::BuildNetwork;

// Checks how a network's state is typed, sized and matched to its patterns, along with the matrix
// and random generator it relies on. The state tests set layer sizes, by hand, through
// BuildNetwork or by reading pattern text, then allocate, and only then assign unit types, because
// types are written into unit records that allocation creates and blanks. Units count from 1, so a
// layer of n units holds n + 1 records and slot 0 stays blank. TypeCase and ShapeCase feed the
// parameterized tests, one network type or set of layer sizes per run. Each test makes its own
// objects, so none depends on another having run.
struct TypeCase {
  std::string Network;
  std::string Output;
  std::string Hidden;
};

class NetworkTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(NetworkTypeTest, GivesEachLayerItsUnitType) {
  const TypeCase& c = GetParam();
  NetworkState s;
  BuildNetwork(s, 2, 3, 2, {{0, 0}}, {{0, 0}});
  s.NetworkType = c.Network;
  ApplyNetworkType(s);
  for (int o = 1; o <= 2; ++o) EXPECT_EQ(s.OutputUnits[o].UnitType, c.Output) << "output " << o;
  for (int h = 1; h <= 3; ++h) EXPECT_EQ(s.HiddenUnits[h].UnitType, c.Hidden) << "hidden " << h;
  // Slot 0 and the input layer never get a type.
  EXPECT_EQ(s.OutputUnits[0].UnitType, "");
  EXPECT_EQ(s.HiddenUnits[0].UnitType, "");
  for (const UnitRecord& u : s.InputUnits) EXPECT_EQ(u.UnitType, "");
}

// Values follow the field order network, output, hidden, so Hybrid1 expects Value outputs with
// IntDev hidden units and Hybrid2 the reverse. The network name also becomes the test's name
// suffix, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FourTypes, NetworkTypeTest,
                         ::testing::Values(TypeCase{"Value", "Value", "Value"},
                                           TypeCase{"IntDev", "IntDev", "IntDev"},
                                           TypeCase{"Hybrid1", "Value", "IntDev"},
                                           TypeCase{"Hybrid2", "IntDev", "Value"}),
                         [](const auto& tp) { return tp.param.Network; });

// Hybrid1 and Hybrid2 are exact opposites, so each unit checked here has to change type on the
// second call; a layer skipped the second time would keep its old type and fail.
TEST(NetworkType, SwitchingTypesRetypesBothLayers) {
  NetworkState s;
  BuildNetwork(s, 1, 2, 1, {{0}}, {{0}});
  s.NetworkType = "Hybrid1";
  ApplyNetworkType(s);
  s.NetworkType = "Hybrid2";
  ApplyNetworkType(s);
  EXPECT_EQ(s.OutputUnits[1].UnitType, "IntDev");
  EXPECT_EQ(s.HiddenUnits[1].UnitType, "Value");
  EXPECT_EQ(s.HiddenUnits[2].UnitType, "Value");
}

// Names match exactly: a different case or a trailing space counts as unknown. Starting from
// Hybrid2 gives the two layers different types, so a fallback that set both layers alike would
// show up in one of them.
TEST(NetworkType, UnknownTypeLeavesUnitTypesUnchanged) {
  for (const char* unknown : {"", "intdev", "Hybrid3", "Value "}) {
    NetworkState s;
    BuildNetwork(s, 1, 2, 1, {{0}}, {{0}});
    s.NetworkType = "Hybrid2";
    ApplyNetworkType(s);
    s.NetworkType = unknown;
    ApplyNetworkType(s);
    EXPECT_EQ(s.OutputUnits[1].UnitType, "IntDev") << '"' << unknown << '"';
    EXPECT_EQ(s.HiddenUnits[2].UnitType, "Value") << '"' << unknown << '"';
  }
}

// Hidden is set first while the outputs are still blank, then Output while the hidden units
// already have a type, so a write that spills into the other layer is caught in both directions.
TEST(SetUnitType, TouchesOnlyUnitsOneToCountOfTheNamedLayer) {
  NetworkState s;
  BuildNetwork(s, 2, 3, 2, {{0, 0}}, {{0, 0}});
  SetUnitType(s, Layer::Hidden, "Value");
  EXPECT_EQ(s.HiddenUnits[0].UnitType, "");
  for (int h = 1; h <= 3; ++h) EXPECT_EQ(s.HiddenUnits[h].UnitType, "Value");
  for (const UnitRecord& u : s.OutputUnits) EXPECT_EQ(u.UnitType, "");
  SetUnitType(s, Layer::Output, "IntDev");
  for (int o = 1; o <= 2; ++o) EXPECT_EQ(s.OutputUnits[o].UnitType, "IntDev");
  EXPECT_EQ(s.HiddenUnits[1].UnitType, "Value");
}

TEST(SetUnitType, NoHiddenUnitsIsHarmless) {
  NetworkState s;
  BuildNetwork(s, 2, 0, 1, {{0, 0}}, {{0}});
  s.NetworkType = "Value";
  ApplyNetworkType(s);
  // Even an empty layer keeps its slot 0 record. The assertion stops the test here if that record
  // is absent, since the next line indexes it.
  ASSERT_EQ(s.HiddenUnits.size(), 1u);
  EXPECT_EQ(s.HiddenUnits[0].UnitType, "");
  EXPECT_EQ(s.OutputUnits[1].UnitType, "Value");
}

// Shape of a matrix: rows 0..lastRow, columns 0..lastCol.
void ExpectShape(const Matrix& m, int lastRow, int lastCol, const char* name) {
  EXPECT_EQ(m.LastRow(), lastRow) << name;
  EXPECT_EQ(m.LastCol(), lastCol) << name;
}

// ASSERT_EQ leaves only this helper at the first nonzero cell; the calling test goes on. An
// unallocated matrix has a last row of -1 and would pass with no cell looked at, so callers check
// the shape first.
void ExpectAllZero(const Matrix& m, const char* name) {
  for (int r = 0; r <= m.LastRow(); ++r)
    for (int c = 0; c <= m.LastCol(); ++c) ASSERT_EQ(m(r, c), 0.0) << name << '(' << r << ',' << c << ')';
}

struct ShapeCase {
  int Inputs, Hidden, Outputs;
};

class AllocationTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AllocationTest, AllocateNetworkSizesUnitsAndWeightsWithSlotZeroAllZero) {
  const ShapeCase& c = GetParam();
  NetworkState s;
  s.NumInputs = c.Inputs;
  s.NumHidden = c.Hidden;
  s.NumOutputs = c.Outputs;
  // Leftovers of an earlier network must not survive the reallocation.
  s.InputUnits.resize(9);
  s.InputUnits[1].Activity = 5;
  s.HiddenUnits.resize(9);
  s.HiddenUnits[1].UnitType = "Value";
  s.HiddenUnits[1].Threshold = 3;
  s.InputHiddenWeights.Allocate(8, 8);
  testing::Fill(s.InputHiddenWeights, 2.0);
  // Resizing the vectors alone would keep the old unit 1 with its activity, type and threshold
  // wherever the layer still has a unit 1, so the records must be reset as well as counted.
  AllocateNetwork(s);
  EXPECT_EQ(s.InputUnits.size(), static_cast<std::size_t>(c.Inputs) + 1);
  EXPECT_EQ(s.HiddenUnits.size(), static_cast<std::size_t>(c.Hidden) + 1);
  EXPECT_EQ(s.OutputUnits.size(), static_cast<std::size_t>(c.Outputs) + 1);
  for (const auto* layer : {&s.InputUnits, &s.HiddenUnits, &s.OutputUnits})
    for (const UnitRecord& u : *layer) {
      EXPECT_EQ(u.UnitType, "");
      EXPECT_EQ(u.Activity, 0.0);
      EXPECT_EQ(u.Threshold, 0.0);
    }
  ExpectShape(s.InputHiddenWeights, c.Inputs, c.Hidden, "InputHiddenWeights");
  ExpectShape(s.HiddenOutputWeights, c.Hidden, c.Outputs, "HiddenOutputWeights");
  ExpectAllZero(s.InputHiddenWeights, "InputHiddenWeights");
  ExpectAllZero(s.HiddenOutputWeights, "HiddenOutputWeights");
}

TEST_P(AllocationTest, AllocateHiddenLayerResizesOnlyTheHiddenGroup) {
  const ShapeCase& c = GetParam();
  NetworkState s;
  // Four hidden units differ from every hidden count in the shape list, so the call below always
  // has to change the size, growing to 17 in one case and shrinking in the others, down to 0.
  BuildNetwork(s, c.Inputs, 4, c.Outputs, std::vector<std::vector<double>>(2, std::vector<double>(c.Inputs)),
               std::vector<std::vector<double>>(2, std::vector<double>(c.Outputs)));
  s.OutputUnits.back().Threshold = 0.25;
  testing::Fill(s.HiddenOutputWeights, 1.5);
  s.HiddenResponses.Allocate(2, 4);
  testing::Fill(s.HiddenResponses, 1.0);
  AllocateHiddenLayer(s, c.Hidden);
  EXPECT_EQ(s.NumHidden, c.Hidden);
  EXPECT_EQ(s.HiddenUnits.size(), static_cast<std::size_t>(c.Hidden) + 1);
  ExpectShape(s.InputHiddenWeights, c.Inputs, c.Hidden, "InputHiddenWeights");
  ExpectShape(s.HiddenOutputWeights, c.Hidden, c.Outputs, "HiddenOutputWeights");
  // The row count comes from the two patterns built above, and only the columns follow the new
  // hidden count.
  ExpectShape(s.HiddenResponses, 2, c.Hidden, "HiddenResponses");
  ExpectAllZero(s.HiddenOutputWeights, "HiddenOutputWeights");
  ExpectAllZero(s.HiddenResponses, "HiddenResponses");
  // The input and output layers are kept.
  EXPECT_EQ(s.InputUnits.size(), static_cast<std::size_t>(c.Inputs) + 1);
  EXPECT_EQ(s.OutputUnits.back().Threshold, 0.25);
}

TEST_P(AllocationTest, AllocateDirectConnectionsSizesInputToOutput) {
  const ShapeCase& c = GetParam();
  NetworkState s;
  s.NumInputs = c.Inputs;
  s.NumOutputs = c.Outputs;
  // A stale 1 by 1 table has the very size the 1_1_1 case asks for, so this also shows that the
  // weights are zeroed when the shape does not change.
  s.InputOutputWeights.Allocate(1, 1);
  s.InputOutputWeights(1, 1) = 9;
  AllocateDirectConnections(s);
  ExpectShape(s.InputOutputWeights, c.Inputs, c.Outputs, "InputOutputWeights");
  ExpectAllZero(s.InputOutputWeights, "InputOutputWeights");
}

INSTANTIATE_TEST_SUITE_P(Shapes, AllocationTest,
                         ::testing::Values(ShapeCase{2, 2, 1}, ShapeCase{2, 0, 1}, ShapeCase{0, 3, 2},
                                           ShapeCase{9, 17, 7}, ShapeCase{1, 1, 1}),
                         [](const auto& tp) {
                           // Test names allow only letters, digits and underscores, so the shape
                           // 9, 17, 7 is named 9_17_7.
                           const ShapeCase& c = tp.param;
                           return std::to_string(c.Inputs) + "_" + std::to_string(c.Hidden) + "_" +
                                  std::to_string(c.Outputs);
                         });

// Pages that present patterns ask first whether the network was built for the loaded file.
TEST(NetworkState, FitsThePatternSetOnlyOnceBuiltForIt) {
  NetworkState s;
  EXPECT_FALSE(NetworkFitsPatternSet(s));  // nothing read, nothing built
  ASSERT_TRUE(ReadPatternText(s, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net"));
  EXPECT_FALSE(NetworkFitsPatternSet(s));  // the file is read, the network not yet built
  AllocateNetwork(s);
  EXPECT_TRUE(NetworkFitsPatternSet(s));
  s.DirectConnections = true;
  EXPECT_FALSE(NetworkFitsPatternSet(s));  // direct connections without their table
  AllocateDirectConnections(s);
  EXPECT_TRUE(NetworkFitsPatternSet(s));
  // A larger training file read before the setup page rebuilds the network.
  ASSERT_TRUE(ReadPatternText(s, "2 3 3 1  1 1 1  0 1", "bigger.net"));
  EXPECT_FALSE(NetworkFitsPatternSet(s));
  AllocateNetwork(s);
  AllocateDirectConnections(s);
  EXPECT_TRUE(NetworkFitsPatternSet(s));
}

TEST(NetworkState, StartsEmpty) {
  NetworkState s;
  EXPECT_EQ(s.NumOutputs, 0);
  EXPECT_EQ(s.NumHidden, 0);
  EXPECT_EQ(s.NumInputs, 0);
  EXPECT_EQ(s.NumPatterns, 0);
  EXPECT_FALSE(s.InputPatterns.IsAllocated());
  EXPECT_FALSE(s.InputHiddenWeights.IsAllocated());
  EXPECT_TRUE(s.InputUnits.empty());
  EXPECT_TRUE(s.PatternOrder.empty());
  EXPECT_EQ(s.NetworkType, "");
  EXPECT_FALSE(s.DirectConnections);
  EXPECT_EQ(s.SSEHistoryCount, 0);
  for (const SSEEntry& e : s.SSEHistory) {
    EXPECT_EQ(e.Epoch, 0.0);
    EXPECT_EQ(e.SSE, 0.0);
  }
  EXPECT_EQ(s.SSEHistory.size(), 2001u);  // entries 1..2000 and the unused slot 0
}

TEST(Matrix, RowsArePaddedToLinesAndTheVectorLoopsFirstColumnStartsOne) {
  // The widths lie on both sides of the padding steps. Columns 0 to 7 fill one line of eight
  // doubles, 8 needs a second line, and 100 takes 101 slots padded to 104.
  for (int cols : {0, 1, 7, 8, 9, 16, 100}) {
    Matrix m(3, cols);
    ASSERT_TRUE(m.IsAllocated());
    // No more room than columns 0..cols padded to whole lines.
    EXPECT_EQ(m.Stride(), (static_cast<std::size_t>(cols) + 8) / 8 * 8) << cols;
    EXPECT_GE(m.Slots(), static_cast<std::size_t>(cols) + 1);
    // Column 1 starts a line where the columns after slot 0 fill whole lines, else column 0 does.
    const int first = cols > 0 && cols % 8 == 0 ? 1 : 0;
    for (int r = 0; r <= 3; ++r) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.Row(r) + first) % 64, 0u) << "row " << r << " of " << cols;
      EXPECT_EQ(m.Row(r), m.Row(0) + static_cast<std::size_t>(r) * m.Stride());
      // Widths stay below 1000, so row times 1000 plus column is different for every cell, for
      // example 3100 for row 3, column 100.
      for (int c = 0; c <= cols; ++c) m(r, c) = r * 1000 + c;
    }
    // Every element is its own cell: nothing written above was overwritten by another index.
    for (int r = 0; r <= 3; ++r)
      for (int c = 0; c <= cols; ++c) {
        ASSERT_EQ(m(r, c), r * 1000 + c);
        ASSERT_EQ(m.Row(r)[c], r * 1000 + c);
      }
  }
}

TEST(Matrix, ReallocationZeroesAndClearForgets) {
  Matrix m(2, 2);
  m(2, 2) = 4;
  // The size is the same as before, so zeroing cannot depend on the shape having changed.
  m.Allocate(2, 2);
  EXPECT_EQ(m(2, 2), 0.0);
  m.Clear();
  EXPECT_FALSE(m.IsAllocated());
  // A last row of -1 makes loops from 0 to LastRow run zero times on a cleared matrix.
  EXPECT_EQ(m.LastRow(), -1);
}

TEST(RandomGenerator, SameSeedSameSequenceAllWithinZeroToOne) {
  RandomGenerator a, b;
  a.Seed(12345);
  b.Seed(12345);
  std::set<float> distinct;
  for (int k = 0; k < 10000; ++k) {
    const float x = a.Next();
    ASSERT_EQ(x, b.Next()) << "draw " << k;
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
    distinct.insert(x);
  }
  // Among 10000 draws from 2^24 values about three repeats are expected, so the bound leaves ample
  // room.
  EXPECT_GT(distinct.size(), 9900u);  // 24 random bits: repeats are rare
  b.Seed(12346);
  // Restarting a puts both generators at their first draw, so neighbouring seeds are compared
  // position by position.
  a.Seed(12345);
  int same = 0;
  for (int k = 0; k < 100; ++k) same += a.Next() == b.Next();
  EXPECT_LT(same, 5);
}

TEST(RandomGenerator, DrawsAreUniformOverTenBins) {
  RandomGenerator g;
  g.Seed(7);
  int bins[10]{};
  const int n = 100000;
  // The index relies on draws staying below 1. Even the largest float below 1, times 10, rounds to
  // just under 10, so it lands in bin 9.
  for (int k = 0; k < n; ++k) ++bins[static_cast<int>(g.Next() * 10)];
  for (int b = 0; b < 10; ++b) {
    EXPECT_GT(bins[b], 9400) << "bin " << b;  // expected 10000, sd about 95
    EXPECT_LT(bins[b], 10600) << "bin " << b;
  }
}

TEST(RandomGenerator, ReseedUsesTheInstalledSeedSourceAndClockOtherwise) {
  RandomGenerator g;
  int calls = 0;
  // The source counts its calls, which shows that each Reseed asks it exactly once and that it is
  // not asked again after being removed.
  g.SetSeedSource([&] {
    ++calls;
    return std::uint64_t{99};
  });
  g.Reseed();
  const float first = g.Next();
  g.Reseed();
  EXPECT_EQ(g.Next(), first);
  EXPECT_EQ(calls, 2);
  RandomGenerator reference;
  // Ties Reseed to Seed: a source returning 99 must start the same sequence as seeding with 99
  // directly.
  reference.Seed(99);
  EXPECT_EQ(reference.Next(), first);

  // Back on the clock two reseeds give different sequences, even within one clock tick.
  g.SetSeedSource({});
  g.Reseed();
  // Four draws are compared because a single one could match by chance.
  std::vector<float> one, two;
  for (int k = 0; k < 4; ++k) one.push_back(g.Next());
  g.Reseed();
  for (int k = 0; k < 4; ++k) two.push_back(g.Next());
  EXPECT_NE(one, two);
  EXPECT_EQ(calls, 2);
}

TEST(RandomGenerator, NumberSourceReplacesTheSequenceUntilCleared) {
  RandomGenerator g;
  g.Seed(5);
  const float own = g.Next();
  g.SetNumberSource([] { return testing::kLargestBelowOne; });
  EXPECT_EQ(g.Next(), testing::kLargestBelowOne);
  EXPECT_EQ(g.Next(), testing::kLargestBelowOne);
  g.SetNumberSource({});
  // Seeding again makes the comparison independent of whether the own sequence moved on while the
  // source was installed.
  g.Seed(5);
  EXPECT_EQ(g.Next(), own);
}

}  // namespace
}  // namespace quorvel
