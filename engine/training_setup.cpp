/*
 * Turns a pattern set and settings given as values into a network ready for a fresh run, or into a
 * refusal that names the setting where it can. PrepareFreshStart reads the file into the state and
 * hands over to PrepareLoadedFreshStart, which checks types and ranges, sizes the network and
 * passes the remaining entries as text to ValidateTrainingSetup. RefuseBeyondRange touches no
 * state and is not called by either, so a caller who wants its messages runs it first. Changes to
 * the state are not undone on a refusal.
 */
#include "engine/training_setup.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <filesystem>

#include "engine/number_text.h"
#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel {
namespace {

// The shortest text that reads back as the same double, with a decimal point.
std::string ShortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the end of the text comes from result.ptr.
  return std::string(buffer, result.ptr);
}

// The comparison is exact, so "value" is refused where "Value" passes.
bool KnownNetworkType(const std::string& type) {
  return type == kIntDev || type == kValue || type == kHybrid1 || type == kHybrid2;
}

bool KnownSignRule(const std::string& rule) { return rule == kSignBoth || rule == kSignPos || rule == kSignNeg; }

SetupResult Refused(SetupSetting setting, std::string message) { return {false, setting, std::move(message), {}}; }

}  // namespace

// Trailing breaks and blanks go only after "\r" has become "\n", so a text ending in "\r" or in
// "\r" and a blank loses both. Blanks before an inner break stay.
std::string MessageLines(const std::string& title, const std::string& text) {
  std::string lines = title.empty() ? text : title + ": " + text;
  for (char& c : lines)
    if (c == '\r') c = '\n';
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == ' ')) lines.pop_back();
  return lines;
}

SetupResult PrepareFreshStart(NetworkState& state, const std::string& path, const TrainingSettings& settings) {
  state.SkipHiddenCount = false;
  const PatternFileResult read = ReadPatternFile(state, path, path);
  if (!read) return Refused(SetupSetting::None, read.Message);
  // Set only once the read has succeeded; the directory part of the path is dropped.
  state.PatternFileName = std::filesystem::path(path).filename().string();
  SetupResult prepared = PrepareLoadedFreshStart(state, settings);
  if (prepared) prepared.Notice = LeftoverValuesNotice(read.LeftoverValues);
  return prepared;
}

std::optional<SetupResult> RefuseBeyondRange(const TrainingSettings& settings) {
  const NumberSeparators point{".", ","};
  // True for a number too large to read, or one that reads but does not fit a whole number, such
  // as 3000000000. Text that is no number gives false and is left to ValidateTrainingSetup.
  const auto beyond = [&](const std::string& text) {
    const NumberResult n = TextToNumber(text, point);
    return n.Error == NumberError::Overflow || (n.Ok() && !ToWholeNumber(n.Value).Ok());
  };
  const auto refused = [](SetupSetting setting, std::string message) {
    SetupResult result;
    result.Setting = setting;
    result.Message = std::move(message);
    return result;
  };
  // The epoch count is converted to a whole number only under the maximum-epochs rule, so it is
  // checked only then. A negative count that can be read is left to ValidateTrainingSetup, which
  // refuses it before converting.
  if (settings.StopAtMaxEpochs && beyond(settings.Epochs) && TextToNumber(settings.Epochs, point).Value > 0)
    return refused(SetupSetting::Epochs, "Maximum Epochs: Maximum number of training epochs cannot be greater than " +
                                             std::to_string(INT32_MAX) + ".");
  if (settings.Hidden && beyond(*settings.Hidden) && TextToNumber(*settings.Hidden, point).Value > 0)
    return refused(SetupSetting::Hidden, "Hidden Units: Number of hidden units cannot be greater than 32767.");
  // Both signs are handled here because ValidateTrainingSetup converts the interval before it
  // compares it with 1, so a huge negative one would end in the unexpected-error text. An interval
  // of 40000 fits and is refused there instead.
  if (beyond(settings.PrintInterval)) {
    if (TextToNumber(settings.PrintInterval, point).Value > 0)
      return refused(SetupSetting::PrintInterval,
                     "Printout Interval: Number of epochs between printouts cannot be greater than 32767.");
    return refused(SetupSetting::PrintInterval,
                   "Printout Interval: Number of epochs between printouts must be greater than zero.");
  }
  return std::nullopt;
}

SetupResult PrepareLoadedFreshStart(NetworkState& state, const TrainingSettings& settings) {
  // Settings that only a caller outside the pages can get wrong: the pages offer no other type
  // or sign rule, and their range boxes hold numbers.
  if (!KnownNetworkType(settings.NetworkType))
    return Refused(SetupSetting::NetworkType,
                   "'" + settings.NetworkType + "' is not one of Value, IntDev, Hybrid1, Hybrid2");
  if (!KnownSignRule(settings.WeightSign))
    return Refused(SetupSetting::WeightRange, "sign rule '" + settings.WeightSign + "' is not one of Both, Pos, Neg");
  if (!KnownSignRule(settings.ThresholdSign))
    return Refused(SetupSetting::ThresholdRange,
                   "sign rule '" + settings.ThresholdSign + "' is not one of Both, Pos, Neg");
  // Needed before the comparison of maximum and minimum further down, since a NaN compares false
  // with everything and would pass it.
  if (!std::isfinite(settings.WeightMax) || !std::isfinite(settings.WeightMin))
    return Refused(SetupSetting::WeightRange, "the start range must be finite numbers");
  if (!std::isfinite(settings.ThresholdMax) || !std::isfinite(settings.ThresholdMin))
    return Refused(SetupSetting::ThresholdRange, "the start range must be finite numbers");

  // The load-file page's next-page step and the setup page's load. Only the network that will
  // train is built: a hidden-unit count in the settings takes the place of the file's (which may
  // be far larger) before the layers are sized; one the check below refuses is left to it.
  state.FreshStart = true;
  // Read with the same separators as the final check, so both see the same count. Without the
  // setting, NumHidden stays as the pattern set gave it.
  if (settings.Hidden) {
    const NumberResult hidden = TextToNumber(*settings.Hidden, NumberSeparators{".", ","});
    const WholeNumberResult whole = hidden.Ok() && hidden.Value >= 0 ? ToWholeNumber(hidden.Value) : WholeNumberResult{};
    if (whole.Ok() && whole.Value <= kMaxCount) state.NumHidden = whole.Value;
  }
  // NumHidden must be final by now. A std::bad_alloc from here reaches the caller, while one from
  // the allocations in ValidateTrainingSetup comes back as a message.
  AllocateNetwork(state);
  state.NetworkType = settings.NetworkType;
  state.RandomizeOrder = settings.RandomizeOrder;
  state.FreezeThresholds = settings.FreezeThresholds;

  // The start-range dialogs refuse a maximum below the minimum.
  if (settings.WeightMax < settings.WeightMin)
    return Refused(SetupSetting::WeightRange, "Maximum cannot be greater than Minimum!");
  // Equal bounds pass, as the default threshold range of 0 to 0 needs.
  if (settings.ThresholdMax < settings.ThresholdMin)
    return Refused(SetupSetting::ThresholdRange, "Maximum start cannot be greater than Minimum start!");
  state.WeightStartMin = settings.WeightMin;
  state.WeightStartMax = settings.WeightMax;
  state.WeightStartSign = settings.WeightSign;
  state.ThresholdStartMin = settings.ThresholdMin;
  state.ThresholdStartMax = settings.ThresholdMax;
  state.ThresholdStartSign = settings.ThresholdSign;

  TrainingEntries entries;
  entries.SweepsBox = settings.Epochs;
  // The entries are in the "." form, whatever the user's locale.
  entries.LRateBox = settings.Rate ? *settings.Rate : ShortestText(DefaultLearningRate(settings.NetworkType));
  // Without a setting, the count already in the state is written out as text, so the check reads
  // back the number the network was just built with.
  entries.HiddenUnitsBox = settings.Hidden ? *settings.Hidden : IntegerText(state.NumHidden);
  entries.PrintSweepsBox = settings.PrintInterval;
  // An empty text keeps the state's present criterion.
  entries.MinErrorBox = settings.HitCriterion;
  entries.StopAtMaxEpochsTicked = settings.StopAtMaxEpochs;
  entries.StopAtAllHitsTicked = settings.StopAtAllHits;
  entries.ConnectionYes = settings.Direct;
  const ValidationResult valid = ValidateTrainingSetup(state, entries, NumberSeparators{".", ","});
  if (!valid) {
    // The setting whose entry the page would have rewritten.
    SetupSetting setting = SetupSetting::None;
    // A refusal fills at most one of these hints, so the order of the tests does not matter. A
    // negative rate fills LRateBox and gives Rate; a rate that cannot be read, or lack of memory,
    // fills none and gives None.
    if (valid.SweepsBox) setting = SetupSetting::Epochs;
    else if (valid.LRateBox) setting = SetupSetting::Rate;
    else if (valid.HiddenUnitsBox) setting = SetupSetting::Hidden;
    else if (valid.PrintSweepsBox) setting = SetupSetting::PrintInterval;
    else if (valid.TickBothStoppingBoxes) setting = SetupSetting::StoppingRules;
    return Refused(setting, MessageLines(valid.Message.Title, valid.Message.Text));
  }
  return {true, SetupSetting::None, {}, {}};
}

}  // namespace quorvel
