// The engine's training epoch, measuring pass and forward pass must give
// exactly the bits of the plain loops in reference_loops.h: every weight,
// threshold, activity, net input, error, target, the pattern order, the total
// SSE and the hits, over several epochs.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/activation.h"
#include "engine/kernels.h"
#include "engine/network_state.h"
#include "engine/record_responses.h"
#include "engine/start_values.h"
#include "engine/training_epoch.h"
#include "tests/engine/reference_loops.h"

namespace quorvel {
namespace {

struct Shape {
  const char *name;
  int inputs, hidden, outputs, patterns;
  bool direct;
};

// Network types, plus units whose type was cleared (they keep their activity
// and never learn).
struct Types {
  const char *name;
  const char *networkType;
  std::vector<int> blankHidden;  // hidden units whose UnitType is made empty
  std::vector<int> blankOutput;  // output units whose UnitType is made empty
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Deterministic pattern values: inputs in [-1, 1) with exact 0 and 1 among
// them, targets 0, 1 or in between, so that every branch of both unit types is
// reached.
void FillPatterns(NetworkState &s, int inputs, int outputs, int patterns, std::uint32_t seed) {
  s.NumInputs = inputs;
  s.NumOutputs = outputs;
  s.NumPatterns = patterns;
  s.NumTargetValues = outputs * patterns;
  s.InputPatterns.Allocate(patterns, inputs);
  s.TargetPatterns.Allocate(patterns, outputs);
  s.PatternOrder.assign(static_cast<std::size_t>(patterns) + 1, 0);
  std::uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  for (int p = 1; p <= patterns; ++p) {
    for (int i = 1; i <= inputs; ++i) {
      const double r = next();
      s.InputPatterns(p, i) = r < 0.1 ? 0.0 : r > 0.9 ? 1.0 : 2.0 * r - 1.0;
    }
    for (int o = 1; o <= outputs; ++o) {
      const double r = next();
      s.TargetPatterns(p, o) = r < 0.4 ? 0.0 : r > 0.6 ? 1.0 : r;
    }
  }
}

// Both states get their own seed source giving the same sequence of seeds.
void InstallSeeds(NetworkState &s) {
  s.Random.SetSeedSource([n = std::uint64_t{20261218}]() mutable { return n++; });
}

void BuildNetwork(NetworkState &s, const Shape &shape, const Types &types, bool freeze, bool randomize) {
  FillPatterns(s, shape.inputs, shape.outputs, shape.patterns, 7u * static_cast<std::uint32_t>(shape.inputs) + 1u);
  s.NumHidden = shape.hidden;
  AllocateNetwork(s);
  s.DirectConnections = shape.direct;
  if (shape.direct) AllocateDirectConnections(s);
  s.NetworkType = types.networkType;
  ApplyNetworkType(s);
  for (int h : types.blankHidden)
    if (h <= s.NumHidden) s.HiddenUnits[h].UnitType.clear();
  for (int o : types.blankOutput)
    if (o <= s.NumOutputs) s.OutputUnits[o].UnitType.clear();
  const bool valueOutputs = s.NetworkType == kValue || s.NetworkType == kHybrid1;
  s.LearningRate = valueOutputs ? 0.2 : 0.5;
  s.WeightStartMin = 0.0;
  s.WeightStartMax = 0.6;
  s.WeightStartSign = std::string(kSignBoth);
  s.ThresholdStartMin = 0.0;
  s.ThresholdStartMax = 0.5;
  s.ThresholdStartSign = std::string(kSignBoth);
  s.FreezeThresholds = freeze;
  s.RandomizeOrder = randomize;
  s.HitCriterion = 0.04;
  InstallSeeds(s);
  InitializeWeights(s);
  InitializeThresholds(s);
}

void ExpectSameUnits(const std::vector<UnitRecord> &a, const std::vector<UnitRecord> &b, const char *layer) {
  ASSERT_EQ(a.size(), b.size()) << layer;
  for (std::size_t u = 0; u < a.size(); ++u) {
    EXPECT_EQ(a[u].UnitType, b[u].UnitType) << layer << " unit " << u;
    EXPECT_TRUE(SameBits(a[u].NetInput, b[u].NetInput))
        << layer << " unit " << u << " NetInput " << a[u].NetInput << " vs " << b[u].NetInput;
    EXPECT_TRUE(SameBits(a[u].Threshold, b[u].Threshold))
        << layer << " unit " << u << " Threshold " << a[u].Threshold << " vs " << b[u].Threshold;
    EXPECT_TRUE(SameBits(a[u].Activity, b[u].Activity))
        << layer << " unit " << u << " Activity " << a[u].Activity << " vs " << b[u].Activity;
    EXPECT_TRUE(SameBits(a[u].Target, b[u].Target)) << layer << " unit " << u << " Target";
    EXPECT_TRUE(SameBits(a[u].Error, b[u].Error))
        << layer << " unit " << u << " Error " << a[u].Error << " vs " << b[u].Error;
  }
}

// Every slot of the matrix, including slot 0 and the row padding beyond the
// last column, which the engine must leave alone.
void ExpectSameMatrix(const Matrix &a, const Matrix &b, const char *name) {
  ASSERT_EQ(a.LastRow(), b.LastRow()) << name;
  ASSERT_EQ(a.LastCol(), b.LastCol()) << name;
  if (!a.IsAllocated()) return;
  ASSERT_EQ(a.Slots(), b.Slots()) << name;
  int differing = 0;
  for (int r = 0; r <= a.LastRow(); ++r)
    for (std::size_t c = 0; c < a.Slots(); ++c)
      if (!SameBits(a.Row(r)[c], b.Row(r)[c]) && ++differing <= 5)
        ADD_FAILURE() << name << "(" << r << ", " << c << "): " << a.Row(r)[c] << " vs " << b.Row(r)[c];
  EXPECT_EQ(differing, 0) << name;
}

void ExpectSameNetwork(const NetworkState &a, const NetworkState &b) {
  ExpectSameUnits(a.InputUnits, b.InputUnits, "input");
  ExpectSameUnits(a.HiddenUnits, b.HiddenUnits, "hidden");
  ExpectSameUnits(a.OutputUnits, b.OutputUnits, "output");
  ExpectSameMatrix(a.InputHiddenWeights, b.InputHiddenWeights, "InputHiddenWeights");
  ExpectSameMatrix(a.HiddenOutputWeights, b.HiddenOutputWeights, "HiddenOutputWeights");
  ExpectSameMatrix(a.InputOutputWeights, b.InputOutputWeights, "InputOutputWeights");
  EXPECT_EQ(a.PatternOrder, b.PatternOrder);
}

// Trains both states for `epochs` epochs, each followed by a measuring pass,
// comparing after each.
// Odd epochs train and measure in two calls, checked after each; even ones in the one call a
// training run makes.
void TrainAndCompare(NetworkState &fast, NetworkState &plain, int epochs) {
  for (int epoch = 1; epoch <= epochs; ++epoch) {
    SCOPED_TRACE("epoch " + std::to_string(epoch));
    Measurement m;
    if (epoch % 2 == 1) {
      TrainEpoch(fast);
      reference::TrainEpoch(plain);
      ExpectSameNetwork(fast, plain);
      m = MeasureNetwork(fast);
    } else {
      m = TrainEpochAndMeasure(fast);
      reference::TrainEpoch(plain);
    }
    const reference::Measured r = reference::MeasureNetwork(plain);
    EXPECT_TRUE(SameBits(m.TotalSSE, r.TotalSSE)) << m.TotalSSE << " vs " << r.TotalSSE;
    EXPECT_EQ(m.Hits, r.Hits);
    ExpectSameNetwork(fast, plain);
    if (::testing::Test::HasFailure()) return;
  }
}

// Small networks (as 2-2-1) take scalar loops, larger ones the vector row
// loops; the sizes are chosen on both sides of that boundary, with layers that
// end inside a vector and no hidden units. Among the small ones, shapes whose
// sizes are all fixed at compile time (2-2-1, 3-3-1, 4-2-4, 6-4-1) and others,
// with pattern counts that leave 0 to 3 patterns after the measuring pass's
// groups of four.
const Shape kShapes[] = {
    {"2_2_1", 2, 2, 1, 4, false},
    {"2_2_1_direct", 2, 2, 1, 4, true},
    {"3_3_1", 3, 3, 1, 7, false},
    {"4_2_4_direct", 4, 2, 4, 5, true},
    {"6_4_1", 6, 4, 1, 6, false},
    {"1_0_3", 1, 0, 3, 3, false},
    {"1_0_3_direct", 1, 0, 3, 3, true},
    {"13_7_5", 13, 7, 5, 11, false},
    {"13_7_5_direct", 13, 7, 5, 11, true},
    {"3_8_1", 3, 8, 1, 5, false},
    {"19_11_9", 19, 11, 9, 13, false},
    {"19_11_9_direct", 19, 11, 9, 13, true},
    {"20_0_3_direct", 20, 0, 3, 7, true},
    {"64_32_10", 64, 32, 10, 41, false},
    {"64_32_10_direct", 64, 32, 10, 41, true},
    // Layers of whole lines, whose loops start at lane 1.
    {"9_16_8_direct", 9, 16, 8, 13, true},
    // Rows of many stripes, with batches of eight patterns and a last batch of five.
    {"30_130_3", 30, 130, 3, 21, false},
    {"30_130_3_direct", 30, 130, 3, 21, true},
    {"24_136_16_direct", 24, 136, 16, 21, true},
};

const Types kTypes[] = {
    {"IntDev", "IntDev", {}, {}},
    {"Value", "Value", {}, {}},
    {"Hybrid1", "Hybrid1", {}, {}},
    {"Hybrid2", "Hybrid2", {}, {}},
    {"NoTypes", "", {}, {}},
    {"IntDevSomeBlank", "IntDev", {2, 5, 32}, {1, 4}},
    {"ValueSomeBlank", "Value", {1, 7}, {3, 10}},
};

// The engine's vector loops exist for several instruction sets; each one this processor has is
// checked against the plain loops, and the AVX-512 loops' lanes and blocks on every processor,
// in their emulated form. The widest comes first: it is the one restored after each test.
const char *const kLoopSets[] = {"avx512f", "avx2", "default", "avx512f-emulated"};

// Switches to a loop set for one test and back to the widest afterwards.
class LoopSetScope {
 public:
  explicit LoopSetScope(const char *name) : ok_(kernels::UseLoops(name)) {}
  ~LoopSetScope() {
    for (const char *name : kLoopSets)
      if (kernels::UseLoops(name)) break;
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

using Case = std::tuple<Shape, Types, bool, bool>;

class BitIdentity : public ::testing::TestWithParam<Case> {};

// Four epochs, each followed by a measuring pass, then a forward pass of every pattern, with
// each loop set this processor has.
TEST_P(BitIdentity, EpochsMeasuringAndForwardPassesMatchThePlainLoops) {
  const auto &[shape, types, freeze, randomize] = GetParam();
  for (const char *loops : kLoopSets) {
    const LoopSetScope scope(loops);
    if (!scope.ok()) continue;
    SCOPED_TRACE(std::string("loops ") + loops);
    NetworkState fast, plain;
    BuildNetwork(fast, shape, types, freeze, randomize);
    BuildNetwork(plain, shape, types, freeze, randomize);
    ExpectSameNetwork(fast, plain);
    TrainAndCompare(fast, plain, 4);
    for (int p = 1; p <= shape.patterns && !::testing::Test::HasFailure(); ++p) {
      SCOPED_TRACE("pattern " + std::to_string(p));
      ASSERT_TRUE(ComputeForwardPass(fast, p));
      reference::ComputeForwardPass(plain, p);
      ExpectSameNetwork(fast, plain);
      EXPECT_TRUE(SameBits(PatternSSE(fast), reference::PatternSSE(plain)));
      EXPECT_EQ(CountHits(fast), reference::CountHits(plain));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// After an epoch, the menu's record of the responses: every slot of both response tables, the
// totals and the unit records as the last pattern left them.
TEST_P(BitIdentity, RecordedResponsesMatchThePlainLoops) {
  const auto &[shape, types, freeze, randomize] = GetParam();
  for (const char *loops : kLoopSets) {
    const LoopSetScope scope(loops);
    if (!scope.ok()) continue;
    SCOPED_TRACE(std::string("loops ") + loops);
    NetworkState fast, plain;
    for (NetworkState *s : {&fast, &plain}) {
      BuildNetwork(*s, shape, types, freeze, randomize);
      s->OutputResponses.Allocate(shape.patterns, shape.outputs);
      s->HiddenResponses.Allocate(shape.patterns, shape.hidden);
    }
    TrainAndCompare(fast, plain, 1);
    RecordNetworkResponses(fast);
    reference::RecordNetworkResponses(plain);
    ExpectSameMatrix(fast.OutputResponses, plain.OutputResponses, "OutputResponses");
    ExpectSameMatrix(fast.HiddenResponses, plain.HiddenResponses, "HiddenResponses");
    EXPECT_TRUE(SameBits(fast.TotalSSE, plain.TotalSSE)) << fast.TotalSSE << " vs " << plain.TotalSSE;
    EXPECT_EQ(fast.Hits, plain.Hits);
    ExpectSameNetwork(fast, plain);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BitIdentity,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kTypes),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Case> &param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name +
                                  (std::get<2>(param.param) ? "_Frozen" : "_Trained") +
                                  (std::get<3>(param.param) ? "_Shuffled" : "_InOrder");
                         });

class BitIdentityAcrossChanges : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!loops_.ok()) GTEST_SKIP() << "this processor has no " << GetParam();
  }
  LoopSetScope loops_{GetParam()};
};

// One state whose shape, connections, unit types and pattern set change between
// epochs, as they do between training runs: nothing the engine keeps from one
// call may leak into the next.
TEST_P(BitIdentityAcrossChanges, ShapesTypesAndPatternSetsChangingBetweenEpochs) {
  const Shape first{"first", 13, 7, 5, 11, true};
  const Types intDev{"IntDev", "IntDev", {}, {}};
  NetworkState fast, plain;
  BuildNetwork(fast, first, intDev, false, true);
  BuildNetwork(plain, first, intDev, false, true);
  TrainAndCompare(fast, plain, 2);

  // A fresh run with more hidden units and no direct connections.
  for (NetworkState *s : {&fast, &plain}) {
    AllocateHiddenLayer(*s, 21);
    s->DirectConnections = false;
    s->InputOutputWeights.Clear();
    ApplyNetworkType(*s);
    InitializeWeights(*s);
    InitializeThresholds(*s);
  }
  TrainAndCompare(fast, plain, 2);

  // The same network continued as value units.
  for (NetworkState *s : {&fast, &plain}) {
    s->NetworkType = std::string(kHybrid2);
    ApplyNetworkType(*s);
  }
  TrainAndCompare(fast, plain, 2);

  // A new pattern set of the same inputs and outputs but other patterns (a
  // generalisation file).
  for (NetworkState *s : {&fast, &plain}) {
    const int hidden = s->NumHidden;
    FillPatterns(*s, 13, 5, 29, 99u);
    s->NumHidden = hidden;
  }
  TrainAndCompare(fast, plain, 2);

  // Fewer hidden units again: scratch space sized for the larger network must
  // not matter.
  for (NetworkState *s : {&fast, &plain}) {
    AllocateHiddenLayer(*s, 3);
    ApplyNetworkType(*s);
    InitializeWeights(*s);
    InitializeThresholds(*s);
  }
  TrainAndCompare(fast, plain, 2);
}

// Values that overflow the logistic's exponential, a zero learning rate and
// patterns at the limits must still match bit for bit.
TEST_P(BitIdentityAcrossChanges, ExtremeInputsAndZeroLearningRate) {
  for (const Shape &shape :
       {Shape{"small", 5, 4, 3, 6, true}, Shape{"fixed", 4, 3, 1, 6, true}, Shape{"large", 20, 9, 3, 6, true}})
    for (double rate : {0.0, 40.0}) {
      SCOPED_TRACE(std::string(shape.name) + ", learning rate " + std::to_string(rate));
      NetworkState fast, plain;
      for (NetworkState *s : {&fast, &plain}) {
        BuildNetwork(*s, shape, Types{"Hybrid2", "Hybrid2", {}, {}}, false, true);
        s->LearningRate = rate;
        s->InputPatterns(2, 1) = -1000.0;
        s->InputPatterns(3, 2) = 1000.0;
        s->InputPatterns(4, 3) = -0.0;
      }
      TrainAndCompare(fast, plain, 3);
    }
}

// An input that is no finite number makes the weights it reaches NaN, and nothing else: slot 0
// and the padding stay +0, as in the plain loops, which never touch them. (Which NaN a sum
// ends with depends on the order of its operands, so NaN matches any NaN here.)
TEST_P(BitIdentityAcrossChanges, InputsThatAreNoFiniteNumber) {
  for (const Shape &shape : {Shape{"large", 20, 9, 3, 6, true}, Shape{"lines", 12, 16, 8, 6, true}})
    for (const double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
      SCOPED_TRACE(std::string(shape.name) + ", input " + std::to_string(bad));
      NetworkState fast, plain;
      for (NetworkState *s : {&fast, &plain}) {
        BuildNetwork(*s, shape, Types{"IntDev", "IntDev", {}, {}}, false, false);
        s->InputPatterns(4, 2) = bad;
      }
      for (int epoch = 1; epoch <= 2; ++epoch) {
        TrainEpochAndMeasure(fast);
        reference::TrainEpoch(plain);
        reference::MeasureNetwork(plain);
      }
      using Pair = std::tuple<const char *, const Matrix *, const Matrix *>;
      for (const auto &[name, a, b] : {Pair{"InputHiddenWeights", &fast.InputHiddenWeights, &plain.InputHiddenWeights},
                                       Pair{"HiddenOutputWeights", &fast.HiddenOutputWeights, &plain.HiddenOutputWeights},
                                       Pair{"InputOutputWeights", &fast.InputOutputWeights, &plain.InputOutputWeights}}) {
        ASSERT_EQ(a->Slots(), b->Slots()) << name;
        int nan = 0;
        for (int r = 0; r <= a->LastRow(); ++r)
          for (std::size_t c = 0; c < a->Slots(); ++c) {
            const double x = a->Row(r)[c], y = b->Row(r)[c];
            nan += std::isnan(y);
            if (!(std::isnan(x) && std::isnan(y))) {
              ASSERT_TRUE(SameBits(x, y)) << name << "(" << r << ", " << c << "): " << x << " vs " << y;
            }
          }
        EXPECT_GT(nan, 0) << name;  // the input did reach it
      }
    }
}

// Weights of -0 keep their sign where a unit does not learn and lose it where 0
// is added, exactly as in the plain loops; units without a type sit between
// units that learn.
TEST_P(BitIdentityAcrossChanges, NegativeZeroWeightsAndUnitsThatDoNotLearn) {
  for (const Shape &shape : {Shape{"small", 13, 7, 5, 11, true}, Shape{"large", 19, 11, 9, 13, true}}) {
    SCOPED_TRACE(shape.name);
    const Types types{"IntDevSomeBlank", "IntDev", {2, 5}, {1, 4}};
    NetworkState fast, plain;
    for (NetworkState *s : {&fast, &plain}) {
      BuildNetwork(*s, shape, types, false, true);
      for (Matrix *m : {&s->InputHiddenWeights, &s->HiddenOutputWeights, &s->InputOutputWeights})
        for (int r = 1; r <= m->LastRow(); ++r)
          for (int c = 1; c <= m->LastCol(); ++c)
            if ((r + c) % 3 == 0) (*m)(r, c) = -0.0;
    }
    TrainAndCompare(fast, plain, 3);
    EXPECT_TRUE(std::signbit(fast.InputHiddenWeights(1, 2)));   // hidden unit 2 does not learn
    EXPECT_TRUE(std::signbit(fast.HiddenOutputWeights(2, 1)));  // output unit 1 does not learn
  }
}

INSTANTIATE_TEST_SUITE_P(LoopSets, BitIdentityAcrossChanges, ::testing::ValuesIn(kLoopSets),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quorvel
