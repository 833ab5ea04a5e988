/*
 * Writes the results of repeated runs as text or JSON, reads such JSON back to merge several
 * summaries, and writes single printouts as JSON. MergeSummaries depends on the keys that
 * SummaryJson writes, so the two must change together. It takes over the settings, the pattern
 * hash, the interrupted flag and the outcomes, but not the medians and other figures, which cannot
 * be combined from their values alone. No state is kept between calls.
 */
#include "cli/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "cli/json.h"

namespace quorvel::cli {
namespace {

// Puts the separator before every seed but the first, so {3, 7} gives "3, 7" and an empty list
// gives an empty text.
std::string SeedList(const std::vector<std::uint64_t>& seeds) {
  std::string text;
  for (std::size_t i = 0; i < seeds.size(); ++i) text += (i ? ", " : "") + std::to_string(seeds[i]);
  return text;
}

// One element of a summary's "outcomes".
std::optional<RepeatedRunOutcome> ReadOutcome(const JsonValue& o) {
  const JsonValue* seed = o.Find("seed");
  const JsonValue* hits = o.Find("reached_all_hits");
  const JsonValue* epochs = o.Find("epochs");
  const JsonValue* sse = o.Find("final_sse");
  // All four keys are required; other keys in the object are ignored.
  if (!seed || !hits || !epochs || !sse) return std::nullopt;
  RepeatedRunOutcome run;
  // SummaryJson leaves unfinished runs out, so a run that is listed has finished.
  run.Completed = true;
  if (const auto v = seed->AsUnsigned()) run.Seed = *v; else return std::nullopt;
  if (const auto v = hits->AsBool()) run.ReachedAllHits = *v; else return std::nullopt;
  // The bound is the largest std::int32_t. A larger count would not fit Epochs, so it is refused
  // before the cast.
  if (const auto v = epochs->AsUnsigned(); v && *v <= 2147483647u) run.Epochs = static_cast<std::int32_t>(*v);
  else return std::nullopt;
  // A diverged run's SSE is no number, written as null.
  if (sse->Type == JsonValue::Kind::Null) run.FinalSSE = std::numeric_limits<double>::quiet_NaN();
  else if (const auto v = sse->AsDouble()) run.FinalSSE = *v;
  else return std::nullopt;
  return run;
}

}  // namespace

// The seed range is taken from the first and last outcome, so outcomes must be in seed order.
// Lines whose figures would cover no runs are left out.
std::string SummaryText(const RepeatedRunsSummary& s, const std::vector<RepeatedRunOutcome>& outcomes,
                        const NumberSeparators& sep) {
  // Only the measured figures use the user's separators; counts and seeds are written as plain
  // digits.
  auto g = [&](double v) { return GeneralNumberText(v, sep); };
  std::string text;
  text += "Runs: " + std::to_string(s.Runs);
  if (!outcomes.empty())
    text += " (seeds " + std::to_string(outcomes.front().Seed) + " to " + std::to_string(outcomes.back().Seed) + ")";
  if (s.Completed != s.Runs) text += ", " + std::to_string(s.Completed) + " completed before the stop";
  text += "\n";
  // The share is of completed runs, not of those asked for: with 10 runs, 7 completed and 5
  // successful, it reads "5 of 7".
  text += "Reached all hits: " + std::to_string(s.ReachedAllHits) + " of " + std::to_string(s.Completed) + "\n";
  if (s.ReachedAllHits > 0)
    text += "Epochs needed: median " + g(s.EpochsMedian) + ", quartiles " + g(s.EpochsLowerQuartile) + " and " +
            g(s.EpochsUpperQuartile) + ", largest " + std::to_string(s.EpochsLargest) + "\n";
  if (s.Diverged > 0) text += "Diverged (SSE no number): " + std::to_string(s.Diverged) + "\n";
  // True when at least one completed run has a numeric SSE. With 5 completed and 5 diverged there
  // is no median or range to show.
  if (s.Completed > s.Diverged)
    text += "Final total SSE: median " + g(s.SSEMedian) + ", range " + g(s.SSESmallest) + " to " + g(s.SSELargest) +
            "\n";
  if (!s.StuckSeeds.empty()) text += "Did not reach all hits: seeds " + SeedList(s.StuckSeeds) + "\n";
  return text;
}

std::string SummaryJson(const RepeatedRunsSummary& s, const std::vector<RepeatedRunOutcome>& outcomes,
                        const std::string& settings, bool interrupted,
                        const std::optional<std::string>& patternSha256) {
  std::string j = "{\"settings\":" + JsonString(settings);
  // An unknown hash leaves the key out instead of writing null, because MergeSummaries refuses a
  // pattern_sha256 that is not a string.
  if (patternSha256) j += ",\"pattern_sha256\":" + JsonString(*patternSha256);
  j += ",\"runs\":" + std::to_string(s.Runs);
  j += ",\"completed\":" + std::to_string(s.Completed);
  j += ",\"interrupted\":" + std::string(interrupted ? "true" : "false");
  j += ",\"reached_all_hits\":" + std::to_string(s.ReachedAllHits);
  // Figures over no runs (none reached all hits, or every SSE is no number) are null, as the
  // text leaves their line out: a 0 there would read as a result.
  const bool anyHits = s.ReachedAllHits > 0, anySSE = s.Completed > s.Diverged;
  // A std::string, so that both branches of the conditionals below have the same type.
  const std::string null = "null";
  j += ",\"epochs_median\":" + (anyHits ? JsonNumber(s.EpochsMedian) : null);
  j += ",\"epochs_lower_quartile\":" + (anyHits ? JsonNumber(s.EpochsLowerQuartile) : null);
  j += ",\"epochs_upper_quartile\":" + (anyHits ? JsonNumber(s.EpochsUpperQuartile) : null);
  j += ",\"epochs_largest\":" + (anyHits ? std::to_string(s.EpochsLargest) : null);
  j += ",\"sse_median\":" + (anySSE ? JsonNumber(s.SSEMedian) : null);
  j += ",\"sse_smallest\":" + (anySSE ? JsonNumber(s.SSESmallest) : null);
  j += ",\"sse_largest\":" + (anySSE ? JsonNumber(s.SSELargest) : null);
  j += ",\"diverged\":" + std::to_string(s.Diverged);
  j += ",\"stuck_seeds\":[";
  for (std::size_t i = 0; i < s.StuckSeeds.size(); ++i) j += (i ? "," : "") + std::to_string(s.StuckSeeds[i]);
  j += "],\"outcomes\":[";
  bool first = true;
  for (const RepeatedRunOutcome& o : outcomes) {
    if (!o.Completed) continue;  // unfinished runs are left out; a merge counts what finished
    // The comma depends on a flag, not on the position in outcomes: if the first run is unfinished
    // and skipped, a test on the index would put a comma right after the bracket.
    j += first ? "" : ",";
    first = false;
    j += "{\"seed\":" + std::to_string(o.Seed) + ",\"reached_all_hits\":" + (o.ReachedAllHits ? "true" : "false") +
         ",\"epochs\":" + std::to_string(o.Epochs) + ",\"final_sse\":" + JsonNumber(o.FinalSSE) + "}";
  }
  return j + "]}\n";
}

// Each input is a name for messages and its text. The first problem ends the merge, and the result
// returned then may already hold outcomes from earlier inputs, so Ok must be checked before they
// are used. Ok is set to true only at the end.
MergeResult MergeSummaries(const std::vector<std::pair<std::string, std::string>>& inputs) {
  MergeResult merged;
  // Covers all inputs together, so a seed repeated within one summary or across two is refused;
  // otherwise the same run would be counted twice.
  std::set<std::uint64_t> seen;
  bool haveSettings = false;
  std::optional<std::string> firstSha;  // the first recorded SHA-256, and where it came from
  std::string firstShaName;
  bool everyShaRecorded = true;
  std::set<std::string> unchecked;  // inputs already named in a notice
  auto fail = [&](const std::string& name, const std::string& why) {
    merged.Error = name + ": " + why;
    return merged;
  };
  for (const auto& [name, text] : inputs) {
    std::string error;
    // One input may hold several summaries one after another, such as the joined output of several
    // commands. An input with none is an error.
    const auto values = ParseJsonSequence(text, error);
    if (!values) return fail(name, "not JSON: " + error);
    if (values->empty()) return fail(name, "no summary in it");
    for (const JsonValue& v : *values) {
      const JsonValue* settings = v.Find("settings");
      const JsonValue* outcomes = v.Find("outcomes");
      if (v.Type != JsonValue::Kind::Object || settings == nullptr || settings->Type != JsonValue::Kind::String ||
          outcomes == nullptr || outcomes->Type != JsonValue::Kind::Array)
        return fail(name, "not a summary of quorvel-train --runs --json (no \"settings\" or \"outcomes\")");
      // The first summary sets the text that all others must match exactly. The flag, rather than
      // a test for an empty text, marks that it has been set.
      if (!haveSettings) merged.Settings = settings->Text, haveSettings = true;
      if (settings->Text != merged.Settings)
        return fail(name, "its runs have other settings (\"" + settings->Text + "\", not \"" + merged.Settings +
                              "\")");
      if (const JsonValue* sha = v.Find("pattern_sha256"); sha != nullptr) {
        if (sha->Type != JsonValue::Kind::String) return fail(name, "\"pattern_sha256\" is not a text");
        // The reference hash may come from a later input than the first, since summaries without
        // one are accepted with a notice.
        if (!firstSha) firstSha = sha->Text, firstShaName = name;
        if (sha->Text != *firstSha)
          return fail(name, "its runs trained on another pattern file than those of " + firstShaName +
                                " (SHA-256 " + sha->Text + ", not " + *firstSha + ")");
      } else {
        // The insert succeeds only the first time a name is seen, so an input with several such
        // summaries gives one notice.
        if (unchecked.insert(name).second)
          merged.Notices.push_back(name + ": records no SHA-256 of its pattern file (written by an older "
                                          "quorvel-train): whether its runs trained on the same file is not checked");
        everyShaRecorded = false;
      }
      // One interrupted part marks the whole merge. A missing or non-boolean value counts as not
      // interrupted.
      if (const JsonValue* i = v.Find("interrupted"); i && i->AsBool().value_or(false)) merged.Interrupted = true;
      for (const JsonValue& o : outcomes->Items) {
        const std::optional<RepeatedRunOutcome> run = ReadOutcome(o);
        if (!run) return fail(name, "an outcome without a valid seed, reached_all_hits, epochs and final_sse");
        if (!seen.insert(run->Seed).second)
          return fail(name, "seed " + std::to_string(run->Seed) + " occurs twice (overlapping seed ranges?)");
        merged.Outcomes.push_back(*run);
      }
    }
  }
  // The hash is passed on only when every summary recorded it. Otherwise the merged output would
  // vouch for runs whose pattern file was not compared.
  if (everyShaRecorded) merged.PatternSha256 = firstSha;
  // Restores the seed order that SummaryText needs, whatever the order of the inputs: seeds 11 to
  // 20 followed by 1 to 10 read as 1 to 20. Seeds are unique by now, so no ties arise.
  std::sort(merged.Outcomes.begin(), merged.Outcomes.end(),
            [](const RepeatedRunOutcome& a, const RepeatedRunOutcome& b) { return a.Seed < b.Seed; });
  merged.Ok = true;
  return merged;
}

// Gives each printout as one object on a line of its own, with the plain numbers and also the
// display texts. The texts array has no keys, so its order (epochs, total SSE, change, hits,
// misses) carries the meaning and must stay fixed.
std::string PrintoutJson(const Printout& p, const PrintoutTexts& t, bool final) {
  std::string j = "{\"epochs\":" + std::to_string(p.EpochsDone);
  j += ",\"total_sse\":" + JsonNumber(p.TotalSSE);
  // Null when there is no change to show, so that a 0 always means a real change of zero.
  j += ",\"sse_change\":" + (p.ShowChange ? JsonNumber(p.SSEChange) : std::string("null"));
  j += ",\"hits\":" + std::to_string(p.Hits);
  j += ",\"misses\":" + std::to_string(p.Misses);
  j += ",\"final\":" + std::string(final ? "true" : "false");
  j += ",\"texts\":[" + JsonString(t.Epochs) + "," + JsonString(t.TotalSSE) + "," + JsonString(t.Change) + "," +
       JsonString(t.Hits) + "," + JsonString(t.Misses) + "]}\n";
  return j;
}


}  // namespace quorvel::cli
