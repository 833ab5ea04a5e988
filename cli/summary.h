#pragma once
// What quorvel-train prints about runs: the summary of a batch as text or JSON, the merge of
// several JSON summaries, a printout as JSON, and the SSE history as CSV.

#include <optional>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "engine/repeated_runs.h"
#include "engine/training_run.h"

namespace quorvel::cli {

// The summary as lines of text; numbers with the user's separators.
std::string SummaryText(const RepeatedRunsSummary& summary, const std::vector<RepeatedRunOutcome>& outcomes,
                        const NumberSeparators& separators);

// The summary as one JSON object on one line, with every run's outcome (so summaries merge
// exactly), the settings text and the SHA-256 of the pattern file the runs trained on (left out
// when not known).
std::string SummaryJson(const RepeatedRunsSummary& summary, const std::vector<RepeatedRunOutcome>& outcomes,
                        const std::string& settings, bool interrupted,
                        const std::optional<std::string>& patternSha256 = std::nullopt);

struct MergeResult {
  bool Ok = false;
  std::string Error;  // names the input and what is wrong
  std::vector<std::string> Notices;  // what the merge could not check, one line each
  std::string Settings;
  // The pattern file's SHA-256 that every summary records; nothing when one records none.
  std::optional<std::string> PatternSha256;
  bool Interrupted = false;
  std::vector<RepeatedRunOutcome> Outcomes;  // in seed order
};

// Reads JSON summaries (`inputs`: name and contents), one or more objects per input. Refuses
// summaries of different settings, of pattern files with different SHA-256 (two problems in one
// file name and counts), and a seed that occurs twice. A summary that records no SHA-256
// (written before summaries recorded it) is merged with a notice.
MergeResult MergeSummaries(const std::vector<std::pair<std::string, std::string>>& inputs);

// A printout as one JSON object: the figures, the five box texts, and whether it is the final display.
std::string PrintoutJson(const Printout& printout, const PrintoutTexts& texts, bool final);


}  // namespace quorvel::cli
