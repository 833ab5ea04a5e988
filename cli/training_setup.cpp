/*
 * Copies command-line options into the engine's settings and runs the fresh start with them,
 * turning a refusal into a message that names the option concerned. Ranges are checked before the
 * engine is asked to prepare anything. The text that describes a run is built from the network
 * state rather than from the options.
 */
#include "cli/training_setup.h"

#include "cli/json.h"

#include <cstdint>
#include <optional>

#include "engine/number_text.h"

namespace quorvel::cli {

TrainingSettings SettingsOf(const Options& o) {
  TrainingSettings s;
  s.NetworkType = o.NetworkType;
  s.Hidden = o.Hidden;
  s.Direct = o.Direct;
  s.RandomizeOrder = o.RandomizeOrder;
  s.FreezeThresholds = o.FreezeThresholds;
  s.Rate = o.Rate;
  s.HitCriterion = o.HitCriterion;
  s.Epochs = o.Epochs;
  s.StopAtMaxEpochs = o.StopAtMaxEpochs;
  s.StopAtAllHits = o.StopAtAllHits;
  s.PrintInterval = o.PrintInterval;
  s.WeightMax = o.WeightMax;
  s.WeightMin = o.WeightMin;
  s.WeightSign = o.WeightSign;
  s.ThresholdMax = o.ThresholdMax;
  s.ThresholdMin = o.ThresholdMin;
  s.ThresholdSign = o.ThresholdSign;
  return s;
}

SetupResult PrepareFreshStart(NetworkState& state, const Options& options) {
  SetupResult result;
  // A range refusal settles the result here, so the engine's PrepareFreshStart is not called and
  // state stays as it was passed in.
  if (std::optional<SetupResult> refused = RefuseBeyondRange(SettingsOf(options))) result = std::move(*refused);
  else result = quorvel::PrepareFreshStart(state, options.PatternFile, SettingsOf(options));
  if (result) return result;
  // Name the option whose entry the page would have rewritten.
  const char* option = nullptr;
  switch (result.Setting) {
    // With no setting to name, option stays null and the message goes out without a prefix.
    case SetupSetting::None: break;
    case SetupSetting::NetworkType: option = "--type"; break;
    case SetupSetting::Epochs: option = "--epochs"; break;
    case SetupSetting::Rate: option = "--rate"; break;
    case SetupSetting::Hidden: option = "--hidden"; break;
    case SetupSetting::PrintInterval: option = "--print-interval"; break;
    case SetupSetting::StoppingRules: option = "--no-max-epochs and --no-all-hits"; break;
    case SetupSetting::WeightRange: option = "--weight-max"; break;
    case SetupSetting::ThresholdRange: option = "--threshold-max"; break;
  }
  if (option) result.Message = std::string("option '") + option + "': " + result.Message;
  return result;
}

// The print interval does not appear, so runs that differ only in it get the same text.
std::string SettingsText(const NetworkState& s) {
  auto n = [](double v) { return JsonNumber(v); };
  std::string text = s.PatternFileName + " type=" + s.NetworkType + " hidden=" + std::to_string(s.NumHidden) +
                     " direct=" + (s.DirectConnections ? "yes" : "no") +
                     " order=" + (s.RandomizeOrder ? "random" : "fixed") +
                     " thresholds=" + (s.FreezeThresholds ? "frozen" : "trained") + " rate=" + n(s.LearningRate) +
                     " hit=" + n(s.HitCriterion);
  // Without the epoch limit MaxEpochs is left out, so two such runs match whatever number it
  // holds.
  text += " epochs=" + (s.StopAtMaxEpochs ? std::to_string(s.MaxEpochs) : std::string("none"));
  text += std::string(" all-hits=") + (s.StopAtAllHits ? "yes" : "no");
  text += " weights=" + n(s.WeightStartMin) + ".." + n(s.WeightStartMax) + "/" + s.WeightStartSign;
  // The key thresholds occurs twice in the text: earlier with frozen or trained, here with the
  // start range as min..max/sign.
  text += " thresholds=" + n(s.ThresholdStartMin) + ".." + n(s.ThresholdStartMax) + "/" + s.ThresholdStartSign;
  return text;
}

}  // namespace quorvel::cli
