// quorvel-train: the trainer's training run from the command line, reproducible from a seed,
// and many runs at once.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "cli/options.h"
#include "cli/summary.h"
#include "cli/training_setup.h"
#include "cli/user_locale.h"
#include "cli/json.h"
#include "engine/class_accuracy.h"
#include "engine/csv.h"
#include "engine/pattern_file.h"
#include "engine/file_size_signal.h"
#include "engine/record_responses.h"
#include "engine/repeated_runs.h"
#include "engine/results_report.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace quorvel::cli {
namespace {

constexpr int kOk = 0, kNotAllHits = 1, kTrouble = 2, kInterrupted = 130;

// Set by Ctrl-C; polled once per epoch. A second Ctrl-C ends the program at once.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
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
  bool StopRequested() override { return gInterrupted.load(std::memory_order_relaxed); }
  void RunEnded(const Printout& p) override { Print(p, true); }

 private:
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
  const int filled = runs > 0 ? finished * kWidth / runs : kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r[%s] %d/%d runs", bar.c_str(), finished, runs);
  std::fflush(stderr);
}

bool FlushOutput() {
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

int RunOnce(NetworkState& state, const Options& o, std::uint64_t seed, const NumberSeparators& separators) {
  state.Random.SetFixedSeed(seed);
  InitializeWeights(state);
  InitializeThresholds(state);
  PrintingObserver observer(o.Json, separators);
  if (RunTraining(state, observer, state.MaxEpochs) == RunEnd::Diverged) {
    const UserMessage message = DivergedMessage(state.EpochsDone);
    Complain(MessageLines(message.Title, message.Text));
  }
  const bool interrupted = gInterrupted.load();
  const bool allHits = state.Hits == state.NumTargetValues;

  int status = kOk;
  if (o.ReportFile) {
    // As the post-training menu records the responses before the save page writes them.
    RecordNetworkResponses(state);
    ReportContext context;
    const std::time_t now = std::time(nullptr);
    context.DateText = o.Date ? *o.Date : DateText(now);
    context.TimeText = o.Time ? *o.Time : TimeText(now);
    context.Separators = separators;
    const ReportWriteResult written = WriteResultsReport(state, *o.ReportFile, o.Sections, context);
    if (!written) Complain(written.Message), status = kTrouble;
  }
  if (o.HistoryFile) {
    const ReportWriteResult written = WriteFileWhole(*o.HistoryFile, SSEHistoryCsv(state));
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
  const bool bar = o.Progress && ::isatty(STDERR_FILENO) != 0;
  std::atomic<int> finished{0};
  std::vector<RepeatedRunOutcome> outcomes;
  std::exception_ptr failure;
  auto train = [&] {
    try {
      outcomes = TrainRepeatedRuns(prototype, runs, firstSeed, jobs, [&](int n) { finished.store(n); },
                                   gInterrupted);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (!bar) {
    train();
  } else {
    // The batch trains on its own threads; this one redraws the bar until the batch is done.
    std::mutex m;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread batch([&] {
      train();
      const std::lock_guard<std::mutex> lock(m);
      done = true;
      doneChanged.notify_one();
    });
    {
      std::unique_lock<std::mutex> lock(m);
      while (!done) {
        DrawProgress(finished.load(), runs);
        doneChanged.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    batch.join();
    DrawProgress(finished.load(), runs);
    std::fputs("\n", stderr);
  }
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
  if (o.Json)
    std::fputs(SummaryJson(summary, outcomes, SettingsText(prototype), interrupted).c_str(), stdout);
  else
    std::fputs(SummaryText(summary, outcomes, separators).c_str(), stdout);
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
      break;
    } else if (errno != EINTR) {
      problem = std::strerror(errno);
      break;
    }
  }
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
  const RepeatedRunsSummary summary = SummarizeRuns(merged.Outcomes);
  if (o.Json)
    std::fputs(SummaryJson(summary, merged.Outcomes, merged.Settings, merged.Interrupted).c_str(), stdout);
  else
    std::fputs(SummaryText(summary, merged.Outcomes, separators).c_str(), stdout);
  if (!FlushOutput()) return kTrouble;
  return o.RequireAllHits && summary.ReachedAllHits != summary.Runs ? kNotAllHits : kOk;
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

  std::uint64_t seed = 0;
  if (o.Seed) {
    seed = *o.Seed;
  } else {
    // A seed from the clock, shown so that the run can be repeated with --seed.
    seed = RandomGenerator::ClockSeed() % 4294967296ULL;
    std::fprintf(stderr, "quorvel-train: seed %llu\n", static_cast<unsigned long long>(seed));
  }
  if (o.Runs) return RunMany(state, o, seed, separators);
  return RunOnce(state, o, seed, separators);
}

}  // namespace
}  // namespace quorvel::cli

int main(int argc, char** argv) { return quorvel::cli::Main(argc, argv); }
