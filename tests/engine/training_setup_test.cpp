// The fresh-start setup from settings given as values: what it takes into the state, and which
// setting each refusal names.

#include "engine/training_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/pattern_file.h"

namespace quorvel {
namespace {

// Each test gives a new NetworkState to PrepareFreshStart, or to PrepareLoadedFreshStart once
// patterns are loaded, and then checks the SetupResult or what the state now holds. The accepted
// setups are read back field by field from the state. The refusals are table-driven: one change to
// otherwise default settings must yield a given SetupSetting and message. This path is the
// readable pattern file that the accepted file setup and the refusal table both load.
const std::string kXor = std::string(QUORVEL_EXAMPLES) + "/xor.net";

TEST(TrainingSetup, TakesTheSettingsAndTheFilesCounts) {
  NetworkState state;
  TrainingSettings settings;
  settings.NetworkType = "Value";
  settings.Direct = true;
  settings.RandomizeOrder = false;
  // Epochs is given as text and must arrive in MaxEpochs as the number 250, while the weight
  // bounds are already doubles.
  settings.Epochs = "250";
  settings.WeightMin = -0.5;
  settings.WeightMax = 0.5;
  settings.ThresholdSign = "Neg";
  const SetupResult setup = PrepareFreshStart(state, kXor, settings);
  // Stops here on a refusal, since the state checks below mean something only after an accepted
  // setup.
  ASSERT_TRUE(setup) << setup.Message;
  // Only the last part of the path is kept, without its folder.
  EXPECT_EQ(state.PatternFileName, "xor.net");
  EXPECT_EQ(state.NumHidden, 2);  // the file's count
  EXPECT_EQ(state.NetworkType, "Value");
  EXPECT_EQ(state.LearningRate, 0.01);  // the value units' default
  EXPECT_TRUE(state.DirectConnections);
  EXPECT_TRUE(state.InputOutputWeights.IsAllocated());
  EXPECT_FALSE(state.RandomizeOrder);
  EXPECT_EQ(state.MaxEpochs, 250);
  EXPECT_EQ(state.WeightStartMin, -0.5);
  EXPECT_EQ(state.ThresholdStartSign, "Neg");
  EXPECT_TRUE(state.FreshStart);
}

TEST(TrainingSetup, APatternSetAlreadyLoadedTakesTheHiddenCountGiven) {
  NetworkState state;
  // The header's second number is the hidden count, 2 here, so the 5 set below has to override it.
  ASSERT_TRUE(ReadPatternText(state, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor"));
  TrainingSettings settings;
  settings.Hidden = "5";
  ASSERT_TRUE(PrepareLoadedFreshStart(state, settings));
  EXPECT_EQ(state.NumHidden, 5);
  // The weights must be sized from the count given, not the 2 in the text; the last column index
  // equals the hidden count.
  EXPECT_EQ(state.InputHiddenWeights.LastCol(), 5);
  EXPECT_EQ(state.LearningRate, 0.5);  // the sigmoid units' default
}

TEST(TrainingSetup, AnUnreadableFileIsRefusedWithTheReadersMessage) {
  NetworkState state;
  // The settings stay at their defaults, so the missing file is the only cause for refusal and no
  // setting is named.
  const SetupResult setup = PrepareFreshStart(state, std::string(QUORVEL_EXAMPLES) + "/no-such.net", {});
  EXPECT_FALSE(setup);
  EXPECT_EQ(setup.Setting, SetupSetting::None);
  EXPECT_NE(setup.Message.find("no-such.net"), std::string::npos) << setup.Message;
}

// Change is a plain function pointer, so the lambdas in the table cannot capture anything.
struct RefusalCase {
  const char* Name;
  void (*Change)(TrainingSettings&);
  SetupSetting Setting;
  const char* Message;
};

class TrainingSetupRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The message is compared in full, so rewording a refusal in the engine means updating its row in
// the table.
TEST_P(TrainingSetupRefusal, NamesTheSettingAndSaysWhy) {
  NetworkState state;
  TrainingSettings settings;
  GetParam().Change(settings);
  const SetupResult setup = PrepareFreshStart(state, kXor, settings);
  EXPECT_FALSE(setup);
  EXPECT_EQ(setup.Setting, GetParam().Setting);
  EXPECT_EQ(setup.Message, GetParam().Message);
}

// Comparisons such as less-than are false with NaN, so a test of maximum against minimum alone
// would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two below-minimum rows move one bound only and rely on the other's default: a weight maximum
// of -1 is refused only while the default minimum lies above -1. Each Name becomes part of the
// test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Settings, TrainingSetupRefusal,
    ::testing::Values(
        RefusalCase{"UnknownType", [](TrainingSettings& s) { s.NetworkType = "relu"; }, SetupSetting::NetworkType,
                    "'relu' is not one of Value, IntDev, Hybrid1, Hybrid2"},
        RefusalCase{"UnknownWeightSign", [](TrainingSettings& s) { s.WeightSign = "up"; }, SetupSetting::WeightRange,
                    "sign rule 'up' is not one of Both, Pos, Neg"},
        RefusalCase{"UnknownThresholdSign", [](TrainingSettings& s) { s.ThresholdSign = "both"; },
                    SetupSetting::ThresholdRange, "sign rule 'both' is not one of Both, Pos, Neg"},
        RefusalCase{"WeightRangeNotANumber", [](TrainingSettings& s) { s.WeightMin = kNaN; },
                    SetupSetting::WeightRange, "the start range must be finite numbers"},
        RefusalCase{"ThresholdRangeInfinite",
                    [](TrainingSettings& s) { s.ThresholdMax = std::numeric_limits<double>::infinity(); },
                    SetupSetting::ThresholdRange, "the start range must be finite numbers"},
        RefusalCase{"WeightMaxBelowMin", [](TrainingSettings& s) { s.WeightMax = -1; }, SetupSetting::WeightRange,
                    "Maximum cannot be greater than Minimum!"},
        RefusalCase{"ThresholdMaxBelowMin", [](TrainingSettings& s) { s.ThresholdMin = 1; },
                    SetupSetting::ThresholdRange, "Maximum start cannot be greater than Minimum start!"},
        RefusalCase{"NegativeRate", [](TrainingSettings& s) { s.Rate = "-1"; }, SetupSetting::Rate,
                    "Learning Rate: Learning rate cannot be negative"},
        RefusalCase{"NegativeHidden", [](TrainingSettings& s) { s.Hidden = "-1"; }, SetupSetting::Hidden,
                    "Hidden Units: Number of hidden units cannot be negative."},
        RefusalCase{"NoStoppingRule",
                    [](TrainingSettings& s) { s.StopAtMaxEpochs = s.StopAtAllHits = false; },
                    SetupSetting::StoppingRules,
                    "No stopping method set: At least one box for method of ending training must be checked."}),
    [](const auto& tp) { return std::string(tp.param.Name); });

}  // namespace
}  // namespace quorvel
