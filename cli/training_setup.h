#pragma once
// quorvel-train's options as the engine's fresh-start settings, and its refusals worded for the
// command line.

#include <string>

#include "cli/options.h"
#include "engine/network_state.h"
#include "engine/training_setup.h"

namespace quorvel::cli {

// The fresh-start settings the options give.
TrainingSettings SettingsOf(const Options& options);

// Reads the pattern file and prepares the fresh start (quorvel::PrepareFreshStart). A refusal's
// Message names the option it is about ("option '--rate': ..."), without the program name; the
// state is then unusable.
SetupResult PrepareFreshStart(NetworkState& state, const Options& options);

// The settings that decide a run, as one text (summaries of different settings are not merged).
std::string SettingsText(const NetworkState& state);

}  // namespace quorvel::cli
