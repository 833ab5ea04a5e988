#include "cli/training_setup.h"

#include <filesystem>

#include "cli/json.h"
#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel::cli {

std::string MessageLines(const std::string& title, const std::string& text) {
  std::string lines = title.empty() ? text : title + ": " + text;
  for (char& c : lines)
    if (c == '\r') c = '\n';
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == ' ')) lines.pop_back();
  return lines;
}

SetupResult PrepareFreshStart(NetworkState& state, const Options& options) {
  SetupResult result;
  const std::string name = std::filesystem::path(options.PatternFile).filename().string();
  state.SkipHiddenCount = false;
  const PatternFileResult read = ReadPatternFile(state, options.PatternFile, options.PatternFile);
  if (!read) {
    result.Message = read.Message;
    return result;
  }
  state.PatternFileName = name;
  result.Notice = LeftoverValuesNotice(read.LeftoverValues);

  // The load-file page's next-page step and the setup page's load.
  state.FreshStart = true;
  AllocateNetwork(state);
  state.NetworkType = options.NetworkType;
  state.RandomizeOrder = options.RandomizeOrder;
  state.FreezeThresholds = options.FreezeThresholds;

  // The start-range dialogs refuse a maximum below the minimum.
  if (options.WeightMax < options.WeightMin) {
    result.Message = "option '--weight-max': Maximum cannot be greater than Minimum!";
    return result;
  }
  if (options.ThresholdMax < options.ThresholdMin) {
    result.Message = "option '--threshold-max': Maximum start cannot be greater than Minimum start!";
    return result;
  }
  state.WeightStartMin = options.WeightMin;
  state.WeightStartMax = options.WeightMax;
  state.WeightStartSign = options.WeightSign;
  state.ThresholdStartMin = options.ThresholdMin;
  state.ThresholdStartMax = options.ThresholdMax;
  state.ThresholdStartSign = options.ThresholdSign;

  TrainingEntries entries;
  entries.SweepsBox = options.Epochs;
  // The entries are in the options' form, whatever the user's locale (a decimal point).
  entries.LRateBox = options.Rate ? *options.Rate : JsonNumber(DefaultLearningRate(options.NetworkType));
  entries.HiddenUnitsBox = options.Hidden ? *options.Hidden : IntegerText(state.NumHidden);
  entries.PrintSweepsBox = options.PrintInterval;
  entries.MinErrorBox = options.HitCriterion;
  entries.StopAtMaxEpochsTicked = options.StopAtMaxEpochs;
  entries.StopAtAllHitsTicked = options.StopAtAllHits;
  entries.ConnectionYes = options.Direct;
  const ValidationResult valid = ValidateTrainingSetup(state, entries, NumberSeparators{".", ","});
  if (!valid) {
    // Name the option whose entry the page would have rewritten.
    std::string option;
    if (valid.SweepsBox) option = "--epochs";
    else if (valid.LRateBox) option = "--rate";
    else if (valid.HiddenUnitsBox) option = "--hidden";
    else if (valid.PrintSweepsBox) option = "--print-interval";
    else if (valid.TickBothStoppingBoxes) option = "--no-max-epochs and --no-all-hits";
    const std::string lines = MessageLines(valid.Message.Title, valid.Message.Text);
    result.Message = option.empty() ? lines : "option '" + option + "': " + lines;
    return result;
  }
  result.Ok = true;
  return result;
}

std::string SettingsText(const NetworkState& s) {
  auto n = [](double v) { return JsonNumber(v); };
  std::string text = s.PatternFileName + " type=" + s.NetworkType + " hidden=" + std::to_string(s.NumHidden) +
                     " direct=" + (s.DirectConnections ? "yes" : "no") +
                     " order=" + (s.RandomizeOrder ? "random" : "fixed") +
                     " thresholds=" + (s.FreezeThresholds ? "frozen" : "trained") + " rate=" + n(s.LearningRate) +
                     " hit=" + n(s.HitCriterion);
  text += " epochs=" + (s.StopAtMaxEpochs ? std::to_string(s.MaxEpochs) : std::string("none"));
  text += std::string(" all-hits=") + (s.StopAtAllHits ? "yes" : "no");
  text += " weights=" + n(s.WeightStartMin) + ".." + n(s.WeightStartMax) + "/" + s.WeightStartSign;
  text += " thresholds=" + n(s.ThresholdStartMin) + ".." + n(s.ThresholdStartMax) + "/" + s.ThresholdStartSign;
  return text;
}

}  // namespace quorvel::cli
