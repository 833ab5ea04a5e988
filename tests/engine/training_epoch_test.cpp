// The learning rule and the epoch: one training step worked out by hand for every unit-type
// combination, the special cases of the rule, and the pattern order with its shuffle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "engine/activation.h"
#include "engine/network_state.h"
#include "engine/start_values.h"
#include "engine/training_epoch.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::BuildNetwork;
using testing::kLargestBelowOne;

// Enters every value-unit slope below, and the results are compared exactly, so its last bit
// matters.
const double kHandPi = 4.0 * std::atan(1.0);

// A 2-2-2 network with hand-set weights and thresholds; pattern 1 has targets 1 and 0 so that
// a value output shows both forms of its error term.
void LoadHandNetwork(NetworkState& s, const std::string& networkType, bool direct) {
  BuildNetwork(s, 2, 2, 2, {{1.0, 0.5}, {0.25, -1.0}}, {{1.0, 0.0}, {0.0, 1.0}}, direct);
  s.NetworkType = networkType;
  ApplyNetworkType(s);
  // Row and column 0 are fillers that let the indices match the network's tables, whose units
  // count from 1.
  const double ih[3][3] = {{0, 0, 0}, {0, 0.5, -0.25}, {0, 0.75, 1.0}};
  const double ho[3][3] = {{0, 0, 0}, {0, 1.5, -0.5}, {0, -1.0, 0.25}};
  const double io[3][3] = {{0, 0, 0}, {0, 0.2, -0.3}, {0, 0.4, 0.1}};
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) {
      s.InputHiddenWeights(r, c) = ih[r][c];
      s.HiddenOutputWeights(r, c) = ho[r][c];
      if (direct) s.InputOutputWeights(r, c) = io[r][c];
    }
  // The thresholds are nonzero and all different, so a wrong sign or a swapped unit changes the
  // result.
  s.HiddenUnits[1].Threshold = 0.1;
  s.HiddenUnits[2].Threshold = -0.2;
  s.OutputUnits[1].Threshold = 0.3;
  s.OutputUnits[2].Threshold = -0.1;
  s.LearningRate = 0.35;
}

// Output and Hidden name the unit types that NetworkType should give the two layers, and the test
// picks its formulas by them. Hybrid1, for instance, has value outputs above sigmoid hidden units.
struct StepCase {
  std::string NetworkType, Output, Hidden;
  bool Direct, Freeze;
};

// Test names within a suite must be unique, so the two flags become suffixes, as in
// "Hybrid1DirectFrozen".
std::string StepName(const ::testing::TestParamInfo<StepCase>& tp) {
  return tp.param.NetworkType + (tp.param.Direct ? "Direct" : "") + (tp.param.Freeze ? "Frozen" : "");
}

class TrainingStepTest : public ::testing::TestWithParam<StepCase> {};

// Copies the state left by the forward pass, works out the whole step on the copies, then lets
// TrainPattern do the same step on the network and compares. The comparisons are exact, so the
// order of operations in the formulas is part of what is checked.
TEST_P(TrainingStepTest, MatchesTheHandComputedStep) {
  const StepCase& c = GetParam();
  NetworkState s;
  LoadHandNetwork(s, c.NetworkType, c.Direct);
  s.FreezeThresholds = c.Freeze;
  ASSERT_TRUE(ComputeForwardPass(s, 1));

  // The values the forward pass left (checked on their own in the activation tests).
  const double eta = s.LearningRate;
  const double x[3] = {0, s.InputUnits[1].Activity, s.InputUnits[2].Activity};
  double ah[3], nh[3], thh[3], ao[3], no[3], tho[3], t[3], e[3];
  for (int k = 1; k <= 2; ++k) {
    ah[k] = s.HiddenUnits[k].Activity;
    nh[k] = s.HiddenUnits[k].NetInput;
    thh[k] = s.HiddenUnits[k].Threshold;
    ao[k] = s.OutputUnits[k].Activity;
    no[k] = s.OutputUnits[k].NetInput;
    tho[k] = s.OutputUnits[k].Threshold;
    t[k] = s.OutputUnits[k].Target;
    // After the forward pass Error holds target minus activity; training replaces it with what the
    // unit passes back.
    e[k] = s.OutputUnits[k].Error;
  }
  double v[3][3], w[3][3], d[3][3];
  for (int r = 1; r <= 2; ++r)
    for (int k = 1; k <= 2; ++k) {
      v[r][k] = s.HiddenOutputWeights(r, k);
      w[r][k] = s.InputHiddenWeights(r, k);
      // Without direct connections the zeros only keep the arithmetic below uniform; the results
      // in d are then not compared.
      d[r][k] = c.Direct ? s.InputOutputWeights(r, k) : 0.0;
    }

  // Step 1: output units, products formed left to right.
  double passed[3];  // what each output passes back
  for (int o = 1; o <= 2; ++o) {
    if (c.Output == "Value") {
      // Slope of the bell curve exp(-pi x^2) at the distance x = net input - mean, which is -2 pi
      // x times the activity.
      const double g = (no[o] - tho[o]) * (-2 * kHandPi) * ao[o];
      // The second term pulls the net input towards the mean and counts only for a nonzero target.
      // In pattern 1 it acts on output 1 (target 1) and vanishes for output 2 (target 0).
      const double delta = g * e[o] - (no[o] - tho[o]) * t[o];
      // Evaluated as ((eta x delta) x ah). Grouping the factors differently could change the last
      // bit and fail the exact comparison.
      v[1][o] = v[1][o] + eta * delta * ah[1];
      v[2][o] = v[2][o] + eta * delta * ah[2];
      d[1][o] = d[1][o] + eta * delta * x[1];
      d[2][o] = d[2][o] + eta * delta * x[2];
      // The mean is subtracted from the net input, so it moves in the opposite direction to the
      // weights, hence the minus sign.
      if (!c.Freeze) tho[o] = tho[o] - eta * delta;
      passed[o] = delta;
    } else {
      const double g = (1 - ao[o]) * ao[o];
      v[1][o] = v[1][o] + eta * g * e[o] * ah[1];
      v[2][o] = v[2][o] + eta * g * e[o] * ah[2];
      d[1][o] = d[1][o] + eta * g * e[o] * x[1];
      d[2][o] = d[2][o] + eta * g * e[o] * x[2];
      // A sigmoid threshold learns like a weight from a unit whose activity is always 1, so it has
      // the plus sign and no activity factor.
      if (!c.Freeze) tho[o] = tho[o] + eta * g * e[o];
      // The slope g scales the output unit's own changes but is left out of what goes back to the
      // hidden layer. A value output, in contrast, passes back delta with its slope already
      // included.
      passed[o] = e[o];  // plain t - a
    }
  }
  // Steps 2 and 3: hidden errors from the hidden-to-output weights as just changed.
  const double E[3] = {0, 0.0 + v[1][1] * passed[1] + v[1][2] * passed[2],
                       0.0 + v[2][1] * passed[1] + v[2][2] * passed[2]};
  // Step 4: hidden units.
  for (int h = 1; h <= 2; ++h) {
    if (c.Hidden == "Value") {
      const double g = (nh[h] - thh[h]) * (-2 * kHandPi) * ah[h];
      // Hidden units have no target, so the extra term of the value outputs has no counterpart
      // here.
      const double delta = g * E[h];
      w[1][h] = w[1][h] + eta * delta * x[1];
      w[2][h] = w[2][h] + eta * delta * x[2];
      if (!c.Freeze) thh[h] = thh[h] - eta * delta;
    } else {
      const double g = (1 - ah[h]) * ah[h];
      w[1][h] = w[1][h] + eta * g * E[h] * x[1];
      w[2][h] = w[2][h] + eta * g * E[h] * x[2];
      if (!c.Freeze) thh[h] = thh[h] + eta * g * E[h];
    }
  }

  // Has to come after all the copying and arithmetic above, because it overwrites the weights,
  // thresholds and errors that the expected values are built from.
  TrainPattern(s);

  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(s.OutputUnits[k].Error, passed[k]) << "output " << k;
    EXPECT_EQ(s.OutputUnits[k].Threshold, tho[k]) << "output " << k;
    EXPECT_EQ(s.HiddenUnits[k].Error, E[k]) << "hidden " << k;
    EXPECT_EQ(s.HiddenUnits[k].Threshold, thh[k]) << "hidden " << k;
  }
  for (int r = 1; r <= 2; ++r)
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(s.HiddenOutputWeights(r, k), v[r][k]) << "HiddenOutputWeights " << r << ',' << k;
      EXPECT_EQ(s.InputHiddenWeights(r, k), w[r][k]) << "InputHiddenWeights " << r << ',' << k;
      if (c.Direct) {
        EXPECT_EQ(s.InputOutputWeights(r, k), d[r][k]) << "InputOutputWeights " << r << ',' << k;
      }
    }
  // The step does change things (so the comparisons above are not trivially met).
  EXPECT_NE(s.HiddenOutputWeights(1, 1), 1.5);
  EXPECT_NE(s.InputHiddenWeights(1, 1), 0.5);
}

// The two frozen cases are the hybrids, which together put each learning formula into each layer
// once, so the freeze is checked in all four places.
INSTANTIATE_TEST_SUITE_P(
    Types, TrainingStepTest,
    ::testing::Values(StepCase{"IntDev", "IntDev", "IntDev", false, false},
                      StepCase{"Value", "Value", "Value", false, false},
                      StepCase{"Hybrid1", "Value", "IntDev", false, false},
                      StepCase{"Hybrid2", "IntDev", "Value", false, false},
                      StepCase{"IntDev", "IntDev", "IntDev", true, false},
                      StepCase{"Value", "Value", "Value", true, false},
                      StepCase{"Hybrid1", "Value", "IntDev", true, true},
                      StepCase{"Hybrid2", "IntDev", "Value", true, true}),
    StepName);

// One value output fed by one sigmoid hidden unit, target t, after a forward pass.
struct ValueOutputFixture : ::testing::Test {
  // A failed assertion in here ends only Load, not the test that called it. The values are copied
  // before training because TrainOutputUnit moves the threshold that the slope is computed from.
  void Load(double target) {
    BuildNetwork(s, 1, 1, 1, {{1.0}}, {{target}});
    s.NetworkType = "Hybrid1";
    ApplyNetworkType(s);
    s.InputHiddenWeights(1, 1) = 0.8;
    s.HiddenOutputWeights(1, 1) = 0.9;
    s.OutputUnits[1].Threshold = 0.2;
    s.LearningRate = 0.1;
    ASSERT_TRUE(ComputeForwardPass(s, 1));
    n = s.OutputUnits[1].NetInput;
    theta = s.OutputUnits[1].Threshold;
    a = s.OutputUnits[1].Activity;
    g = (n - theta) * (-2 * kHandPi) * a;
  }
  NetworkState s;
  double n = 0, theta = 0, a = 0, g = 0;
};

TEST_F(ValueOutputFixture, TargetZeroGivesPlainSlopeTimesError) {
  Load(0.0);
  TrainOutputUnit(s, 1);
  // With target 0 the distance term is multiplied by zero, leaving the slope times (0 - a).
  EXPECT_EQ(s.OutputUnits[1].Error, g * (0.0 - a));
}

TEST_F(ValueOutputFixture, TargetOneAddsMinusDistanceFromTheMean) {
  Load(1.0);
  TrainOutputUnit(s, 1);
  const double delta = g * (1.0 - a) - (n - theta);
  EXPECT_EQ(s.OutputUnits[1].Error, delta);
  // Makes sure the distance term is not zero here; otherwise the test could not tell the two forms
  // apart.
  EXPECT_NE(delta, g * (1.0 - a));
  // The mean moves against the error term.
  EXPECT_EQ(s.OutputUnits[1].Threshold, theta - 0.1 * delta);
}

// At zero distance from the mean both the slope and the distance term are zero, so delta is 0 for
// either target. With target 0 the activity of 1 is as wrong as it can be, and still nothing is
// learned. The hidden error is a weight times that delta, so the input-to-hidden weights stay put
// as well.
TEST(TrainingStep, ValueOutputAtItsMeanChangesNothingConnectedToIt) {
  for (double target : {0.0, 1.0}) {
    NetworkState s;
    BuildNetwork(s, 2, 1, 1, {{1.0, 0.5}}, {{target}}, true);
    s.NetworkType = "Hybrid1";
    ApplyNetworkType(s);
    s.InputHiddenWeights(1, 1) = 0.3;
    s.InputHiddenWeights(2, 1) = -0.6;
    s.HiddenOutputWeights(1, 1) = 0.0;  // net input 0 equals the mean 0
    s.LearningRate = 0.5;
    ASSERT_TRUE(ComputeForwardPass(s, 1));
    ASSERT_EQ(s.OutputUnits[1].NetInput, s.OutputUnits[1].Threshold);
    ASSERT_EQ(s.OutputUnits[1].Activity, 1.0);
    TrainPattern(s);
    EXPECT_EQ(s.OutputUnits[1].Error, 0.0) << target;
    EXPECT_EQ(s.OutputUnits[1].Threshold, 0.0) << target;
    EXPECT_EQ(s.HiddenOutputWeights(1, 1), 0.0) << target;
    EXPECT_EQ(s.InputOutputWeights(1, 1), 0.0) << target;
    EXPECT_EQ(s.InputHiddenWeights(1, 1), 0.3) << target;
    EXPECT_EQ(s.InputHiddenWeights(2, 1), -0.6) << target;
    EXPECT_EQ(s.HiddenUnits[1].Threshold, 0.0) << target;
  }
}

TEST(TrainingStep, SigmoidOutputsPassBackTheirPlainErrorThroughTheChangedWeights) {
  NetworkState s;
  BuildNetwork(s, 1, 1, 2, {{1.0}}, {{1.0, 0.0}});
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  s.InputHiddenWeights(1, 1) = 1.0;
  s.HiddenOutputWeights(1, 1) = 2.0;
  s.HiddenOutputWeights(1, 2) = -1.0;
  s.LearningRate = 1.0;
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  const double ah = s.HiddenUnits[1].Activity;
  const double a1 = s.OutputUnits[1].Activity, a2 = s.OutputUnits[2].Activity;
  const double e1 = 1.0 - a1, e2 = 0.0 - a2;
  // The new weight takes the slope (1 - a1) a1 into account, while the hidden error below is v1 x
  // e1 + v2 x e2, with changed weights and errors free of the slope.
  const double v1 = 2.0 + 1.0 * ((1 - a1) * a1) * e1 * ah;
  const double v2 = -1.0 + 1.0 * ((1 - a2) * a2) * e2 * ah;
  TrainPattern(s);
  EXPECT_EQ(s.OutputUnits[1].Error, e1);
  EXPECT_EQ(s.OutputUnits[2].Error, e2);
  EXPECT_EQ(s.HiddenUnits[1].Error, 0.0 + v1 * e1 + v2 * e2);
  // With the weights from before the step the sum would differ.
  EXPECT_NE(s.HiddenUnits[1].Error, 0.0 + 2.0 * e1 + -1.0 * e2);
}

TEST(TrainingStep, HiddenErrorsStartFromZeroEveryStep) {
  NetworkState s;
  LoadHandNetwork(s, "IntDev", false);
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  // Left-over values like these must be cleared before the sum. With weights up to about 1.5 and
  // output errors below 1, a fresh sum stays far under 10, while one added to the old value would
  // remain near 1000.
  s.HiddenUnits[1].Error = 1000;
  s.HiddenUnits[2].Error = -1000;
  TrainPattern(s);
  EXPECT_LT(std::fabs(s.HiddenUnits[1].Error), 10);
  EXPECT_LT(std::fabs(s.HiddenUnits[2].Error), 10);
}

TEST(TrainingStep, UntypedUnitsAreNotTrained) {
  NetworkState s;
  LoadHandNetwork(s, "IntDev", false);
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  SetUnitType(s, Layer::Output, "");
  SetUnitType(s, Layer::Hidden, "");
  // Copied after the types are cleared, so that the comparison sees only what the two training
  // calls do.
  const NetworkState before = s;
  TrainOutputUnit(s, 1);
  TrainHiddenUnit(s, 2);
  EXPECT_EQ(testing::Snapshot(s), testing::Snapshot(before));
}

// Weights and thresholds only, as text: what training may change.
std::string Learnable(const NetworkState& s) {
  // Copying into a new state keeps activities, net inputs, errors and the pattern order out of the
  // text; those change in every epoch even when nothing is learned.
  NetworkState copy;
  copy.InputHiddenWeights = s.InputHiddenWeights;
  copy.HiddenOutputWeights = s.HiddenOutputWeights;
  copy.InputOutputWeights = s.InputOutputWeights;
  for (const UnitRecord& u : s.HiddenUnits) copy.HiddenUnits.push_back({"", 0, u.Threshold, 0, 0, 0});
  for (const UnitRecord& u : s.OutputUnits) copy.OutputUnits.push_back({"", 0, u.Threshold, 0, 0, 0});
  return testing::Snapshot(copy);
}

std::string Thresholds(const NetworkState& s) {
  std::string out;
  for (const UnitRecord& u : s.HiddenUnits) out += std::to_string(u.Threshold) + ' ';
  for (const UnitRecord& u : s.OutputUnits) out += std::to_string(u.Threshold) + ' ';
  return out;
}

class EpochRuleTest : public ::testing::TestWithParam<std::string> {};

// Each change carries the learning rate as a factor, so at 0 every weight and threshold must come
// out exactly as it went in. The shuffle is on to show that reordering patterns does not touch
// them either.
TEST_P(EpochRuleTest, ZeroLearningRateChangesNothing) {
  NetworkState s;
  LoadHandNetwork(s, GetParam(), true);
  s.LearningRate = 0;
  s.RandomizeOrder = true;
  const std::string before = Learnable(s);
  TrainEpoch(s);
  TrainEpoch(s);
  EXPECT_EQ(Learnable(s), before);
}

TEST_P(EpochRuleTest, FrozenThresholdsStayWhileWeightsLearn) {
  NetworkState s;
  LoadHandNetwork(s, GetParam(), true);
  s.FreezeThresholds = true;
  const std::string thresholds = Thresholds(s);
  const std::string before = Learnable(s);
  TrainEpoch(s);
  EXPECT_EQ(Thresholds(s), thresholds);
  // Learnable covers thresholds and weights together. Since the thresholds were just shown to be
  // unchanged, the difference must come from the weights.
  EXPECT_NE(Learnable(s), before);
}

TEST_P(EpochRuleTest, WithoutDirectConnectionsTheirWeightsAreNeitherReadNorChanged) {
  NetworkState s;
  LoadHandNetwork(s, GetParam(), false);
  AllocateDirectConnections(s);
  // NaN spreads through every sum it enters, so a single read of this table would reach the output
  // net input and from there the weight and threshold checked below.
  testing::Fill(s.InputOutputWeights, std::numeric_limits<double>::quiet_NaN());
  TrainEpoch(s);
  for (int i = 0; i <= 2; ++i)
    for (int o = 0; o <= 2; ++o) EXPECT_TRUE(std::isnan(s.InputOutputWeights(i, o)));
  EXPECT_FALSE(std::isnan(s.HiddenOutputWeights(1, 1)));
  EXPECT_FALSE(std::isnan(s.OutputUnits[1].Threshold));
}

INSTANTIATE_TEST_SUITE_P(Types, EpochRuleTest, ::testing::Values("IntDev", "Value", "Hybrid1", "Hybrid2"));

// Leaves out slot 0, which is not a pattern.
std::vector<int> Order(const NetworkState& s) {
  return std::vector<int>(s.PatternOrder.begin() + 1, s.PatternOrder.end());
}

std::vector<int> Identity(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 1);
  return v;
}

// Sets up only what SetPatternOrder works with: the pattern count, a table with one entry more
// than that for slot 0, and the flag. There are no units or weights, so such a state cannot be
// trained.
NetworkState OrderOnly(int numPatterns, bool randomize) {
  NetworkState s;
  s.NumPatterns = numPatterns;
  s.PatternOrder.assign(static_cast<std::size_t>(numPatterns) + 1, 0);
  s.RandomizeOrder = randomize;
  return s;
}

TEST(PatternOrder, FileOrderEveryEpochWithoutRandomizeOrder) {
  NetworkState s = OrderOnly(7, false);
  for (int epoch = 0; epoch < 3; ++epoch) {
    SetPatternOrder(s);
    EXPECT_EQ(Order(s), Identity(7));
    std::swap(s.PatternOrder[1], s.PatternOrder[7]);  // a left-over order is not kept
  }
  EXPECT_EQ(s.PatternOrder[0], 0);
}

// One pattern leaves nothing to exchange, even with the largest draw. With no patterns the table
// is just slot 0 and has to keep that size.
TEST(PatternOrder, OnePatternIsOneEitherWay) {
  for (bool randomize : {false, true}) {
    NetworkState s = OrderOnly(1, randomize);
    s.Random.SetNumberSource([] { return kLargestBelowOne; });
    SetPatternOrder(s);
    EXPECT_EQ(Order(s), std::vector<int>{1});
  }
  NetworkState none = OrderOnly(0, true);
  SetPatternOrder(none);
  EXPECT_EQ(none.PatternOrder.size(), 1u);
}

TEST(PatternOrder, ShuffleIsAPermutationDrawnAfreshEachEpoch) {
  NetworkState s = OrderOnly(10, true);
  std::uint64_t seed = 1;
  s.Random.SetSeedSource([&] { return seed++; });
  int firstIsOne = 0, identities = 0;
  std::vector<int> previous;
  int repeats = 0;
  const int epochs = 4000;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    SetPatternOrder(s);
    std::vector<int> order = Order(s);
    // On the first pass previous is empty, so the first order never counts as a repeat.
    repeats += order == previous;
    previous = order;
    identities += order == Identity(10);
    firstIsOne += order[0] == 1;
    // Sorting comes last because it destroys the order the counts above depend on. Equality with
    // 1..10 then proves that each pattern occurs exactly once.
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order, Identity(10)) << "epoch " << epoch;
  }
  EXPECT_EQ(seed, static_cast<std::uint64_t>(epochs) + 1);  // reseeded once per epoch
  // Ten patterns have 3,628,800 orders, so about 0.001 file orders are expected in 4000 epochs,
  // and as few immediate repeats. More than two would mean the shuffle is skipped or restarts from
  // the same seed.
  EXPECT_LE(identities, 2);
  EXPECT_LE(repeats, 2);
  // Each pattern is first with probability 1/10: 400 expected, standard deviation 19.
  EXPECT_GT(firstIsOne, 300);
  EXPECT_LT(firstIsOne, 500);
}

// With every draw r the shuffle exchanges position k with floor(r (n - k + 1) + k).
struct ExtremeDrawCase {
  const char* Name;
  float Draw;
  int NumPatterns;
};

void PrintTo(const ExtremeDrawCase& c, std::ostream* os) { *os << c.Name; }

class ExtremeDrawTest : public ::testing::TestWithParam<ExtremeDrawCase> {};

TEST_P(ExtremeDrawTest, ShuffleIndexStaysWithinThePatterns) {
  const ExtremeDrawCase& c = GetParam();
  NetworkState s = OrderOnly(c.NumPatterns, true);
  int draws = 0;
  s.Random.SetNumberSource([&] {
    ++draws;
    return c.Draw;
  });
  SetPatternOrder(s);
  // The last position has no later one to exchange with, so n patterns take n - 1 draws.
  EXPECT_EQ(draws, c.NumPatterns - 1);
  const int n = c.NumPatterns;
  std::vector<int> expected;
  if (c.Draw == 0.0f) {
    expected = Identity(n);  // j = k: every exchange is with itself
  } else {
    // j = n for every k: exchanging k with n in turn for k = 1..n-1 moves n to the front and
    // shifts the rest back by one: n, 1, 2, ..., n-1.
    expected.push_back(n);
    // Traced for n = 5: 1 2 3 4 5 becomes 5 2 3 4 1, then 5 1 3 4 2, 5 1 2 4 3 and finally 5 1 2 3
    // 4.
    for (int k = 1; k <= n - 1; ++k) expected.push_back(k);
  }
  EXPECT_EQ(Order(s), expected);
}

// The large count tests rounding. For n = 32767 and k = 16384 the sum 16384 r + 16384 misses 32768
// by less than 0.001; in single precision it would round to 32768, one past the last slot of the
// table.
INSTANTIATE_TEST_SUITE_P(Draws, ExtremeDrawTest,
                         ::testing::Values(ExtremeDrawCase{"ZeroSmall", 0.0f, 5},
                                           ExtremeDrawCase{"LargestSmall", kLargestBelowOne, 5},
                                           ExtremeDrawCase{"LargestTwo", kLargestBelowOne, 2},
                                           ExtremeDrawCase{"LargestMaximum", kLargestBelowOne, 32767},
                                           ExtremeDrawCase{"ZeroMaximum", 0.0f, 32767}),
                         [](const auto& tp) { return std::string(tp.param.Name); });

// Four patterns of a small sigmoid network, for checking which order an epoch trains in.
NetworkState FourPatternNetwork(bool randomize) {
  // The start weights differ between the two hidden units. If both started alike they would
  // receive the same changes and stay copies of each other.
  NetworkState s;
  BuildNetwork(s, 2, 2, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0}, {1}, {1}, {0}});
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = 0.1 * i - 0.07 * h;
  s.HiddenOutputWeights(1, 1) = 0.05;
  s.HiddenOutputWeights(2, 1) = -0.08;
  s.LearningRate = 0.5;
  s.RandomizeOrder = randomize;
  return s;
}

// Reference for TrainEpoch: it follows the given list and neither reads nor sets PatternOrder, so
// its result does not depend on the shuffle.
void TrainInOrder(NetworkState& s, const std::vector<int>& order) {
  for (int p : order) {
    ASSERT_TRUE(ComputeForwardPass(s, p));
    TrainPattern(s);
  }
}

TEST(TrainEpoch, TrainsEachPatternRightAfterPresentingItInPatternOrder) {
  struct Case {
    bool Randomize;
    float Draw;
    std::vector<int> Order;
  };
  for (const Case& c : {Case{false, 0.5f, {1, 2, 3, 4}}, Case{true, 0.0f, {1, 2, 3, 4}},
                        Case{true, kLargestBelowOne, {4, 1, 2, 3}}}) {
    NetworkState epoch = FourPatternNetwork(c.Randomize);
    epoch.Random.SetNumberSource([&] { return c.Draw; });
    NetworkState byHand = FourPatternNetwork(c.Randomize);
    TrainEpoch(epoch);
    TrainInOrder(byHand, c.Order);
    EXPECT_EQ(Order(epoch), c.Order);
    // Equality here also shows that weights change right after each pattern, so the next pattern
    // already meets the new ones. Collecting the changes until the end of the epoch would give
    // other values.
    EXPECT_EQ(Learnable(epoch), Learnable(byHand));
    // The unit records hold the last pattern trained.
    EXPECT_EQ(epoch.InputUnits[1].Activity, byHand.InputUnits[1].Activity);
    EXPECT_EQ(epoch.OutputUnits[1].Error, byHand.OutputUnits[1].Error);
  }
  // And the order matters: training 1..4 differs from 4,1,2,3.
  NetworkState a = FourPatternNetwork(false), b = FourPatternNetwork(false);
  TrainInOrder(a, {1, 2, 3, 4});
  TrainInOrder(b, {4, 1, 2, 3});
  EXPECT_NE(Learnable(a), Learnable(b));
}

// Trains exclusive-or from the default start values (weights -0.1..0.1, thresholds 0) until
// every output is a hit at criterion 0.01; returns the epochs needed, or -1 after maxEpochs.
int EpochsToLearnXor(const std::string& networkType, double learningRate, int maxEpochs, std::uint64_t seed) {
  NetworkState s;
  BuildNetwork(s, 2, 2, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0}, {1}, {1}, {0}});
  s.NetworkType = networkType;
  ApplyNetworkType(s);
  s.LearningRate = learningRate;
  s.RandomizeOrder = true;
  s.HitCriterion = 0.01;
  s.WeightStartMax = 0.1;
  s.WeightStartSign = "Both";
  s.ThresholdStartSign = "Both";
  // Counts up the function's own copy of seed. The start weights take the first value and each
  // shuffled epoch the next, so a run is repeatable while its epochs still differ in order.
  s.Random.SetSeedSource([&seed] { return seed++; });
  InitializeWeights(s);
  InitializeThresholds(s);
  for (int epoch = 1; epoch <= maxEpochs; ++epoch) {
    TrainEpoch(s);
    // Measured after the epoch, when all patterns meet the same weights; during training each
    // pattern meets different ones.
    if (MeasureNetwork(s).Hits == s.NumTargetValues) return epoch;
  }
  return -1;
}

TEST(TrainEpoch, ValueUnitsLearnExclusiveOrFromEveryStart) {
  // Measured: all of 20 starts learn it, within at most 565 epochs.
  for (std::uint64_t seed = 1; seed <= 10; ++seed)
    EXPECT_GT(EpochsToLearnXor("Value", 0.01, 1000, seed * 7919), 0) << "seed " << seed;
}

// At the measured rate about 8 of 10 starts should succeed; requiring 5 leaves room for an unlucky
// set of seeds.
TEST(TrainEpoch, SigmoidUnitsLearnExclusiveOrFromMostStarts) {
  // Measured: 16 of 20 starts learn it within 5000 epochs; the others stay in a local minimum.
  int learned = 0;
  // Runs start 7919 seeds apart, and a run uses at most 5001 of them, one for the start weights
  // and one per epoch, so no two runs share a seed. A failed run returns -1 and adds nothing.
  for (std::uint64_t seed = 1; seed <= 10; ++seed) learned += EpochsToLearnXor("IntDev", 0.5, 5000, seed * 7919) > 0;
  EXPECT_GE(learned, 5);
}

}  // namespace
}  // namespace quorvel
