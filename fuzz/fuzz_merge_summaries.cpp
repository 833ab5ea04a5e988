// Feeds arbitrary text to the reader of quorvel-train's JSON summaries (--merge-summaries). An
// accepted input gives outcomes in strictly increasing seed order whose summary can be written
// and read back to the same outcomes; a refused one names the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const quorvel::cli::MergeResult merged = quorvel::cli::MergeSummaries({{"part.json", text}});
  if (!merged.Ok) {
    if (merged.Error.rfind("part.json: ", 0) != 0) std::abort();
    return 0;
  }
  for (std::size_t i = 1; i < merged.Outcomes.size(); ++i)
    if (merged.Outcomes[i - 1].Seed >= merged.Outcomes[i].Seed) std::abort();
  const quorvel::RepeatedRunsSummary summary = quorvel::SummarizeRuns(merged.Outcomes);
  const std::string again = quorvel::cli::SummaryJson(summary, merged.Outcomes, merged.Settings, merged.Interrupted);
  const quorvel::cli::MergeResult back = quorvel::cli::MergeSummaries({{"again.json", again}});
  if (!back.Ok || back.Outcomes.size() != merged.Outcomes.size() || back.Settings != merged.Settings) std::abort();
  for (std::size_t i = 0; i < back.Outcomes.size(); ++i) {
    const auto &a = merged.Outcomes[i], &b = back.Outcomes[i];
    const bool sameSSE = a.FinalSSE == b.FinalSSE || (a.FinalSSE != a.FinalSSE && b.FinalSSE != b.FinalSSE);
    if (a.Seed != b.Seed || a.Epochs != b.Epochs || a.ReachedAllHits != b.ReachedAllHits || !sameSSE) std::abort();
  }
  return 0;
}
