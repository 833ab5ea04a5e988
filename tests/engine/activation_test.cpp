// Unit activation, the forward pass, the pattern SSE and hit counting, checked against values
// worked out by hand in the order the activation rules give.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/activation.h"
#include "engine/network_state.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::BuildNetwork;
using testing::Snapshot;

// Worked out here instead of taken from the engine, so the check of kPi against it is an
// independent one. The expected values below use it and are mostly compared exactly, so it must
// match the engine's constant to the last bit.
const double kHandPi = 4.0 * std::atan(1.0);

// The two activations as defined: sigmoid 1 / (1 + e^-(n + theta)), value e^(-pi (n - theta)^2)
// with the product formed left to right as -pi * x * x.
double HandActivity(const std::string& type, double n, double theta) {
  // Any type other than IntDev falls through to the Gaussian, so callers may pass only "IntDev" or
  // "Value"; a blank or unknown type would not give the "activity unchanged" result that the
  // engine gives.
  if (type == "IntDev") return 1.0 / (1.0 + std::exp(-(n + theta)));
  const double x = n - theta;
  // Grouping this as pi * (x * x) could round differently in the last bit, and the forward pass
  // tests compare with EXPECT_EQ.
  return std::exp(-kHandPi * x * x);
}

TEST(Activation, LogisticAndGaussianKnownValues) {
  EXPECT_EQ(Logistic(0.0), 0.5);
  EXPECT_EQ(Gaussian(0.0), 1.0);
  EXPECT_NEAR(Gaussian(1.0), 0.0432139182637722, 1e-15);  // e^-pi
  EXPECT_EQ(Gaussian(1.0), Gaussian(-1.0));
  EXPECT_EQ(kPi, kHandPi);
  EXPECT_NEAR(Logistic(2.0), 0.8807970779778823, 1e-15);
  EXPECT_NEAR(Logistic(-2.0) + Logistic(2.0), 1.0, 1e-15);
}

TEST(Activation, LogisticNeverOverflowsForLargeNegativeInputs) {
  const double inf = std::numeric_limits<double>::infinity();
  // The list brackets the point where e^-x leaves the range of a double, near x = -709.78: at
  // -709.7 the exponential is still finite, at -709.8 it is not.
  for (double x : {-709.0, -709.7, -709.8, -710.0, -745.0, -1000.0, -1e308, -inf}) {
    const double a = Logistic(x);
    EXPECT_FALSE(std::isnan(a)) << x;
    EXPECT_GE(a, 0.0) << x;
    // The true value at -709 is about 1.2e-308, so the bound accepts either a tiny remainder or a
    // plain 0 for the inputs around the limit.
    EXPECT_LT(a, 1e-300) << x;
  }
  EXPECT_GT(Logistic(-709.0), 0.0);  // still representable there
  EXPECT_EQ(Logistic(-1000.0), 0.0);
  // From 40 up, e^-x is at most about 4e-18, too small to change 1 when added to it, so the result
  // is exactly 1 and not merely close.
  for (double x : {40.0, 710.0, 1e308, inf}) EXPECT_EQ(Logistic(x), 1.0) << x;
  // The square, 1e400, is beyond a double; the result must still come out as 0.
  EXPECT_EQ(Gaussian(1e200), 0.0);
}

// One unit's type and inputs with the activity they should give. An Expected of 0.123 means "left
// unchanged", because the test puts that value in the unit beforehand.
struct ActivityCase {
  const char* Name;
  std::string Type;
  double NetInput, Threshold, Expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the same namespace as the struct.
void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.Name; }

class ComputeActivityTest : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ComputeActivityTest, SetsActivityByUnitTypeInEitherLayer) {
  const ActivityCase& c = GetParam();
  for (Layer layer : {Layer::Hidden, Layer::Output}) {
    NetworkState s;
    BuildNetwork(s, 1, 2, 2, {{0}}, {{0, 0}});
    auto& units = layer == Layer::Hidden ? s.HiddenUnits : s.OutputUnits;
    auto& other = layer == Layer::Hidden ? s.OutputUnits : s.HiddenUnits;
    units[2] = {c.Type, c.NetInput, c.Threshold, 0.123, 0, 0};
    // The other layer's unit 2 gets the same type and inputs but a different activity, so an
    // update that went to the wrong layer would replace 0.456 in the typed cases.
    other[2] = {c.Type, c.NetInput, c.Threshold, 0.456, 0, 0};
    ComputeActivity(s, layer, 2);
    EXPECT_NEAR(units[2].Activity, c.Expected, 1e-15);
    EXPECT_EQ(other[2].Activity, 0.456);  // the other layer is left alone
  }
}

// The Gaussian one unit either side of its mean. It must stay below kHandPi, since constants of
// one file are initialised in the order they are declared.
const double kEMinusPi = std::exp(-kHandPi);

INSTANTIATE_TEST_SUITE_P(
    Activities, ComputeActivityTest,
    ::testing::Values(ActivityCase{"SigmoidAtZero", "IntDev", 0, 0, 0.5},
                      ActivityCase{"SigmoidBiasIsAdded", "IntDev", -0.3, 0.3, 0.5},
                      ActivityCase{"SigmoidOfTwo", "IntDev", 1.5, 0.5, 0.8807970779778823},
                      ActivityCase{"ValueAtItsMean", "Value", 0.7, 0.7, 1.0},
                      ActivityCase{"ValueOneAboveMean", "Value", 1.7, 0.7, kEMinusPi},
                      ActivityCase{"ValueOneBelowMean", "Value", -0.3, 0.7, kEMinusPi},
                      ActivityCase{"ValueMeanIsSubtracted", "Value", 0.0, -0.5, std::exp(-kHandPi * 0.25)},
                      ActivityCase{"EmptyTypeKeepsActivity", "", 5, 5, 0.123},
                      ActivityCase{"UnknownTypeKeepsActivity", "intdev", 0, 0, 0.123}),
    [](const auto& tp) { return std::string(tp.param.Name); });

// A 2-2-2 network with every weight and threshold set by hand, and one pattern.
struct HandNetwork {
  double x1 = 1.0, x2 = 0.5;        // inputs of pattern 2
  double t1 = 1.0, t2 = 0.0;        // targets of pattern 2
  // The weights within each matrix all differ, so swapped indices or a transposed matrix would
  // change the net inputs.
  double w11 = 0.5, w12 = -0.25, w21 = 0.75, w22 = 1.0;   // input i to hidden h: w_ih
  double v11 = 1.5, v12 = -0.5, v21 = -1.0, v22 = 0.25;   // hidden h to output o: v_ho
  double d11 = 0.2, d12 = -0.3, d21 = 0.4, d22 = 0.1;     // input i to output o: d_io
  double th1 = 0.1, th2 = -0.2;     // hidden thresholds
  double to1 = 0.3, to2 = -0.1;     // output thresholds

  // Pattern 1 holds other values than pattern 2, so a pass that reads the wrong row cannot match.
  // The network is built before anything is written into its units and matrices, and
  // ApplyNetworkType follows the assignment of NetworkType because it derives the unit types from
  // that name.
  void Load(NetworkState& s, const std::string& networkType, bool direct) const {
    BuildNetwork(s, 2, 2, 2, {{0.25, 0.25}, {x1, x2}}, {{0.5, 0.5}, {t1, t2}}, direct);
    s.NetworkType = networkType;
    ApplyNetworkType(s);
    s.InputHiddenWeights(1, 1) = w11;
    s.InputHiddenWeights(1, 2) = w12;
    s.InputHiddenWeights(2, 1) = w21;
    s.InputHiddenWeights(2, 2) = w22;
    s.HiddenOutputWeights(1, 1) = v11;
    s.HiddenOutputWeights(1, 2) = v12;
    s.HiddenOutputWeights(2, 1) = v21;
    s.HiddenOutputWeights(2, 2) = v22;
    if (direct) {
      s.InputOutputWeights(1, 1) = d11;
      s.InputOutputWeights(1, 2) = d12;
      s.InputOutputWeights(2, 1) = d21;
      s.InputOutputWeights(2, 2) = d22;
    }
    s.HiddenUnits[1].Threshold = th1;
    s.HiddenUnits[2].Threshold = th2;
    s.OutputUnits[1].Threshold = to1;
    s.OutputUnits[2].Threshold = to2;
  }
};

// Output comes before Hidden: Hybrid1 has value outputs over sigmoid hidden units, Hybrid2 the
// reverse.
struct PassCase {
  std::string NetworkType, Output, Hidden;
  bool Direct;
};

class ForwardPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(ForwardPassTest, MatchesTheHandComputedPass) {
  const PassCase& c = GetParam();
  const HandNetwork n;
  NetworkState s;
  n.Load(s, c.NetworkType, c.Direct);
  s.OutputUnits[1].Error = 99;  // whatever training left there is replaced
  ASSERT_TRUE(ComputeForwardPass(s, 2));

  // Net inputs accumulate from 0 in increasing order of the sending unit.
  const double nh1 = 0.0 + n.x1 * n.w11 + n.x2 * n.w21;
  // With these numbers nh1 = 0.5 + 0.375 = 0.875 and nh2 = -0.25 + 0.5 = 0.25.
  const double nh2 = 0.0 + n.x1 * n.w12 + n.x2 * n.w22;
  const double ah1 = HandActivity(c.Hidden, nh1, n.th1);
  const double ah2 = HandActivity(c.Hidden, nh2, n.th2);
  double no1 = 0.0 + ah1 * n.v11 + ah2 * n.v21;
  double no2 = 0.0 + ah1 * n.v12 + ah2 * n.v22;
  if (c.Direct) {  // direct contributions come after all hidden ones
    // Each product is added to the running sum in turn. Summing the direct part separately first
    // could round differently, as floating-point addition is not associative.
    no1 = no1 + n.x1 * n.d11 + n.x2 * n.d21;
    no2 = no2 + n.x1 * n.d12 + n.x2 * n.d22;
  }
  const double ao1 = HandActivity(c.Output, no1, n.to1);
  const double ao2 = HandActivity(c.Output, no2, n.to2);

  // EXPECT_EQ on doubles allows no tolerance, so the hand expressions have to follow the engine's
  // order of operations, not just its mathematics.
  EXPECT_EQ(s.InputUnits[1].Activity, n.x1);
  EXPECT_EQ(s.InputUnits[2].Activity, n.x2);
  EXPECT_EQ(s.HiddenUnits[1].NetInput, nh1);
  EXPECT_EQ(s.HiddenUnits[2].NetInput, nh2);
  EXPECT_EQ(s.HiddenUnits[1].Activity, ah1);
  EXPECT_EQ(s.HiddenUnits[2].Activity, ah2);
  EXPECT_EQ(s.OutputUnits[1].NetInput, no1);
  EXPECT_EQ(s.OutputUnits[2].NetInput, no2);
  EXPECT_EQ(s.OutputUnits[1].Activity, ao1);
  EXPECT_EQ(s.OutputUnits[2].Activity, ao2);
  EXPECT_EQ(s.OutputUnits[1].Target, n.t1);
  EXPECT_EQ(s.OutputUnits[2].Target, n.t2);
  // The error is target minus activity; reversing the sign would leave the SSE unchanged, so it is
  // checked here on its own.
  EXPECT_EQ(s.OutputUnits[1].Error, n.t1 - ao1);
  EXPECT_EQ(s.OutputUnits[2].Error, n.t2 - ao2);
  // Thresholds are applied inside the activation only.
  EXPECT_EQ(s.HiddenUnits[1].Threshold, n.th1);
  EXPECT_EQ(s.OutputUnits[2].Threshold, n.to2);

  const double e1 = n.t1 - ao1, e2 = n.t2 - ao2;
  // PatternSSE works from the errors the pass has just stored, adding the squares from unit 1
  // upwards.
  EXPECT_EQ(PatternSSE(s), 0.0 + e1 * e1 + e2 * e2);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ForwardPassTest,
    ::testing::Values(PassCase{"IntDev", "IntDev", "IntDev", false}, PassCase{"Value", "Value", "Value", false},
                      PassCase{"Hybrid1", "Value", "IntDev", false}, PassCase{"Hybrid2", "IntDev", "Value", false},
                      PassCase{"IntDev", "IntDev", "IntDev", true}, PassCase{"Value", "Value", "Value", true},
                      PassCase{"Hybrid1", "Value", "IntDev", true}, PassCase{"Hybrid2", "IntDev", "Value", true}),
    [](const auto& tp) { return tp.param.NetworkType + (tp.param.Direct ? "Direct" : ""); });

TEST(ForwardPass, WithoutDirectConnectionsTheDirectWeightsAreNeverRead) {
  const HandNetwork n;
  NetworkState s;
  n.Load(s, "IntDev", false);
  AllocateDirectConnections(s);
  // NaN survives any multiplication or addition, even with a zero, so a single read of these
  // weights would show in the outputs. The matrix is allocated here to show that its mere presence
  // does not bring it into the pass.
  testing::Fill(s.InputOutputWeights, std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(ComputeForwardPass(s, 2));
  EXPECT_FALSE(std::isnan(s.OutputUnits[1].Activity));
  EXPECT_FALSE(std::isnan(s.OutputUnits[2].NetInput));
}

TEST(ForwardPass, WithoutHiddenUnitsOutputsDependOnlyOnTheirThresholds) {
  NetworkState s;
  BuildNetwork(s, 2, 0, 1, {{0, 0}, {1, 1}, {5, -3}}, {{0}, {1}, {0}});
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  s.OutputUnits[1].Threshold = 0.4;
  // With nothing feeding the output its net input is an empty sum, so all three patterns give the
  // same activity, about 0.599.
  const double expected = 1.0 / (1.0 + std::exp(-(0.0 + 0.4)));
  for (int p = 1; p <= 3; ++p) {
    ASSERT_TRUE(ComputeForwardPass(s, p));
    EXPECT_EQ(s.OutputUnits[1].NetInput, 0.0) << p;
    EXPECT_EQ(s.OutputUnits[1].Activity, expected) << p;
  }
}

TEST(ForwardPass, WithoutHiddenUnitsDirectConnectionsDriveTheOutputs) {
  NetworkState s;
  BuildNetwork(s, 2, 0, 1, {{0.5, 2}}, {{1}}, true);
  s.NetworkType = "Value";
  ApplyNetworkType(s);
  s.InputOutputWeights(1, 1) = 0.6;
  s.InputOutputWeights(2, 1) = -0.1;
  s.OutputUnits[1].Threshold = 0.05;
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  const double net = 0.0 + 0.5 * 0.6 + 2 * -0.1;  // 0.1 up to rounding
  EXPECT_EQ(s.OutputUnits[1].NetInput, net);
  // About 0.05 from the mean, which gives an activity near 0.992.
  const double x = net - 0.05;
  EXPECT_EQ(s.OutputUnits[1].Activity, std::exp(-kHandPi * x * x));
}

TEST(ForwardPass, UntypedUnitsKeepTheirActivity) {
  NetworkState s;
  BuildNetwork(s, 1, 1, 1, {{1}}, {{1}});
  s.InputHiddenWeights(1, 1) = 3;
  s.HiddenOutputWeights(1, 1) = 2;
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  // Neither layer has a type: activities stay at 0, so the output's net input is 0 too.
  EXPECT_EQ(s.HiddenUnits[1].NetInput, 3.0);
  EXPECT_EQ(s.HiddenUnits[1].Activity, 0.0);
  EXPECT_EQ(s.OutputUnits[1].NetInput, 0.0);
  // Target 1 less the untouched activity 0: the error is stored even for a unit without a type.
  EXPECT_EQ(s.OutputUnits[1].Error, 1.0);
}

TEST(ForwardPass, RefusesPatternNumbersOutsideTheSetAndChangesNothing) {
  const HandNetwork n;
  NetworkState s;
  n.Load(s, "Hybrid1", true);
  // A valid pass first fills the unit records, so a refused call that cleared or overwrote them
  // would change the snapshot. The set has two patterns, which makes 3 the first number past its
  // end.
  ASSERT_TRUE(ComputeForwardPass(s, 1));
  const std::string before = Snapshot(s);
  for (int p : {0, -1, 3, 4, 32767, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(ComputeForwardPass(s, p)) << p;
    EXPECT_EQ(Snapshot(s), before) << p;
  }
  // A fresh state has no patterns, so even number 1 is refused.
  NetworkState empty;
  EXPECT_FALSE(ComputeForwardPass(empty, 1));
}

struct HitCase {
  const char* Name;
  std::vector<double> Errors;
  double Criterion;
  int Hits;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.Name; }

class HitsTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitsTest, CountsSquaredErrorsStrictlyBelowTheCriterion) {
  const HitCase& c = GetParam();
  NetworkState s;
  const int n = static_cast<int>(c.Errors.size());
  // No inputs and no hidden units: the errors are written straight into the output units, and no
  // forward pass is run.
  BuildNetwork(s, 0, 0, n, {{}}, {std::vector<double>(c.Errors.size())});
  s.HitCriterion = c.Criterion;
  double sse = 0.0;
  for (int o = 1; o <= n; ++o) {
    // Units count from 1, the case's vector from 0.
    s.OutputUnits[o].Error = c.Errors[o - 1];
    sse = sse + c.Errors[o - 1] * c.Errors[o - 1];
  }
  // Its square, 1e6, would be plain to see in the SSE if the loop started at 0.
  s.OutputUnits[0].Error = 1000;  // slot 0 is not an output unit
  EXPECT_EQ(CountHits(s), c.Hits);
  EXPECT_EQ(PatternSSE(s), sse);
}

// In EqualIsNotAHit, 0.5 squared equals the criterion 0.25 and misses, while 0.25 squared is
// 0.0625 and hits. With a criterion of 0 even a perfect output misses, since 0 < 0 is false.
INSTANTIATE_TEST_SUITE_P(
    Criteria, HitsTest,
    ::testing::Values(HitCase{"ZeroCriterionNeverHits", {0.0, 0.0, -0.0}, 0.0, 0},
                      HitCase{"EqualIsNotAHit", {0.5, -0.5, 0.25}, 0.25, 1},
                      HitCase{"WithinOneTenth", {0.0999, -0.0999, 0.1, -0.1, 0.2}, 0.01, 2},
                      HitCase{"AllHit", {0.01, -0.02, 0.03}, 0.01, 3},
                      HitCase{"NoOutputs", {}, 0.5, 0}),
    [](const auto& tp) { return std::string(tp.param.Name); });

TEST(Hits, AnActivityWithinOneTenthOfItsTargetIsAHit) {
  NetworkState s;
  // Without hidden units an IntDev output's activity is Logistic(threshold).
  BuildNetwork(s, 0, 0, 3, {{}}, {{0.55, 0.70, 0.45}});
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  // The criterion applies to the squared error, so 0.01 stands for a distance of one tenth.
  s.HitCriterion = 0.01;
  ASSERT_TRUE(ComputeForwardPass(s, 1));  // every activity 0.5
  EXPECT_EQ(CountHits(s), 2);             // 0.55 and 0.45 are 0.05 away, 0.70 is 0.2 away
}

TEST(MeasureNetwork, SumsSSEAndHitsOverEveryPatternInFileOrder) {
  NetworkState s;
  BuildNetwork(s, 1, 0, 1, {{0}, {1}, {2}}, {{0.5}, {1.0}, {0.45}});
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  s.HitCriterion = 0.01;
  const Measurement m = MeasureNetwork(s);
  // Every pattern's activity is Logistic(0) = 0.5.
  const double e1 = 0.5 - 0.5, e2 = 1.0 - 0.5, e3 = 0.45 - 0.5;
  // The parentheses keep each pattern's SSE as its own subtotal before it joins the total, which
  // fixes the rounding. The errors are 0, 0.5 and about -0.05, so the total is about 0.2525 and
  // the first and third patterns hit.
  EXPECT_EQ(m.TotalSSE, 0.0 + (0.0 + e1 * e1) + (0.0 + e2 * e2) + (0.0 + e3 * e3));
  EXPECT_EQ(m.Hits, 2);
  // The unit records hold the last pattern's pass.
  EXPECT_EQ(s.OutputUnits[1].Target, 0.45);
  // With neither hidden units nor direct connections the input cannot affect the output; its value
  // only tells which pattern ran last.
  EXPECT_EQ(s.InputUnits[1].Activity, 2.0);
}

}  // namespace
}  // namespace quorvel
