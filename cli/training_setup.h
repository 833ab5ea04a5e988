#pragma once
// A network made ready for a fresh start exactly as the load-file and setup pages make it.

#include <string>

#include "cli/options.h"
#include "engine/network_state.h"

namespace quorvel::cli {

struct SetupResult {
  bool Ok = false;
  std::string Message;  // on failure: what to print on standard error (without the program name)
  std::string Notice;   // on success: a line about the file to print on standard error, or empty
};

// Reads the pattern file, builds the network as the setup page's load does, applies the options
// as the page's controls and start-range dialogs would, and runs ValidateTrainingSetup for a
// fresh start. A refusal gives the page's (or dialog's) message; the state is then unusable.
SetupResult PrepareFreshStart(NetworkState& state, const Options& options);

// A user message as one or more terminal lines: "Title: text", its "\r" line breaks as newlines.
std::string MessageLines(const std::string& title, const std::string& text);

// The settings that decide a run, as one text (summaries of different settings are not merged).
std::string SettingsText(const NetworkState& state);

}  // namespace quorvel::cli
