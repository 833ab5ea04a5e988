// quorvel-train: the trainer's training run from the command line, reproducible from a seed,
// and many runs at once.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/options.h"
#include "cli/summary.h"
#include "cli/training_setup.h"
#include "cli/user_locale.h"
#include "engine/class_accuracy.h"
#include "engine/csv.h"
#include "engine/date_text.h"
#include "engine/file_size_signal.h"
#include "engine/network_file.h"
#include "engine/pattern_file.h"
#include "engine/sha256.h"
#include "engine/record_responses.h"
#include "engine/repeated_runs.h"
#include "engine/results_report.h"
#include "engine/sha256.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel::cli {
namespace {

// These are the exit statuses listed in the help text. When several apply, trouble outranks an
// interrupt, and an interrupt outranks missing hits.
constexpr int kOk = 0, kNotAllHits = 1, kTrouble = 2, kInterrupted = 130;

// A result file named as a pipe, terminal or device (`--report /dev/stdout`) is
// written to directly, as a command's output is.
constexpr WholeFileOptions kToStreams{.WriteStreamsDirectly = true};

// Set by Ctrl-C; polled once per epoch. A second Ctrl-C ends the program at once.
std::atomic<bool> gInterrupted{false};
// A signal handler may touch an atomic only if it is lock-free; with a lock inside, the handler
// could wait for the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
  // Restoring the default action is what lets the second Ctrl-C end the program even when nothing
  // is polling the flag.
  std::signal(SIGINT, SIG_DFL);
}

void Complain(const std::string& message) { std::cerr << "quorvel-train: " << message << "\n"; }

int BadUsage(const std::string& message) {
  Complain(message);
  std::cerr << "Try 'quorvel-train --help' for more information.\n";
  return kTrouble;
}

// Prints each printout on standard output, as text or JSON, and stops on Ctrl-C.
class PrintingObserver final : public TrainingObserver {
 public:
  PrintingObserver(bool json, NumberSeparators separators) : json_(json), separators_(std::move(separators)) {}
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout& p) override { Print(p, false); }
  // Relaxed order is enough, because the flag carries no other data with it.
  bool StopRequested() override { return gInterrupted.load(std::memory_order_relaxed); }
  void RunEnded(const Printout& p) override { Print(p, true); }

 private:
  // With JSON the final printout is marked inside the object through `final`; as text it is set
  // apart by the blank line.
  void Print(const Printout& p, bool final) {
    const PrintoutTexts t = FormatPrintout(p, separators_);
    if (json_) {
      std::fputs(PrintoutJson(p, t, final).c_str(), stdout);
    } else {
      // The five boxes on one line, tab-separated; the final display after a blank line.
      if (final) std::fputs("\n", stdout);
      std::fprintf(stdout, "%s\t%s\t%s\t%s\t%s\n", t.Epochs.c_str(), t.TotalSSE.c_str(), t.Change.c_str(),
                   t.Hits.c_str(), t.Misses.c_str());
    }
  }
  bool json_;
  NumberSeparators separators_;
};

// A progress bar on standard error, redrawn in place.
void DrawProgress(int finished, int runs) {
  constexpr int kWidth = 40;
  // Integer division rounds down, so the bar is full only when every run is finished: 3 of 8 runs
  // fill 3 * 40 / 8 = 15 cells. The test for zero runs avoids a division by zero.
  const int filled = runs > 0 ? finished * kWidth / runs : kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  // The carriage return moves back to the start of the line, so each drawing covers the previous
  // one. No newline is written here; the caller ends the line after the last drawing.
  std::fprintf(stderr, "\r[%s] %d/%d runs", bar.c_str(), finished, runs);
  std::fflush(stderr);
}

bool FlushOutput() {
  // Output is buffered, so a full disk may show only at the flush, while ferror also reports a
  // write that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain("cannot write to standard output");
    return false;
  }
  return true;
}

// Replaces the patterns by those of `path` as the generalisation page reads them (the network
// kept), records the responses as the post-training menu does and prints the test's figures.
bool TestOnFile(NetworkState& state, const std::string& path, bool json, const NumberSeparators& separators) {
  const PatternFileHeadResult head = ReadPatternFileHead(path, path);
  if (!head) {
    Complain(head.Message);
    return false;
  }
  if (head.Head.NumOutputs != state.NumOutputs || head.Head.NumInputs != state.NumInputs) {
    Complain(path + ": New file not input because it does not have the same number of inputs or outputs as the old!");
    return false;
  }
  state.SkipHiddenCount = true;
  const PatternFileResult read = ReadPatternFile(state, path, path);
  if (!read) {
    Complain(read.Message);
    return false;
  }
  if (const std::string notice = LeftoverValuesNotice(read.LeftoverValues); !notice.empty())
    Complain(path + ": " + notice);
  state.PatternFileName = std::filesystem::path(path).filename().string();
  RecordNetworkResponses(state);
  const ClassAccuracy accuracy = MeasureClassAccuracy(state);
  Printout p;
  p.EpochsDone = state.EpochsDone;
  p.TotalSSE = state.TotalSSE;
  p.ShowChange = false;
  p.Hits = state.Hits;
  p.Misses = state.NumTargetValues - state.Hits;
  const PrintoutTexts t = FormatPrintout(p, separators);
  if (json) {
    std::string j = "{\"test\":" + JsonString(path) + ",\"patterns\":" + std::to_string(state.NumPatterns) +
                    ",\"total_sse\":" + JsonNumber(p.TotalSSE) + ",\"hits\":" + std::to_string(p.Hits) +
                    ",\"misses\":" + std::to_string(p.Misses);
    if (accuracy.Applies) {
      j += ",\"accuracy\":" + JsonNumber(accuracy.Share()) + ",\"right\":" + std::to_string(accuracy.Right) +
           ",\"confusion\":[";
      for (int r = 0; r < accuracy.NumClasses; ++r) {
        j += r ? ",[" : "[";
        for (int c = 0; c < accuracy.NumClasses; ++c)
          j += (c ? "," : "") + std::to_string(accuracy.Confusion[static_cast<std::size_t>(r * accuracy.NumClasses + c)]);
        j += "]";
      }
      j += "]";
    } else {
      j += ",\"accuracy\":null";
    }
    j += ",\"texts\":[" + JsonString(t.TotalSSE) + "," + JsonString(t.Hits) + "," + JsonString(t.Misses) + "]}\n";
    std::fputs(j.c_str(), stdout);
  } else {
    std::fprintf(stdout, "\nTest: %s\t%s\t%s\t%s", state.PatternFileName.c_str(), t.TotalSSE.c_str(), t.Hits.c_str(),
                 t.Misses.c_str());
    if (accuracy.Applies) {
      std::string percent = JsonNumber(std::round(accuracy.Share() * 10000.0) / 100.0);
      if (separators.Decimal != ".")
        if (const std::size_t dot = percent.find('.'); dot != std::string::npos) percent.replace(dot, 1, separators.Decimal);
      std::fprintf(stdout, "\tAccuracy: %s%% (%d of %d)", percent.c_str(), accuracy.Right, accuracy.Patterns);
    }
    std::fputs("\n", stdout);
  }
  return true;
}

// Trains one network: a fresh start from `seed`, or (no seed) the network opened from a file
// trained on, unless it is to train no epochs. Then writes the chosen files.
int RunOnce(NetworkState& state, const Options& o, std::optional<std::uint64_t> seed, bool train,
            const PatternFileRecord& patterns, const NumberSeparators& separators) {
  if (seed) {
    state.Random.SetFixedSeed(*seed);
    InitializeWeights(state);
    InitializeThresholds(state);
  }
  if (train) {
    PrintingObserver observer(o.Json, separators);
    if (RunTraining(state, observer, state.MaxEpochs) == RunEnd::Diverged) {
      const UserMessage message = DivergedMessage(state.EpochsDone);
      Complain(MessageLines(message.Title, message.Text));
    }
  }
  const bool interrupted = gInterrupted.load();
  const bool allHits = state.Hits == state.NumTargetValues;

  int status = kOk;
  // The printouts go out first: a report named as standard output (a pipe or terminal) follows them.
  if ((o.ReportFile || o.HistoryFile) && !FlushOutput()) status = kTrouble;
  if (o.ReportFile) {
    // As the post-training menu records the responses before the save page writes them.
    RecordNetworkResponses(state);
    ReportContext context;
    const std::time_t now = std::time(nullptr);
    context.DateText = o.Date ? *o.Date : ReportDateText(now);
    context.TimeText = o.Time ? *o.Time : ReportTimeText(now);
    context.Separators = separators;
    const ReportWriteResult written = WriteResultsReport(state, *o.ReportFile, o.Sections, context, kToStreams);
    if (!written) Complain(written.Message), status = kTrouble;
  }
  if (o.HistoryFile) {
    const ReportWriteResult written = WriteFileWhole(*o.HistoryFile, SSEHistoryCsv(state), kToStreams);
    if (!written) Complain(written.Message), status = kTrouble;
  }
  if (o.SaveNetwork) {
    const NetworkFileResult written = WriteNetworkFile(*o.SaveNetwork, state, patterns);
    if (!written) Complain(written.Message), status = kTrouble;
  }
  if (o.TestFile && status == kOk && !TestOnFile(state, *o.TestFile, o.Json, separators)) status = kTrouble;
  if (!FlushOutput()) status = kTrouble;
  if (status != kOk) return status;
  if (interrupted) return kInterrupted;
  return o.RequireAllHits && !allHits ? kNotAllHits : kOk;
}

int RunMany(const NetworkState& prototype, const Options& o, std::uint64_t firstSeed,
            const NumberSeparators& separators) {
  const int runs = *o.Runs;
  const int jobs = o.Jobs > 0 ? o.Jobs : ProcessorCount();
  // The pattern file's SHA-256, taken as the runs start, goes into a JSON summary, so that
  // summaries of another problem under the same file name and counts are not merged.
  std::optional<std::string> sha;
  if (o.Json) {
    std::string why;
    sha = Sha256OfFile(o.PatternFile, &why);
    if (!sha) Complain(o.PatternFile + ": its SHA-256 cannot be recorded in the summary: " + why);
  }
  const bool bar = o.Progress && ::isatty(STDERR_FILENO) != 0;
  std::vector<RepeatedRunOutcome> outcomes;
  std::exception_ptr failure;
  // The bar is redrawn by the worker that finishes a run (the counts arrive one at a time, in
  // increasing order), at most ten times a second: no thread of its own, so a batch that gets no
  // thread from the system still trains, on this one.
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastDrawn{};
  std::function<void(int)> progress;
  if (bar) {
    DrawProgress(0, runs);
    progress = [&](int finished) {
      const Clock::time_point now = Clock::now();
      if (finished < runs && now - lastDrawn < std::chrono::milliseconds(100)) return;
      lastDrawn = now;
      DrawProgress(finished, runs);
    };
  }
  try {
    outcomes = TrainRepeatedRuns(prototype, runs, firstSeed, jobs, progress, gInterrupted);
  } catch (...) {
    failure = std::current_exception();
  }
  if (bar) std::fputs("\n", stderr);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      Complain("out of memory for " + std::to_string(runs) + " runs on " + std::to_string(jobs) +
               " threads; try fewer --runs at a time or fewer --jobs");
    } catch (const std::exception& e) {
      Complain(e.what());
    }
    return kTrouble;
  }
  const bool interrupted = gInterrupted.load();
  const RepeatedRunsSummary summary = SummarizeRuns(outcomes);
  if (o.Json) {
    std::fputs(SummaryJson(summary, outcomes, SettingsText(prototype), interrupted, sha).c_str(), stdout);
  } else {
    std::fputs(SummaryText(summary, outcomes, separators).c_str(), stdout);
  }
  if (!FlushOutput()) return kTrouble;
  if (interrupted) return kInterrupted;
  return o.RequireAllHits && summary.ReachedAllHits != summary.Runs ? kNotAllHits : kOk;
}

// Reads a summary file whole ("-": standard input) into `text`; returns why it cannot, or "".
// Only regular files are opened: a folder or a device is named as such, not read.
std::string ReadSummaryInput(const std::string& name, std::string& text) {
  int fd = STDIN_FILENO;
  if (name != "-") {
    struct stat info {};
    // The kind of file is checked before opening, because opening a named pipe for reading could
    // block until a writer appears.
    if (::stat(name.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "it is a folder, not a file";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
  }
  std::string problem;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      // A read of zero bytes is the end of the input. An interrupted call (EINTR) falls through
      // both tests and is simply repeated.
      break;
    } else if (errno != EINTR) {
      problem = std::strerror(errno);
      break;
    }
  }
  // Standard input was not opened here, so it is left open.
  if (fd != STDIN_FILENO) ::close(fd);
  return problem;
}

int Merge(const Options& o, const NumberSeparators& separators) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const std::string& name : o.MergeFiles) {
    std::string text;
    if (const std::string problem = ReadSummaryInput(name, text); !problem.empty()) {
      Complain(name + ": cannot be read: " + problem);
      return kTrouble;
    }
    inputs.emplace_back(name == "-" ? "standard input" : name, std::move(text));
  }
  const MergeResult merged = MergeSummaries(inputs);
  if (!merged.Ok) {
    Complain(merged.Error);
    return kTrouble;
  }
  for (const std::string& notice : merged.Notices) Complain("note: " + notice);
  const RepeatedRunsSummary summary = SummarizeRuns(merged.Outcomes);
  if (o.Json)
    std::fputs(
        SummaryJson(summary, merged.Outcomes, merged.Settings, merged.Interrupted, merged.PatternSha256).c_str(),
        stdout);
  else
    std::fputs(SummaryText(summary, merged.Outcomes, separators).c_str(), stdout);
  if (!FlushOutput()) return kTrouble;
  return o.RequireAllHits && summary.ReachedAllHits != summary.Runs ? kNotAllHits : kOk;
}

// The record of the pattern file a saved network names: the file read (with its bytes when they
// are to be embedded), or the record the opened network file gave.
bool RecordPatterns(const Options& o, PatternFileRecord& record) {
  if (!o.SaveNetwork || o.PatternFile.empty()) return true;
  const NetworkFileResult made = RecordPatternFile(o.PatternFile, o.EmbedPatterns, record);
  if (!made) Complain(made.Message);
  return made.Ok;
}

// Opens the network file of --load-network with its pattern file and makes the continued run
// ready as Continue Training would after opening it: the file's settings in the setup page's
// boxes, changed by the options given. Returns false, having said why, on a refusal; `train`
// is false for --epochs=0.
bool PrepareContinuedRun(NetworkState& state, Options& o, PatternFileRecord& patterns, bool& train) {
  const std::string& networkPath = *o.LoadNetwork;
  NetworkFile file;
  const NetworkFileResult opened = ReadNetworkFile(networkPath, file, networkPath);
  if (!opened) {
    Complain(opened.Message);
    return false;
  }
  patterns = file.Patterns;
  state.SkipHiddenCount = false;
  std::string patternName;
  if (o.PatternFile.empty() && file.Patterns.Embedded) {
    const PatternFileResult read = ReadPatternText(state, *file.Patterns.Embedded, file.Patterns.Name);
    if (!read) {
      Complain(read.Message);
      return false;
    }
    patternName = file.Patterns.Name;
  } else {
    if (o.PatternFile.empty()) {
      if (file.Patterns.Name.empty() || file.Patterns.Name.find('/') != std::string::npos) {
        Complain(networkPath + ": names no pattern file; give one after the options");
        return false;
      }
      o.PatternFile = (std::filesystem::path(networkPath).parent_path() / file.Patterns.Name).string();
    }
    const PatternFileResult read = ReadPatternFile(state, o.PatternFile, o.PatternFile);
    if (!read) {
      Complain(read.Message);
      return false;
    }
    patternName = std::filesystem::path(o.PatternFile).filename().string();
    std::string error;
    const std::optional<std::string> digest = Sha256OfFile(o.PatternFile, &error);
    if (digest && *digest != file.Patterns.Sha256)
      Complain("warning: " + o.PatternFile + " is not the pattern file the network was trained on (its SHA-256 " +
               "differs); training goes on with it");
    // A network saved again names the pattern file it now goes with.
    if (digest) {
      patterns.Name = patternName;
      patterns.Sha256 = *digest;
      std::error_code ec;
      patterns.Size = std::filesystem::file_size(o.PatternFile, ec);
      if (patterns.Embedded && !RecordPatternFile(o.PatternFile, true, patterns)) patterns.Embedded.reset();
    }
  }
  state.PatternFileName = patternName;
  AllocateNetwork(state);
  const NetworkFileResult installed =
      InstallNetwork(state, file, std::filesystem::path(networkPath).filename().string());
  if (!installed) {
    Complain(installed.Message);
    return false;
  }
  if (o.EmbedPatterns && !patterns.Embedded) {
    if (o.PatternFile.empty() || !RecordPatternFile(o.PatternFile, true, patterns)) {
      Complain("--embed-patterns: the pattern file cannot be read again to embed it");
      return false;
    }
  }

  if (o.WasGiven("fixed-order") || o.WasGiven("random-order")) state.RandomizeOrder = o.RandomizeOrder;
  if (o.WasGiven("freeze-thresholds") || o.WasGiven("train-thresholds")) state.FreezeThresholds = o.FreezeThresholds;
  TrainingEntries entries;
  entries.SweepsBox = o.Epochs;
  entries.LRateBox = o.Rate ? *o.Rate : JsonNumber(state.LearningRate);
  entries.PrintSweepsBox = o.WasGiven("print-interval") ? o.PrintInterval : IntegerText(state.PrintInterval);
  entries.MinErrorBox = o.WasGiven("hit-criterion") ? o.HitCriterion : JsonNumber(state.HitCriterion);
  entries.StopAtMaxEpochsTicked = !o.WasGiven("no-max-epochs") && (state.StopAtMaxEpochs || o.WasGiven("epochs"));
  entries.StopAtAllHitsTicked = !o.WasGiven("no-all-hits") && state.StopAtAllHits;
  // --epochs=0: the network as opened, for its report or a copy.
  train = !(entries.StopAtMaxEpochsTicked && TextToNumber(o.Epochs, NumberSeparators{".", ","}).Value == 0.0);
  if (!train) return true;
  state.FreshStart = false;
  const ValidationResult valid = ValidateTrainingSetup(state, entries, NumberSeparators{".", ","});
  if (!valid) {
    Complain(MessageLines(valid.Message.Title, valid.Message.Text));
    return false;
  }
  return true;
}

int Main(int argc, char** argv) {
  UseEnvironmentLocale();
  // A report larger than the file-size limit fails with a message instead of ending the program.
  IgnoreFileSizeSignal();
  const NumberSeparators separators = UserSeparators();

  const ParseResult parsed = ParseOptions(argc, argv, separators);
  if (!parsed.Parsed) return BadUsage(parsed.Error);
  const Options& o = *parsed.Parsed;
  if (o.Help) {
    std::fputs(HelpText().c_str(), stdout);
    return FlushOutput() ? kOk : kTrouble;
  }
  if (o.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return FlushOutput() ? kOk : kTrouble;
  }
  std::signal(SIGINT, OnInterrupt);
  if (o.Merge) return Merge(o, separators);

  NetworkState state;
  if (o.LoadNetwork) {
    Options options = o;
    PatternFileRecord patterns;
    bool train = true;
    try {
      if (!PrepareContinuedRun(state, options, patterns, train)) return kTrouble;
    } catch (const std::bad_alloc&) {
      Complain(*o.LoadNetwork + ": out of memory for this network");
      return kTrouble;
    }
    return RunOnce(state, options, std::nullopt, train, patterns, separators);
  }
  try {
    const SetupResult setup = PrepareFreshStart(state, o);
    if (!setup.Ok) {
      Complain(setup.Message);
      return kTrouble;
    }
    if (!setup.Notice.empty()) Complain(o.PatternFile + ": " + setup.Notice);
  } catch (const std::bad_alloc&) {
    Complain(o.PatternFile + ": out of memory for this network");
    return kTrouble;
  }

  // Allowed, as the setup page allows it, but rarely what was meant.
  if (state.NumHidden == 0 && !state.DirectConnections)
    Complain("note: no hidden units and no direct connections: every output depends only on its threshold, "
             "whatever the inputs");

  std::uint64_t seed = 0;
  if (o.Seed) {
    seed = *o.Seed;
  } else {
    // A seed from the clock, shown so that the run can be repeated with --seed.
    seed = RandomGenerator::ClockSeed() % 4294967296ULL;
    std::fprintf(stderr, "quorvel-train: seed %llu\n", static_cast<unsigned long long>(seed));
  }
  if (o.Runs) return RunMany(state, o, seed, separators);
  PatternFileRecord patterns;
  if (!RecordPatterns(o, patterns)) return kTrouble;
  return RunOnce(state, o, seed, true, patterns, separators);
}

}  // namespace
}  // namespace quorvel::cli

int main(int argc, char** argv) { return quorvel::cli::Main(argc, argv); }
