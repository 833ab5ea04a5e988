#pragma once
// A network made ready for a fresh start exactly as the load-file and setup pages make it, from
// settings given as values (the command-line trainer and the Python module), with the pages' and
// start-range dialogs' refusals.

#include <optional>
#include <string>

#include "engine/network_state.h"

namespace quorvel {

// The setup page's entries and the start-range dialogs' values for a fresh start. The entries
// are texts in the "." syntax, as the page reads its boxes.
struct TrainingSettings {
  std::string NetworkType = "IntDev";   // "Value", "IntDev", "Hybrid1" or "Hybrid2"
  std::optional<std::string> Hidden;    // hidden units; none: the pattern set's count
  bool Direct = false;                  // direct input-to-output connections
  bool RandomizeOrder = true;
  bool FreezeThresholds = false;
  std::optional<std::string> Rate;      // learning rate; none: the network type's default
  std::string HitCriterion = "0.01";
  std::string Epochs = "1000";
  bool StopAtMaxEpochs = true;
  bool StopAtAllHits = true;
  std::string PrintInterval = "100";
  double WeightMax = 0.1, WeightMin = 0.0;
  std::string WeightSign = "Both";      // "Both", "Pos" or "Neg"
  double ThresholdMax = 0.0, ThresholdMin = 0.0;
  std::string ThresholdSign = "Both";
};

// The setting a refusal is about, so that a caller can name it in its own terms.
enum class SetupSetting {
  None,            // the pattern file itself, or the network did not fit in memory
  NetworkType,
  Epochs,
  Rate,
  Hidden,
  PrintInterval,
  StoppingRules,   // neither stopping rule chosen
  WeightRange,     // the weights' start range or sign rule
  ThresholdRange,  // the thresholds' start range or sign rule
};

// Outcome of a setup: Ok, or the message of the page or dialog that refuses it (its title and
// text as MessageLines gives them) and the setting it is about.
struct SetupResult {
  bool Ok = false;
  SetupSetting Setting = SetupSetting::None;
  std::string Message;
  // On success: a line about the pattern file for the user (values left after the last target),
  // or empty.
  std::string Notice;
  explicit operator bool() const { return Ok; }
};

// Reads the pattern file at `path` (named by its file name), then PrepareLoadedFreshStart.
// A refusal leaves the state unusable for training.
SetupResult PrepareFreshStart(NetworkState& state, const std::string& path, const TrainingSettings& settings);

// For a pattern set already in `state` (read from a file or given as tables): builds the network
// as the setup page's load does, applies the settings as the page's controls and start-range
// dialogs would, and runs ValidateTrainingSetup for a fresh start. A refusal leaves the state
// unusable for training. Throws std::bad_alloc when the network does not fit in memory.
SetupResult PrepareLoadedFreshStart(NetworkState& state, const TrainingSettings& settings);

// A whole-number setting given as a number beyond what the setup holds (32-bit counts): the
// setup page would end in its unexpected-error box; an outside caller gets a refusal that names
// the limit instead. Nothing when every count fits.
std::optional<SetupResult> RefuseBeyondRange(const TrainingSettings& settings);

// A user message as one or more lines: "Title: text", its "\r" line breaks as newlines, with no
// blank or line break at the end.
std::string MessageLines(const std::string& title, const std::string& text);

}  // namespace quorvel
