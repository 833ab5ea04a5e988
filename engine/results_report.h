#pragma once
// The results report: a tab-separated text summary of the trained network, section by section.

#include <array>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/number_text.h"
#include "engine/whole_file.h"

namespace quorvel {

// Sections by check box index 0..6 (written in the order 1, 2, 3, 4, 0, 5, 6).
using ReportSections = std::array<bool, 7>;

// The texts the report takes from the user's locale.
struct ReportContext {
  std::string DateText;  // the date in the user's short form
  std::string TimeText;  // the time with hours, minutes and seconds
  NumberSeparators Separators;
};

// Why the state gives no report, no probe and no plot of responses: empty when the network was
// built for the training file last read and trained since, else a message naming the pattern
// file (a network of another problem, or one not yet trained, is never mixed into its report).
std::string ReportRefusal(const NetworkState& state);

// The part of ReportRefusal that does not look at the tables: empty once a network was built for
// the training file last read and a training run started on it.
std::string TrainingRefusal(const NetworkState& state);

// The whole report as bytes: header, then the chosen sections. Throws std::invalid_argument
// with ReportRefusal's message when it refuses.
std::string BuildResultsReport(const NetworkState& state, const ReportSections& sections,
                               const ReportContext& context);

// Outcome of writing the report; Message names the path and the reason on failure.
struct ReportWriteResult {
  bool Ok = false;
  std::string Message;
  explicit operator bool() const { return Ok; }
};

// Writes the report to `path`: into a temporary file beside it, renamed over the target only when
// complete, so a failed save leaves any older file untouched. Refuses, touching no file, a state
// that ReportRefusal refuses and a path the file system cannot hold (one with a NUL character).
ReportWriteResult WriteResultsReport(const NetworkState& state, const std::string& path,
                                     const ReportSections& sections, const ReportContext& context,
                                     const WholeFileOptions& options = {});

// Writes `bytes` to `path` the same way, whole or not at all (also for other result files).
ReportWriteResult WriteFileWhole(const std::string& path, std::string_view bytes,
                                 const WholeFileOptions& options = {});

}  // namespace quorvel
