#pragma once
// The command line of quorvel-train: the setup page's and start-range dialogs' settings, seeds,
// repeated runs and output files.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/number_text.h"
#include "engine/results_report.h"

namespace quorvel::cli {

struct Options {
  std::string PatternFile;

  // The setup page's entries, as texts in the "." syntax (the page reads its boxes the same way).
  std::string NetworkType = "IntDev";      // --type
  std::optional<std::string> Hidden;       // --hidden: default the file's count
  bool Direct = false;                     // --direct
  bool RandomizeOrder = true;              // --fixed-order clears it
  bool FreezeThresholds = false;           // --freeze-thresholds
  std::optional<std::string> Rate;         // --rate: default the unit type's rate
  std::string HitCriterion = "0.01";       // --hit-criterion
  std::string Epochs = "1000";             // --epochs
  bool StopAtMaxEpochs = true;             // --no-max-epochs clears it
  bool StopAtAllHits = true;               // --no-all-hits clears it
  std::string PrintInterval = "100";       // --print-interval

  // The start-range dialogs.
  double WeightMax = 0.1, WeightMin = 0.0;
  std::string WeightSign = "Both";
  double ThresholdMax = 0.0, ThresholdMin = 0.0;
  std::string ThresholdSign = "Both";

  std::optional<std::uint64_t> Seed;       // --seed
  std::optional<int> Runs;                 // --runs
  int Jobs = 0;                            // --jobs: 0 = processor count
  bool Json = false;
  bool RequireAllHits = false;
  std::optional<std::string> ReportFile;   // --report
  ReportSections Sections{false, true, true, true, true, false, false};  // the save page's ticks
  std::optional<std::string> Date, Time;   // --date, --time
  std::optional<std::string> HistoryFile;  // --history
  std::optional<std::string> TestFile;     // --test: after training, test on these patterns
  bool Progress = true;                    // --no-progress clears it
  std::optional<std::string> SaveNetwork;  // --save-network: the network file written after training
  std::optional<std::string> LoadNetwork;  // --load-network: train on from this network file
  bool EmbedPatterns = false;              // --embed-patterns: the saved network carries its pattern file
  std::vector<std::string> Given;          // the long options given, by name, in order
  std::vector<std::string> MergeFiles;     // --merge-summaries FILE...
  bool Merge = false;

  bool Help = false, Version = false;

  // Whether the long option `name` was given.
  bool WasGiven(std::string_view name) const { return std::find(Given.begin(), Given.end(), name) != Given.end(); }
};

struct ParseResult {
  std::optional<Options> Parsed;  // nullopt: Error says which option and why
  std::string Error;
};

// Reads argv. Numbers are read in the user's locale syntax (`separators`), and with a decimal
// point whatever the locale, so that scripts work everywhere.
ParseResult ParseOptions(int argc, char** argv, const NumberSeparators& separators);

// The --help text and the --version text.
std::string HelpText();
std::string VersionText();

}  // namespace quorvel::cli
