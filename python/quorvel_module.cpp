// The compiled half of the Python module quorvel: pattern sets, networks, training runs,
// responses and reports, over the engine alone. Every number comes from the engine's own
// routines, so a run here gives the bits quorvel-train gives for the same file, settings and seed.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/csv.h"
#include "engine/network_file.h"
#include "engine/network_view.h"
#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "engine/repeated_runs.h"
#include "engine/results_report.h"
#include "engine/sha256.h"
#include "engine/start_values.h"
#include "engine/training_run.h"
#include "engine/training_setup.h"

namespace py = pybind11;

namespace quorvel::python {
namespace {

// ---------------------------------------------------------------------------------------------
// Ctrl-C during a run. Python's own SIGINT handler only sets a flag that the interpreter reads
// between bytecodes, which a run holding no GIL never reaches. So while any run is going on, a
// handler of ours counts the interrupt (each run stops at its next epoch, as with the Stop
// button) and hands the signal on to the handler it replaced, so that Python raises
// KeyboardInterrupt once the run has returned. The count is read once per epoch, without a lock.

std::atomic<std::uint64_t> gInterrupts{0};
// A signal handler may not wait for a lock that the interrupted thread might hold, so the counter
// has to be a lock-free atomic. A platform where it is not fails to compile here.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// The SIGINT disposition that ours replaced. OnInterrupt reads it without a lock, so it is filled
// in before our handler is installed.
struct sigaction gReplaced {};
// Guards gWatching, gInstalled and the exchange of handlers. The handler itself does not take it.
std::mutex gWatchMutex;
// The number of InterruptWatch objects alive: the first installs the handler, the last puts the
// old one back.
int gWatching = 0;
// Stays false when SIGINT was being ignored or the handler could not be set, so that the last
// watch does not restore something that was not replaced.
bool gInstalled = false;

// Counts the interrupt first, then calls the replaced handler in the form it was registered with:
// SA_SIGINFO tells whether the three-argument or the one-argument member is the valid one. SIG_DFL
// and SIG_IGN are markers, not functions, so with either of them the interrupt is counted and
// nothing is called.
extern "C" void OnInterrupt(int signal, siginfo_t* info, void* context) {
  gInterrupts.fetch_add(1, std::memory_order_relaxed);
  if ((gReplaced.sa_flags & SA_SIGINFO) != 0) {
    if (gReplaced.sa_sigaction != nullptr) gReplaced.sa_sigaction(signal, info, context);
  } else if (gReplaced.sa_handler != SIG_DFL && gReplaced.sa_handler != SIG_IGN && gReplaced.sa_handler != nullptr) {
    gReplaced.sa_handler(signal);
  }
}

// Watches for Ctrl-C from construction to destruction (several at once share one handler).
class InterruptWatch {
 public:
  // The count is noted before the handler is looked at, so an interrupt that arrives while this
  // constructor is still at work already belongs to this watch.
  InterruptWatch() : start_(gInterrupts.load()) {
    const std::lock_guard<std::mutex> lock(gWatchMutex);
    // The count goes up even when the code below gives up, because the destructor lowers it in
    // every case.
    if (gWatching++ > 0) return;
    struct sigaction current {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;  // ignored: keep it so
    struct sigaction ours {};
    ours.sa_sigaction = &OnInterrupt;
    // SA_SIGINFO selects the three-argument form, which OnInterrupt needs to pass everything on.
    // SA_RESTART lets system calls that the signal breaks into resume where they can, instead of
    // failing with EINTR.
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    // Must come before the next line: an interrupt can arrive as soon as our handler is set, and
    // it would then look here for the handler to call.
    gReplaced = current;
    gInstalled = ::sigaction(SIGINT, &ours, nullptr) == 0;
  }
  ~InterruptWatch() {
    const std::lock_guard<std::mutex> lock(gWatchMutex);
    // While other watches live the handler stays. The mutex is held throughout, so a watch being
    // constructed in another thread sees the handler either still installed or fully put back.
    if (--gWatching > 0 || !gInstalled) return;
    ::sigaction(SIGINT, &gReplaced, nullptr);
    gInstalled = false;
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  // Compares with the count at construction, not with zero. If the count was 3 at the start, one
  // Ctrl-C makes it 4 and all watches alive then report it, while a watch constructed afterwards
  // starts from 4 and does not. No reset is needed, which could hide the interrupt from another
  // run.
  bool Interrupted() const { return gInterrupts.load(std::memory_order_relaxed) != start_; }

 private:
  std::uint64_t start_;
};

// ---------------------------------------------------------------------------------------------
// Arguments.

// The shortest text that reads back as `value`.
std::string ShortestText(double value) {
  // Ample room: the shortest form of a double takes at most 24 characters, as in
  // -2.2250738585072014e-308, so the conversion's error code needs no test. to_chars ignores the
  // locale, so the decimal sign is a point whatever the user's settings.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A number as the setup page's entry would hold it; `name` is the keyword it came by.
std::string EntryText(const char* name, double value) {
  // Infinity and NaN have no place in an entry box, so they are refused here under the keyword's
  // name. Whole numbers come out without a point, 1000.0 as "1000", but the shorter spelling wins:
  // 100000.0 becomes "1e+05".
  if (!std::isfinite(value)) throw py::value_error(std::string(name) + ": not a finite number: " + ShortestText(value));
  return ShortestText(value);
}

// A refusal whose message quotes a file's own bytes (a name, a value), which need not be
// UTF-8: bytes that are not become \xNN, so the message reaches Python whole instead of as an
// empty ValueError.
py::value_error FileRefusal(const std::string& message) {
  // A name holding the single byte E9, for example, comes out with the four characters \xe9 in its
  // place. This makes Python objects, so the caller must hold the GIL.
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
  if (!text) throw py::error_already_set();
  // The steal takes over the one reference the decoder returned, so the string is released once
  // its UTF-8 text has been copied into the exception.
  return py::value_error(py::reinterpret_steal<py::str>(text).cast<std::string>());
}

std::string Lower(std::string text) {
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char above 127 can have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The network type by quorvel-train's names (any case), as the state stores it.
std::string NetworkTypeOf(const std::string& given) {
  const std::string t = Lower(given);
  if (t == "value") return "Value";
  // Two spellings for one type; what the state and the settings hold afterwards is "IntDev", so
  // later comparisons need not know the second.
  if (t == "intdev" || t == "sigmoid") return "IntDev";
  if (t == "hybrid1") return "Hybrid1";
  if (t == "hybrid2") return "Hybrid2";
  throw py::value_error("type: not one of value, intdev, hybrid1, hybrid2: '" + given + "'");
}

// Serves both weight_sign and threshold_sign; `name` is the keyword that a refusal quotes.
std::string SignRuleOf(const char* name, const std::string& given) {
  const std::string s = Lower(given);
  if (s == "both") return "Both";
  if (s == "pos") return "Pos";
  if (s == "neg") return "Neg";
  throw py::value_error(std::string(name) + ": not one of both, pos, neg: '" + given + "'");
}

// The keyword argument a refusal of the setup is about.
const char* ArgumentOf(SetupSetting setting) {
  switch (setting) {
    // No single argument is to blame; Refresh then shows the setup's message without a keyword in
    // front.
    case SetupSetting::None: return nullptr;
    case SetupSetting::NetworkType: return "type";
    case SetupSetting::Epochs: return "epochs";
    case SetupSetting::Rate: return "rate";
    case SetupSetting::Hidden: return "hidden";
    case SetupSetting::PrintInterval: return "print_interval";
    // The refusal concerns two switches together, so both keywords are named.
    case SetupSetting::StoppingRules: return "no_max_epochs and no_all_hits";
    case SetupSetting::WeightRange: return "weight_max";
    case SetupSetting::ThresholdRange: return "threshold_max";
  }
  // Reached for a value outside the enumeration. The switch has no default, so a compiler can warn
  // when a new setting has no case.
  return nullptr;
}

// A table of real numbers as float64 in C order: a copy when it is of another type or order,
// or a slice. Complex numbers, text and objects are refused rather than cast.
py::array_t<double, py::array::c_style> RealTable(const char* name, const py::object& given, int& rows, int& cols,
                                                  bool oneColumnWhenFlat) {
  // ensure() gives an empty object, with Python's error cleared, for something that cannot become
  // an array; the next line therefore raises an error of its own.
  py::array any = py::array::ensure(given);
  if (!any) throw py::type_error(std::string(name) + ": not an array of numbers");
  const char kind = any.dtype().kind();
  // The kinds are floating point, signed, unsigned and Boolean. The test must come before the
  // conversion below, because forcecast would accept a complex table and drop the imaginary parts.
  if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::type_error(std::string(name) + ": must hold real numbers, not " +
                         py::str(any.dtype()).cast<std::string>());
  // An array that is float64 in C order already is taken as it is. Either way the values lie row
  // after row without gaps, which the callers rely on when they read through data(); the returned
  // object has to stay alive as long as they do.
  auto table = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(any);
  if (!table) throw py::error_already_set();
  // A flat array of shape (4) becomes 4 patterns of one unit. The inputs do not ask for this, so a
  // flat array of inputs ends in the refusal below.
  if (table.ndim() == 1 && oneColumnWhenFlat) {
    if (table.shape(0) > kMaxCount)
      throw py::value_error(std::string(name) + ": at most " + std::to_string(kMaxCount) + " patterns, not " +
                            std::to_string(table.shape(0)));
    rows = static_cast<int>(table.shape(0));
    cols = 1;
  } else if (table.ndim() == 2) {
    // Tested while the sizes are still 64 bits wide; after the narrowing to int a huge size could
    // look like a small one.
    if (table.shape(0) > kMaxCount || table.shape(1) > kMaxCount)
      throw py::value_error(std::string(name) + ": at most " + std::to_string(kMaxCount) +
                            " rows and columns, not " + std::to_string(table.shape(0)) + " x " +
                            std::to_string(table.shape(1)));
    rows = static_cast<int>(table.shape(0));
    cols = static_cast<int>(table.shape(1));
  } else {
    throw py::value_error(std::string(name) + ": must be a table of two dimensions (patterns, units), not " +
                          std::to_string(table.ndim()));
  }
  return table;
}

// Columns 1..cols of rows 1..rows of a matrix, as a new float64 array (rows, cols).
py::array_t<double> TableOf(const Matrix& m, int rows, int cols) {
  // Negative counts become 0 and give an empty table; the loops below then do not run either. The
  // values are copied, so what Python does with the table leaves the network as it was. Matrix
  // element (1, 1) lands in (0, 0).
  py::array_t<double> out({static_cast<py::ssize_t>(std::max(rows, 0)), static_cast<py::ssize_t>(std::max(cols, 0))});
  auto w = out.mutable_unchecked<2>();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) w(r - 1, c - 1) = m(r, c);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Pattern sets.

struct Patterns {
  // The pattern group of a state; nothing else of it is used.
  std::shared_ptr<const NetworkState> State;
  // For a file, its name without the folder; for tables, the name the caller gave. It is shown in
  // refusals and in the Python repr.
  std::string Name;
  std::string Path;  // the file read; empty for tables
};

// A pattern set given as tables, as the text of a pattern file that reads back bit for bit.
std::string PatternFileTextOf(const NetworkState& s) {
  // The header gives outputs, hidden units, inputs and patterns in that order: a set with 2
  // inputs, 2 hidden units, 1 output and 4 patterns starts with "1 2 2 4".
  std::string text = std::to_string(s.NumOutputs) + " " + std::to_string(s.NumHidden) + " " +
                     std::to_string(s.NumInputs) + " " + std::to_string(s.NumPatterns) + "\n";
  auto rows = [&](const Matrix& m, int cols) {
    for (int r = 1; r <= s.NumPatterns; ++r) {
      // The separator goes before every value but the first, so lines have no blank at either end.
      // ShortestText loses no bits, so the hash made from this text stands for exactly these
      // numbers.
      for (int c = 1; c <= cols; ++c) text += (c > 1 ? " " : "") + ShortestText(m(r, c));
      text += "\n";
    }
  };
  // All input rows come first and all target rows after them, not pattern by pattern.
  rows(s.InputPatterns, s.NumInputs);
  rows(s.TargetPatterns, s.NumOutputs);
  return text;
}

// The record of the pattern set that a network file names: the file's, or for tables that of
// their pattern-file text.
PatternFileRecord RecordOf(const Patterns& patterns, bool embed) {
  PatternFileRecord record;
  // A set that came from a file is recorded from its path at the time of saving, so the file must
  // still be readable then. An empty path marks a set made from tables, embedded text or a pickle,
  // and its record is made from the text built below.
  if (!patterns.Path.empty()) {
    const NetworkFileResult recorded = RecordPatternFile(patterns.Path, embed, record);
    if (!recorded) throw FileRefusal(recorded.Message);
    return record;
  }
  std::string text = PatternFileTextOf(*patterns.State);
  record.Name = patterns.Name;
  record.Size = text.size();
  record.Sha256 = Sha256Hex(text);
  // Moving the text out must come last, after its size and hash have been taken.
  if (embed) record.Embedded = std::move(text);
  return record;
}

Patterns ReadPatterns(const std::string& path) {
  // Still private to this call, so it can be filled without the GIL. Once it is in the returned
  // Patterns it is const, and copies of the set share it.
  auto state = std::make_shared<NetworkState>();
  PatternFileResult read;
  {
    py::gil_scoped_release release;
    read = ReadPatternFile(*state, path, path);
  }
  // Outside the block above on purpose: the refusal is made with Python objects and needs the GIL
  // back.
  if (!read) throw FileRefusal(read.Message);
  state->PatternFileName = std::filesystem::path(path).filename().string();
  return Patterns{state, state->PatternFileName, path};
}

Patterns MakePatterns(const py::object& inputs, const py::object& targets, const std::string& name, int hidden) {
  int rows = 0, cols = 0, targetRows = 0, targetCols = 0;
  const auto x = RealTable("inputs", inputs, rows, cols, false);
  const auto t = RealTable("targets", targets, targetRows, targetCols, true);
  // Checked before loading, since the loader gets one pattern count for both tables and would read
  // past the end of the shorter one.
  if (rows != targetRows)
    throw py::value_error("inputs and targets: " + std::to_string(rows) + " patterns of inputs but " +
                          std::to_string(targetRows) + " of targets");
  auto state = std::make_shared<NetworkState>();
  const PatternFileResult loaded =
      LoadPatternTables(*state, cols, targetCols, rows, hidden, x.data(), t.data(), name);
  if (!loaded) throw FileRefusal(loaded.Message);
  // The empty path in the returned set tells RecordOf that there is no file to go back to.
  state->PatternFileName = name;
  return Patterns{state, name, {}};
}

// ---------------------------------------------------------------------------------------------
// Networks and runs.

struct RunResult {
  std::int32_t Epochs = 0;
  double SSE = 0.0;
  // Together they make up the number of target values: with 4 target values and 3 hits there is 1
  // miss.
  std::int32_t Hits = 0, Misses = 0;
  std::string Stopped;  // "all hits", "max epochs", "stopped" or "diverged"
  // The seed really used, also when the clock supplied it, so passing it to train() again repeats
  // the run.
  std::uint64_t Seed = 0;
  // Numbered from 0, whereas the state's own history starts at 1.
  std::vector<SSEEntry> History;
};

// Reports printouts to a Python callable (taking the GIL for it alone) and stops on Ctrl-C or
// when the callable raised; its exception is kept as the thread's Python error.
class PythonObserver final : public TrainingObserver {
 public:
  // `callback` may be null when no printouts are wanted. `calling` is told true before the Python
  // call and false after it, so the network can tell its own callback from other threads. The
  // callback and the watch are held by address and must outlive the run.
  PythonObserver(const py::object* callback, const InterruptWatch& watch, std::function<void(bool)> calling)
      : callback_(callback), watch_(watch), calling_(std::move(calling)) {}
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout& p) override {
    // After the callback has raised, the run may still print out before it stops. Calling Python
    // again with an error pending would be wrong, so these printouts are dropped.
    if (callback_ == nullptr || failed_) return;
    py::gil_scoped_acquire acquire;
    calling_(true);
    // An exception must not travel through the engine's loop, so it is caught here and Train
    // throws it again after the run. pybind11 hands the printout over as a copy, so a callback may
    // keep it.
    try {
      (*callback_)(p);
    } catch (py::error_already_set& e) {
      e.restore();
      failed_ = true;
    }
    calling_(false);
  }
  // Both causes look like the Stop button to the engine; Train tells them apart afterwards through
  // Failed() and the watch.
  bool StopRequested() override { return failed_ || watch_.Interrupted(); }
  void RunEnded(const Printout&) override {}
  void RunEndedBecause(RunEnd reason, std::int32_t) override { reason_ = reason; }
  bool Failed() const { return failed_; }
  RunEnd Reason() const { return reason_; }

 private:
  const py::object* callback_;
  const InterruptWatch& watch_;
  std::function<void(bool)> calling_;
  bool failed_ = false;
  RunEnd reason_ = RunEnd::StoppingRule;
};

class Network {
 public:
  // Builds the network at once, so refused settings raise here and no half-built Network reaches
  // Python. The copy of the pattern set shares the read-only state; the network's own state starts
  // as a full copy of it.
  Network(const Patterns& patterns, TrainingSettings settings) : patterns_(patterns), settings_(std::move(settings)) {
    Prepare(state_, settings_);
  }

  RunResult Train(std::optional<std::uint64_t> seed, const py::object& epochs, const py::object& onPrintout) {
    // A copy, so an epoch count given to one run does not become the network's setting for the
    // next.
    TrainingSettings settings = settings_;
    if (!epochs.is_none()) settings.Epochs = EntryText("epochs", epochs.cast<double>());
    // 4294967296 is 2 to the power 32, so a seed from the clock lies between 0 and 4294967295. A
    // seed given by the caller is used unreduced.
    const std::uint64_t runSeed = seed ? *seed : RandomGenerator::ClockSeed() % 4294967296ULL;
    const py::object* callback = onPrintout.is_none() ? nullptr : &onPrintout;
    // Tries instead of waiting. This thread holds the GIL here, and the run in the other thread
    // needs the GIL for its callbacks and to return, so waiting for the lock would leave both
    // stuck.
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) {
      // The lock is held by this very thread when a printout callback calls train() on its own
      // network, which deserves a different message.
      if (InCallback() == std::this_thread::get_id())
        throw py::value_error("a printout callback cannot change the network it is called for");
      throw py::value_error("this network is training or being read in another thread");
    }

    // A fresh start on the network's own state, as Start Training makes one on the setup page:
    // the pattern tables stay, the network is built anew. A refused epoch count leaves the
    // network as its own settings build it.
    NetworkState& state = state_;
    try {
      Refresh(state, settings);
    } catch (const py::value_error&) {
      Refresh(state, settings_);
      throw;
    }
    RunResult result;
    // Copied out of the block below, because the observer and the watch end with it while the
    // errors are raised after it.
    bool failed = false, interrupted = false;
    {
      // The order of the three objects matters. They end in reverse: first the GIL comes back,
      // then the observer goes, then the watch it refers to.
      InterruptWatch watch;
      PythonObserver observer(callback, watch, [this](bool calling) {
        SetInCallback(calling ? std::this_thread::get_id() : std::thread::id());
      });
      py::gil_scoped_release release;
      // As quorvel-train --seed trains: reseed, start values, the run.
      state.Random.SetFixedSeed(runSeed);
      // Keep this order after reseeding. The start values and the run draw on the same generator,
      // so swapping steps would give other numbers for the same seed.
      InitializeWeights(state);
      InitializeThresholds(state);
      RunTraining(state, observer, state.MaxEpochs);
      failed = observer.Failed();
      interrupted = watch.Interrupted();
      // The two special ends are tested first. What remains is a stopping rule, and all hits wins
      // when both rules are met at once. With the all-hits rule switched off, a run that ends with
      // every target hit still reports "max epochs".
      result.Stopped = observer.Reason() == RunEnd::Diverged        ? "diverged"
                       : observer.Reason() == RunEnd::StopRequested ? "stopped"
                       : state.StopAtAllHits && state.Hits == state.NumTargetValues ? "all hits"
                                                                                    : "max epochs";
    }
    result.Epochs = state.EpochsDone;
    result.SSE = state.TotalSSE;
    result.Hits = state.Hits;
    result.Misses = state.NumTargetValues - state.Hits;
    result.Seed = runSeed;
    // Entries 1 to SSEHistoryCount are in use: with a count of 3 the range covers elements 1, 2
    // and 3 and leaves out element 0.
    result.History.assign(state.SSEHistory.begin() + 1, state.SSEHistory.begin() + 1 + state.SSEHistoryCount);
    // Stored before any error is raised, so after Ctrl-C or a failing callback the figures reached
    // so far can still be read from `result`.
    result_ = result;
    // The callback's own error goes first; the observer left it as this thread's Python error.
    if (failed) throw py::error_already_set();
    // Lets Python run its pending signal handler. The usual one raises KeyboardInterrupt, which is
    // passed on; with a handler that does not raise, the result is returned with "stopped" as its
    // reason.
    if (interrupted && PyErr_CheckSignals() != 0) throw py::error_already_set();
    return result;
  }

  const std::optional<RunResult>& Result() const { return result_; }
  // For unpickling, which restores a result without a run.
  void SetResult(RunResult result) { result_ = std::move(result); }
  const NetworkState& State() const { return state_; }
  // The caller must hold Busy(), or be the sole owner as while a network is being loaded.
  NetworkState& MutableState() { return state_; }
  const TrainingSettings& Settings() const { return settings_; }
  const Patterns& PatternSet() const { return patterns_; }
  std::mutex& Busy() { return busy_; }
  // The thread whose printout callback runs for this network's run (none: no callback runs).
  std::thread::id InCallback() const { return inCallback_.load(); }
  void SetInCallback(std::thread::id thread) { inCallback_.store(thread); }

 private:
  // A fresh start of the pattern set with these settings, refused as quorvel-train refuses it.
  void Prepare(NetworkState& state, const TrainingSettings& settings) const {
    // Brings in the pattern tables; afterwards Refresh alone is enough for a new start, as Train
    // uses it.
    state = *patterns_.State;
    Refresh(state, settings);
  }

  // The same for a state that holds the pattern set already.
  void Refresh(NetworkState& state, const TrainingSettings& settings) const {
    state.SkipHiddenCount = false;
    SetupResult setup;
    try {
      // The range check comes first, and the state is not prepared at all when it refuses.
      if (std::optional<SetupResult> refused = RefuseBeyondRange(settings)) setup = std::move(*refused);
      else setup = PrepareLoadedFreshStart(state, settings);
    } catch (const std::bad_alloc&) {
      // pybind11 would turn bad_alloc into a bare MemoryError; this way the message names the
      // pattern set.
      throw py::value_error(patterns_.Name + ": out of memory for this network");
    }
    if (!setup) {
      // Puts the Python keyword in front of the engine's text, as in "rate: ...", so the caller
      // sees which argument to change.
      const char* argument = ArgumentOf(setup.Setting);
      throw py::value_error(argument ? std::string(argument) + ": " + setup.Message : setup.Message);
    }
  }

  Patterns patterns_;
  // Unchanged after construction, like the pattern set. RepeatedRuns therefore reads both without
  // taking the lock.
  TrainingSettings settings_;
  NetworkState state_;
  std::optional<RunResult> result_;
  // Held for a whole run and for each reading or change from Python. It also makes the class
  // impossible to copy or move, so networks are handed round by shared_ptr.
  std::mutex busy_;
  // Atomic because a thread that failed to get the lock reads it while the training thread sets
  // it. A default-made id equals no running thread.
  std::atomic<std::thread::id> inCallback_{};
};

std::shared_ptr<Network> MakeNetwork(const Patterns& patterns, const std::string& type, const py::object& hidden,
                                     bool direct, bool fixedOrder, bool freezeThresholds, const py::object& rate,
                                     double hitCriterion, double epochs, bool noMaxEpochs, bool noAllHits,
                                     double printInterval, double weightMax, double weightMin,
                                     const std::string& weightSign, double thresholdMax, double thresholdMin,
                                     const std::string& thresholdSign) {
  TrainingSettings s;
  s.NetworkType = NetworkTypeOf(type);
  // None leaves the entry unset, and the pattern set's own hidden count is then taken. A number
  // goes through the same text form as an entry on the setup page, so one set of checks serves
  // both.
  if (!hidden.is_none()) s.Hidden = EntryText("hidden", hidden.cast<double>());
  s.Direct = direct;
  // The Python keyword says the opposite of the setting, so that its default can be False; the two
  // stopping rules below are turned round in the same way.
  s.RandomizeOrder = !fixedOrder;
  s.FreezeThresholds = freezeThresholds;
  if (!rate.is_none()) s.Rate = EntryText("rate", rate.cast<double>());
  s.HitCriterion = EntryText("hit_criterion", hitCriterion);
  s.Epochs = EntryText("epochs", epochs);
  s.StopAtMaxEpochs = !noMaxEpochs;
  s.StopAtAllHits = !noAllHits;
  s.PrintInterval = EntryText("print_interval", printInterval);
  // The ranges are stored as numbers, not as entry texts, so EntryText does not see them and the
  // test for infinity and NaN is made here.
  if (!std::isfinite(weightMax)) throw py::value_error("weight_max: not a finite number");
  if (!std::isfinite(weightMin)) throw py::value_error("weight_min: not a finite number");
  if (!std::isfinite(thresholdMax)) throw py::value_error("threshold_max: not a finite number");
  if (!std::isfinite(thresholdMin)) throw py::value_error("threshold_min: not a finite number");
  s.WeightMax = weightMax;
  s.WeightMin = weightMin;
  s.WeightSign = SignRuleOf("weight_sign", weightSign);
  s.ThresholdMax = thresholdMax;
  s.ThresholdMin = thresholdMin;
  s.ThresholdSign = SignRuleOf("threshold_sign", thresholdSign);
  return std::make_shared<Network>(patterns, std::move(s));
}

// Holds a network for reading; refuses while it trains in another thread.
// Holds a network for reading. While it trains, only its own printout callback may look at it
// (the run waits for the callback), and only to read.
class Reading {
 public:
  // Look is for calls that leave the network as it is. Change is for those that write into its
  // state, such as the reports, which record responses first.
  enum class Use { Look, Change };
  // Does not wait for the lock, for the reason given in Train: the caller holds the GIL, which the
  // running thread needs before it can let go.
  explicit Reading(Network& network, Use use = Use::Look) : lock_(network.Busy(), std::try_to_lock) {
    if (lock_.owns_lock()) return;
    if (network.InCallback() == std::this_thread::get_id()) {
      // Goes on without the lock. The run stands still inside this callback, on this same thread,
      // so the state does not change while it is read.
      if (use == Use::Look) return;
      throw py::value_error("a printout callback cannot change the network it is called for");
    }
    throw py::value_error("this network is training in another thread");
  }

 private:
  // Empty when a callback is looking; otherwise it frees the network when the Reading ends.
  std::unique_lock<std::mutex> lock_;
};

py::dict Weights(Network& network) {
  // Needs a name: an unnamed Reading would give up the lock at the end of this statement, before
  // anything is read.
  const Reading reading(network);
  const NetworkState& s = network.State();
  py::dict d;
  d["input_hidden"] = TableOf(s.InputHiddenWeights, s.NumInputs, s.NumHidden);
  d["hidden_output"] = TableOf(s.HiddenOutputWeights, s.NumHidden, s.NumOutputs);
  // The key is absent without direct connections, so callers have to test for it.
  if (s.DirectConnections) d["input_output"] = TableOf(s.InputOutputWeights, s.NumInputs, s.NumOutputs);
  return d;
}

py::array_t<double> Column(const std::vector<UnitRecord>& units, int count, double UnitRecord::*field) {
  py::array_t<double> out(static_cast<py::ssize_t>(std::max(count, 0)));
  auto w = out.mutable_unchecked<1>();
  // Unit k goes to element k - 1; `units` must therefore have at least count + 1 entries, the
  // first of which is not used.
  for (int k = 1; k <= count; ++k) w(k - 1) = units[static_cast<std::size_t>(k)].*field;
  return out;
}

py::dict Thresholds(Network& network) {
  const Reading reading(network);
  const NetworkState& s = network.State();
  py::dict d;
  d["hidden"] = Column(s.HiddenUnits, s.NumHidden, &UnitRecord::Threshold);
  d["output"] = Column(s.OutputUnits, s.NumOutputs, &UnitRecord::Threshold);
  return d;
}

// The engine's forward pass (the one the views use, which writes nothing of the network) for
// each row of `inputs`: output activities, and with `hidden` the hidden activities too.
py::object Responses(Network& network, const py::object& inputs, bool hidden) {
  const Reading reading(network);
  const NetworkState& s = network.State();
  int rows = 0, cols = 0;
  py::array given = py::array::ensure(inputs);
  // A flat array is one pattern: shape (2) is read as one row of 2 values, and the answers are
  // flattened again at the end.
  const bool single = given && given.ndim() == 1;
  const auto x = single ? RealTable("inputs", given.attr("reshape")(1, -1), rows, cols, false)
                        : RealTable("inputs", inputs, rows, cols, false);
  if (cols != s.NumInputs)
    throw py::value_error("inputs: the network has " + std::to_string(s.NumInputs) + " input units, but the rows have " +
                          std::to_string(cols) + " values");
  py::array_t<double> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(s.NumOutputs)});
  py::array_t<double> hid({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(s.NumHidden)});
  // The pointers are taken while the GIL is held; the loop below then works on plain memory
  // without calling Python.
  double* o = out.mutable_data();
  double* h = hid.mutable_data();
  const double* in = x.data();
  {
    py::gil_scoped_release release;
    NetworkView view;
    if (view.Prepare(s)) {
      // Units are numbered from 1, so the vector has one slot more than there are inputs, and slot
      // 0 stays 0.
      std::vector<double> vector(static_cast<std::size_t>(s.NumInputs) + 1, 0.0);
      for (int r = 0; r < rows; ++r) {
        // With 2 inputs, row 3 begins at offset 6, and values 6 and 7 go to slots 1 and 2. The
        // widening to size_t comes before the multiplication, so a large table does not overflow
        // int.
        std::copy_n(in + static_cast<std::size_t>(r) * cols, cols, vector.begin() + 1);
        view.Present(s, vector.data());
        std::copy_n(view.OutputActivity() + 1, s.NumOutputs, o + static_cast<std::size_t>(r) * s.NumOutputs);
        std::copy_n(view.HiddenActivity() + 1, s.NumHidden, h + static_cast<std::size_t>(r) * s.NumHidden);
      }
    }
  }
  if (single) {
    // Turns the single row back into a flat array, to match the shape the caller gave.
    py::object o1 = out.attr("reshape")(-1), h1 = hid.attr("reshape")(-1);
    return hidden ? py::object(py::make_tuple(o1, h1)) : o1;
  }
  return hidden ? py::object(py::make_tuple(out, hid)) : py::object(out);
}

// The report sections: check-box indices, names, "all" or "none", as quorvel-train --sections.
ReportSections SectionsOf(const py::object& given) {
  // A name's place is its section's index, the same index as the check box on the save-results
  // page: "errors" is 3. The order here must follow ReportSections.
  static const char* const kNames[7] = {"inputs", "general", "responses", "errors", "weights", "outputs", "history"};
  // The same choice as the boxes ticked when the save-results page opens: sections 1 to 4.
  if (given.is_none()) return ReportSections{false, true, true, true, true, false, false};
  ReportSections sections{};
  std::vector<py::object> items;
  if (py::isinstance<py::str>(given)) {
    const std::string text = Lower(given.cast<std::string>());
    if (text == "all") return ReportSections{true, true, true, true, true, true, true};
    if (text == "none") return sections;
    std::size_t start = 0;
    // For "general,errors" the comma at 7 gives "general", then the missing comma counts as the
    // end of the text and gives "errors". The <= means a trailing comma yields one more, empty
    // item, which is refused below. Blanks are not trimmed.
    while (start <= text.size()) {
      const std::size_t comma = std::min(text.find(',', start), text.size());
      items.push_back(py::str(text.substr(start, comma - start)));
      start = comma + 1;
    }
  } else {
    for (const py::handle item : given) items.push_back(py::reinterpret_borrow<py::object>(item));
  }
  for (const py::object& item : items) {
    int index = -1;
    if (py::isinstance<py::str>(item)) {
      const std::string name = Lower(item.cast<std::string>());
      // A single digit in a text counts as an index, so "1,3" means the same as "general,errors".
      if (name.size() == 1 && name[0] >= '0' && name[0] <= '6') index = name[0] - '0';
      for (int i = 0; i < 7; ++i)
        if (name == kNames[i]) index = i;
    } else if (py::isinstance<py::int_>(item)) {
      const long v = item.cast<long>();
      // Tested as a long, before the narrowing to int.
      if (v >= 0 && v <= 6) index = static_cast<int>(v);
    }
    if (index < 0)
      throw py::value_error("sections: not a list of 0-6 or section names, 'all' or 'none': " +
                            py::repr(given).cast<std::string>());
    // Naming a section twice does no harm, and the order of the names does not affect the report.
    sections[static_cast<std::size_t>(index)] = true;
  }
  return sections;
}

// The date and time texts quorvel-train puts in a report when none are given.
std::string NowText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buffer[128];
  // The length is 0 when the text does not fit, so the result is then empty rather than cut off.
  // The forms %x and %X follow the C library's current locale.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

ReportContext ContextOf(const py::object& date, const py::object& time, const std::string& decimal,
                        const std::string& thousands) {
  ReportContext context;
  context.DateText = date.is_none() ? NowText("%x") : date.cast<std::string>();
  context.TimeText = time.is_none() ? NowText("%X") : time.cast<std::string>();
  context.Separators = NumberSeparators{decimal, thousands};
  return context;
}

// The report quorvel-train --report writes after the same run: the responses recorded as the
// post-training menu records them, then the chosen sections. As text: the report's bytes are
// its UTF-8 encoding (bytes that are no UTF-8 come back as surrogate escapes).
py::str Report(Network& network, const py::object& sections, const py::object& date, const py::object& time,
               const std::string& decimal, const std::string& thousands) {
  // The arguments are read before the network is taken and while the GIL is held, because going
  // through a Python list can run Python code and a bad value raises.
  const ReportSections chosen = SectionsOf(sections);
  const ReportContext context = ContextOf(date, time, decimal, thousands);
  const Reading reading(network, Reading::Use::Change);
  NetworkState& s = network.MutableState();
  std::string bytes;
  {
    py::gil_scoped_release release;
    // Has to come before the text is built, so the report shows responses to the current weights.
    // It writes into the state, which is why the Reading above asks for Change and a callback is
    // refused.
    RecordNetworkResponses(s);
    bytes = BuildResultsReport(s, chosen, context);
  }
  // The byte E9, when it is not part of valid UTF-8, becomes U+DCE9; encoding with the same error
  // handler gives the byte back.
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// The same report written to `path` whole or not at all, as quorvel-train writes it.
void WriteReport(Network& network, const std::string& path, const py::object& sections, const py::object& date,
                 const py::object& time, const std::string& decimal, const std::string& thousands) {
  const ReportSections chosen = SectionsOf(sections);
  const ReportContext context = ContextOf(date, time, decimal, thousands);
  const Reading reading(network, Reading::Use::Change);
  NetworkState& s = network.MutableState();
  ReportWriteResult written;
  {
    py::gil_scoped_release release;
    RecordNetworkResponses(s);
    written = WriteResultsReport(s, path, chosen, context);
  }
  // Raised after the block, when the GIL is held again.
  if (!written) throw FileRefusal(written.Message);
}

py::array_t<double> HistoryArray(const std::vector<SSEEntry>& history) {
  py::array_t<double> out({static_cast<py::ssize_t>(history.size()), static_cast<py::ssize_t>(2)});
  auto w = out.mutable_unchecked<2>();
  for (std::size_t k = 0; k < history.size(); ++k) {
    // The epoch becomes a float64 too, since an array has one type for both columns.
    w(k, 0) = history[k].Epoch;
    w(k, 1) = history[k].SSE;
  }
  return out;
}

std::vector<RepeatedRunOutcome> RepeatedRuns(Network& network, int runs, std::optional<std::uint64_t> seed, int jobs,
                                             const py::object& epochs) {
  if (runs < 1) throw py::value_error("runs: not a whole number of at least 1: " + std::to_string(runs));
  if (jobs < 0) throw py::value_error("jobs: not a whole number of at least 1: " + std::to_string(jobs));
  // A prototype prepared as the network's own fresh start is.
  TrainingSettings settings = network.Settings();
  if (!epochs.is_none()) settings.Epochs = EntryText("epochs", epochs.cast<double>());
  // A network of its own, built from the settings and patterns alone. The weights of the network
  // passed in play no part, and it is left as it was.
  const Network prototype(network.PatternSet(), settings);
  const std::uint64_t firstSeed = seed ? *seed : RandomGenerator::ClockSeed() % 4294967296ULL;
  std::vector<RepeatedRunOutcome> outcomes;
  // An exception that leaves a std::thread's function ends the program, so it is carried over to
  // this thread and thrown there.
  std::exception_ptr failure;
  bool interrupted = false;
  {
    InterruptWatch watch;
    py::gil_scoped_release release;
    std::atomic<bool> cancel{false};
    std::mutex m;
    std::condition_variable changed;
    bool done = false;
    // The batch trains on its own threads; this one passes Ctrl-C on as the batch's cancel flag.
    std::thread batch([&] {
      try {
        outcomes = TrainRepeatedRuns(prototype.State(), runs, firstSeed, jobs, [](int) {}, cancel);
      } catch (...) {
        failure = std::current_exception();
      }
      // The flag changes under the lock, so the waiting thread cannot miss the change between
      // testing `done` and going to sleep.
      const std::lock_guard<std::mutex> lock(m);
      done = true;
      changed.notify_one();
    });
    {
      std::unique_lock<std::mutex> lock(m);
      while (!done) {
        if (watch.Interrupted()) cancel.store(true);
        // Wakes after 50 ms at the latest, so Ctrl-C is passed on within about that time; the
        // signal handler itself could not notify a condition variable. The loop tests `done`
        // again, so an early wake-up is harmless.
        changed.wait_for(lock, std::chrono::milliseconds(50));
      }
    }
    // Must come before the block ends, because the thread uses `cancel`, `m`, `changed` and `done`
    // by reference.
    batch.join();
    interrupted = watch.Interrupted();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      // Only running out of memory gets a new message; other exceptions leave this block as they
      // are, for pybind11 to translate.
      throw py::value_error("out of memory for " + std::to_string(runs) + " runs; try fewer jobs");
    }
  }
  // If Python's handler does not raise, the outcomes are returned with the cancelled runs among
  // them, which `completed` tells apart.
  if (interrupted && PyErr_CheckSignals() != 0) throw py::error_already_set();
  return outcomes;
}

// ---------------------------------------------------------------------------------------------
// The network file, and pickling through it.

// Puts the network of a network file into a network built for its pattern set.
void Install(Network& network, const NetworkFile& file, const std::string& fileName) {
  NetworkFileResult installed;
  try {
    // No lock is taken: both callers install into a network they have just made and not yet
    // returned. If this raises, that network is dropped.
    installed = InstallNetwork(network.MutableState(), file, fileName);
  } catch (const std::bad_alloc&) {
    throw py::value_error(fileName + ": out of memory for this network");
  }
  if (!installed) throw FileRefusal(installed.Message);
}

// The settings a network file's network was trained with, as the setup page would show them.
TrainingSettings SettingsOfState(const NetworkState& s) {
  TrainingSettings t;
  t.NetworkType = s.NetworkType;
  // Set explicitly, like the rate below, so the new network takes the file's figures and not the
  // defaults that an unset entry stands for.
  t.Hidden = std::to_string(s.NumHidden);
  t.Direct = s.DirectConnections;
  t.RandomizeOrder = s.RandomizeOrder;
  t.FreezeThresholds = s.FreezeThresholds;
  t.Rate = ShortestText(s.LearningRate);
  t.HitCriterion = ShortestText(s.HitCriterion);
  t.Epochs = std::to_string(s.MaxEpochs);
  t.StopAtMaxEpochs = s.StopAtMaxEpochs;
  t.StopAtAllHits = s.StopAtAllHits;
  t.PrintInterval = std::to_string(s.PrintInterval);
  t.WeightMax = s.WeightStartMax;
  t.WeightMin = s.WeightStartMin;
  t.WeightSign = s.WeightStartSign;
  t.ThresholdMax = s.ThresholdStartMax;
  t.ThresholdMin = s.ThresholdStartMin;
  t.ThresholdSign = s.ThresholdStartSign;
  return t;
}

void SaveNetwork(Network& network, const std::string& path, bool embed) {
  const PatternFileRecord record = RecordOf(network.PatternSet(), embed);
  // Looking is enough, so a printout callback may save the network in the middle of its own run.
  const Reading reading(network);
  const NetworkFileResult written = WriteNetworkFile(path, network.State(), record);
  if (!written) throw FileRefusal(written.Message);
}

// Opens a network file. The pattern set: the one given, else the one embedded in the file, else
// the file of the recorded name beside the network file.
std::shared_ptr<Network> LoadNetwork(const std::string& path, const std::optional<Patterns>& given) {
  NetworkFile file;
  {
    py::gil_scoped_release release;
    const NetworkFileResult read = ReadNetworkFile(path, file, path);
    if (!read) {
      // The GIL was given up for the reading, and the refusal needs it to make its text.
      py::gil_scoped_acquire acquire;
      throw FileRefusal(read.Message);
    }
  }
  std::optional<Patterns> patterns = given;
  // A pattern set given by the caller wins even when the file has one embedded.
  if (!patterns && file.Patterns.Embedded) {
    auto state = std::make_shared<NetworkState>();
    const PatternFileResult read = ReadPatternText(*state, *file.Patterns.Embedded, file.Patterns.Name);
    if (!read) throw FileRefusal(read.Message);
    state->PatternFileName = file.Patterns.Name;
    patterns = Patterns{state, file.Patterns.Name, {}};
  }
  if (!patterns) {
    // Only a plain file name, looked for beside the network file: a name from the file never
    // leads into another folder.
    const std::string& name = file.Patterns.Name;
    // "xor.net" in runs/a.net is looked for as runs/xor.net, while "../xor.net" is refused because
    // of the slash.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      throw py::value_error(path + ": the pattern file it names (\"" + name +
                            "\") is not a file name beside it; give the pattern set as patterns=");
    patterns = ReadPatterns((std::filesystem::path(path).parent_path() / name).string());
  }
  // Two steps: the settings build a network of the right type and size on the pattern set, then
  // Install puts the file's network into it.
  auto network = std::make_shared<Network>(*patterns, SettingsOfState(file.Network));
  Install(*network, file, std::filesystem::path(path).filename().string());
  return network;
}

// Stands first in a pickled network and is compared before anything else is read. Raise it when
// the layout of the tuples changes.
constexpr int kPickleVersion = 1;

py::object OptionalText(const std::optional<std::string>& text) {
  // None keeps an entry that was not given apart from an empty text, so unpickling leaves it unset
  // again.
  return text ? py::object(py::str(*text)) : py::object(py::none());
}

std::vector<SSEEntry> HistoryOf(const py::object& given) {
  // The table comes from outside, so its shape is checked: rows of two values, and no more rows
  // than a history may have.
  const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
  if (!a || a.ndim() != 2 || a.shape(1) != 2 || a.shape(0) > kMaxHistory)
    throw py::value_error("a pickled network's SSE history is not one");
  std::vector<SSEEntry> history(static_cast<std::size_t>(a.shape(0)));
  for (std::size_t k = 0; k < history.size(); ++k) history[k] = {a.at(k, 0), a.at(k, 1)};
  return history;
}

py::tuple PatternsPickle(const Patterns& patterns) {
  // The path is left out on purpose: after unpickling, perhaps on another machine, the set counts
  // as given by tables.
  const NetworkState& p = *patterns.State;
  return py::make_tuple(TableOf(p.InputPatterns, p.NumPatterns, p.NumInputs),
                        TableOf(p.TargetPatterns, p.NumPatterns, p.NumOutputs), patterns.Name, p.NumHidden);
}

Patterns PatternsUnpickle(const py::tuple& p) {
  if (p.size() != 4) throw py::value_error("not a pickled pattern set of this version of quorvel");
  // Goes through the same checks as tables given from Python.
  return MakePatterns(p[0], p[1], p[2].cast<std::string>(), p[3].cast<int>());
}

// A network pickles as its pattern set, its settings and its network file's text (without the
// pattern file, which the pattern set holds), and the last run's result.
py::tuple NetworkPickle(Network& network) {
  const TrainingSettings& t = network.Settings();
  // The order is fixed by the reader: NetworkUnpickle takes these 17 values by position, 0 to 16.
  py::tuple settings = py::make_tuple(t.NetworkType, OptionalText(t.Hidden), t.Direct, t.RandomizeOrder,
                                      t.FreezeThresholds, OptionalText(t.Rate), t.HitCriterion, t.Epochs,
                                      t.StopAtMaxEpochs, t.StopAtAllHits, t.PrintInterval, t.WeightMax, t.WeightMin,
                                      t.WeightSign, t.ThresholdMax, t.ThresholdMin, t.ThresholdSign);
  // The path is blanked so that the record comes from the tables, not from the file. Pickling thus
  // works after the pattern file is gone, and the record suits the unpickled set, which has no
  // path either.
  const PatternFileRecord record = RecordOf(Patterns{network.PatternSet().State, network.PatternSet().Name, {}}, false);
  std::string text;
  {
    const Reading reading(network);
    text = NetworkFileText(network.State(), record);
  }
  py::object result = py::none();
  if (const auto& r = network.Result())
    result = py::make_tuple(r->Epochs, r->SSE, r->Hits, r->Misses, r->Stopped, r->Seed, HistoryArray(r->History));
  // The network text travels as bytes, because names in it need not be UTF-8.
  return py::make_tuple(kPickleVersion, PatternsPickle(network.PatternSet()), settings, py::bytes(text), result);
}

std::shared_ptr<Network> NetworkUnpickle(const py::tuple& t) {
  // The length is tested first, so a tuple that is too short is refused before its elements are
  // read.
  if (t.size() != 5 || t[0].cast<int>() != kPickleVersion)
    throw py::value_error("not a pickled network of this version of quorvel");
  const Patterns patterns = PatternsUnpickle(t[1].cast<py::tuple>());
  const py::tuple g = t[2].cast<py::tuple>();
  TrainingSettings s;
  s.NetworkType = g[0].cast<std::string>();
  s.Hidden = g[1].cast<std::optional<std::string>>();
  s.Direct = g[2].cast<bool>();
  s.RandomizeOrder = g[3].cast<bool>();
  s.FreezeThresholds = g[4].cast<bool>();
  s.Rate = g[5].cast<std::optional<std::string>>();
  s.HitCriterion = g[6].cast<std::string>();
  s.Epochs = g[7].cast<std::string>();
  s.StopAtMaxEpochs = g[8].cast<bool>();
  s.StopAtAllHits = g[9].cast<bool>();
  s.PrintInterval = g[10].cast<std::string>();
  s.WeightMax = g[11].cast<double>();
  s.WeightMin = g[12].cast<double>();
  s.WeightSign = g[13].cast<std::string>();
  s.ThresholdMax = g[14].cast<double>();
  s.ThresholdMin = g[15].cast<double>();
  s.ThresholdSign = g[16].cast<std::string>();
  auto network = std::make_shared<Network>(patterns, std::move(s));
  const std::string text = t[3].cast<std::string>();
  NetworkFile file;
  const NetworkFileResult read = ReadNetworkText(text, "pickled network", file);
  if (!read) throw FileRefusal(read.Message);
  // The settings alone built a network with its own start; this puts the pickled one in its place.
  Install(*network, file, "");
  if (!t[4].is_none()) {
    const py::tuple r = t[4].cast<py::tuple>();
    RunResult result{r[0].cast<std::int32_t>(), r[1].cast<double>(), r[2].cast<std::int32_t>(),
                     r[3].cast<std::int32_t>(), r[4].cast<std::string>(), r[5].cast<std::uint64_t>(), HistoryOf(r[6])};
    network->SetResult(std::move(result));
  }
  return network;
}

}  // namespace
}  // namespace quorvel::python

PYBIND11_MODULE(_quorvel, m) {
  using namespace quorvel;
  using namespace quorvel::python;
  m.doc() = "The Quorvel-lite engine: pattern sets, networks, training runs and reports.";

  py::class_<Patterns>(m, "Patterns", "A pattern set: every pattern's inputs and targets.")
      .def(py::init(&MakePatterns), py::arg("inputs"), py::arg("targets"), py::arg("name") = "arrays",
           py::arg("hidden") = 2,
           "Patterns from tables: inputs (patterns, input units) and targets (patterns, output units), or one "
           "target per pattern as a flat array. Any real dtype and memory order; kept as float64 copies. "
           "`hidden` is the hidden-unit count a network takes by default.")
      .def_property_readonly("inputs", [](const Patterns& p) {
        // A new array for each access, so writing into it does not alter the pattern set. The
        // targets below behave the same.
        return TableOf(p.State->InputPatterns, p.State->NumPatterns, p.State->NumInputs); })
      .def_property_readonly("targets", [](const Patterns& p) {
        return TableOf(p.State->TargetPatterns, p.State->NumPatterns, p.State->NumOutputs); })
      .def_property_readonly("name", [](const Patterns& p) { return p.Name; })
      .def_property_readonly("num_inputs", [](const Patterns& p) { return p.State->NumInputs; })
      .def_property_readonly("num_outputs", [](const Patterns& p) { return p.State->NumOutputs; })
      .def_property_readonly("num_hidden", [](const Patterns& p) { return p.State->NumHidden; })
      .def("__len__", [](const Patterns& p) { return p.State->NumPatterns; })
      .def(py::pickle(&PatternsPickle, &PatternsUnpickle))
      .def("__repr__", [](const Patterns& p) {
        return "<quorvel.Patterns '" + p.Name + "': " + std::to_string(p.State->NumPatterns) + " patterns, " +
               std::to_string(p.State->NumInputs) + " inputs, " + std::to_string(p.State->NumOutputs) + " outputs>";
      });

  m.def("load_network", &LoadNetwork, py::arg("path"), py::arg("patterns") = py::none(),
        "Opens a network file, with the pattern set given, embedded in it, or beside it by its recorded name.");
  m.def("read_patterns", &ReadPatterns, py::arg("path"), "Reads a pattern file (*.net); ValueError says why not.");

  py::class_<Printout>(m, "Printout", "The figures of one printout during a run.")
      .def_readonly("epochs", &Printout::EpochsDone)
      .def_readonly("sse", &Printout::TotalSSE)
      .def_property_readonly("change", [](const Printout& p) -> py::object {
        // None when the printout shows no change, so it cannot be mistaken for a change of 0.
        return p.ShowChange ? py::object(py::float_(p.SSEChange)) : py::none(); })
      .def_readonly("hits", &Printout::Hits)
      .def_readonly("misses", &Printout::Misses)
      .def("__repr__", [](const Printout& p) {
        return "<Printout epochs=" + std::to_string(p.EpochsDone) + " sse=" + py::repr(py::float_(p.TotalSSE)).cast<std::string>() +
               " hits=" + std::to_string(p.Hits) + " misses=" + std::to_string(p.Misses) + ">"; });

  py::class_<RunResult>(m, "RunResult", "What a training run ended with.")
      .def_readonly("epochs", &RunResult::Epochs)
      .def_readonly("sse", &RunResult::SSE)
      .def_readonly("hits", &RunResult::Hits)
      .def_readonly("misses", &RunResult::Misses)
      .def_readonly("stopped", &RunResult::Stopped, "'all hits', 'max epochs', 'stopped' or 'diverged'")
      .def_readonly("seed", &RunResult::Seed)
      .def_property_readonly("history", [](const RunResult& r) { return HistoryArray(r.History); },
                             "The SSE history: rows of (epoch, total SSE).")
      .def("history_csv", [](const RunResult& r) {
        // An otherwise unused state, there because the CSV routine takes its history from one. The
        // entries go in from slot 1, as Train reads them out.
        NetworkState s;
        s.SSEHistoryCount = static_cast<std::int16_t>(r.History.size());
        std::copy(r.History.begin(), r.History.end(), s.SSEHistory.begin() + 1);
        return py::bytes(SSEHistoryCsv(s)); }, "The SSE history as quorvel-train --history writes it.")
      .def(py::pickle(
          [](const RunResult& r) {
            return py::make_tuple(r.Epochs, r.SSE, r.Hits, r.Misses, r.Stopped, r.Seed, HistoryArray(r.History));
          },
          [](const py::tuple& r) {
            if (r.size() != 7) throw py::value_error("not a pickled run result of this version of quorvel");
            return RunResult{r[0].cast<std::int32_t>(), r[1].cast<double>(), r[2].cast<std::int32_t>(),
                             r[3].cast<std::int32_t>(), r[4].cast<std::string>(), r[5].cast<std::uint64_t>(),
                             HistoryOf(r[6])};
          }))
      .def("__repr__", [](const RunResult& r) {
        return "<RunResult " + r.Stopped + " after " + std::to_string(r.Epochs) + " epochs: sse=" +
               py::repr(py::float_(r.SSE)).cast<std::string>() + " hits=" + std::to_string(r.Hits) +
               " misses=" + std::to_string(r.Misses) + " seed=" + std::to_string(r.Seed) + ">"; });

  // Held by shared_ptr because a Network can be neither copied nor moved; the factory functions
  // return one too.
  py::class_<Network, std::shared_ptr<Network>>(m, "Network", "A network built for a pattern set, with its settings.")
      .def(py::init(&MakeNetwork), py::arg("patterns"), py::arg("type") = "intdev", py::arg("hidden") = py::none(),
           py::arg("direct") = false, py::arg("fixed_order") = false, py::arg("freeze_thresholds") = false,
           py::arg("rate") = py::none(), py::arg("hit_criterion") = 0.01, py::arg("epochs") = 1000,
           py::arg("no_max_epochs") = false, py::arg("no_all_hits") = false, py::arg("print_interval") = 100,
           py::arg("weight_max") = 0.1, py::arg("weight_min") = 0.0, py::arg("weight_sign") = "both",
           py::arg("threshold_max") = 0.0, py::arg("threshold_min") = 0.0, py::arg("threshold_sign") = "both")
      .def("train", &Network::Train, py::kw_only(), py::arg("seed") = py::none(), py::arg("epochs") = py::none(),
           py::arg("on_printout") = py::none())
      .def_property_readonly("result", [](const Network& n) -> py::object {
        // None until a run has been made or a result unpickled. Python gets a copy, so a result
        // kept from an earlier run stays as it was when the network trains again.
        return n.Result() ? py::cast(*n.Result()) : py::none(); })
      .def_property_readonly("weights", &Weights)
      .def_property_readonly("thresholds", &Thresholds)
      .def_property_readonly("patterns", [](const Network& n) { return n.PatternSet(); })
      .def_property_readonly("type", [](const Network& n) { return n.Settings().NetworkType; })
      .def_property_readonly("num_hidden", [](const Network& n) { return n.State().NumHidden; })
      .def_property_readonly("rate", [](const Network& n) { return n.State().LearningRate; })
      .def("responses", &Responses, py::arg("inputs"), py::arg("hidden") = false)
      .def("report", &Report, py::kw_only(), py::arg("sections") = py::none(), py::arg("date") = py::none(),
           py::arg("time") = py::none(), py::arg("decimal") = ".", py::arg("thousands") = ",",
           "The results report, as quorvel-train --report writes it after the same run.")
      .def("write_report", &WriteReport, py::arg("path"), py::kw_only(), py::arg("sections") = py::none(),
           py::arg("date") = py::none(), py::arg("time") = py::none(), py::arg("decimal") = ".",
           py::arg("thousands") = ",", "Writes the report to a file, whole or not at all.")
      .def("save", &SaveNetwork, py::arg("path"), py::kw_only(), py::arg("embed") = false,
           "Writes the network file (whole or not at all); `embed` puts the pattern file in it.")
      .def_property_readonly("epochs_done", [](const Network& n) { return n.State().EpochsDone; })
      .def_property_readonly("sse", [](const Network& n) { return n.State().TotalSSE; })
      .def(py::pickle(&NetworkPickle, &NetworkUnpickle));

  py::class_<RepeatedRunOutcome>(m, "RunOutcome", "One run of a repeated-runs batch.")
      .def_readonly("seed", &RepeatedRunOutcome::Seed)
      .def_readonly("completed", &RepeatedRunOutcome::Completed)
      .def_readonly("all_hits", &RepeatedRunOutcome::ReachedAllHits)
      .def_readonly("epochs", &RepeatedRunOutcome::Epochs)
      .def_readonly("sse", &RepeatedRunOutcome::FinalSSE)
      .def(py::pickle(
          [](const RepeatedRunOutcome& o) {
            return py::make_tuple(o.Seed, o.Completed, o.ReachedAllHits, o.Epochs, o.FinalSSE);
          },
          [](const py::tuple& o) {
            if (o.size() != 5) throw py::value_error("not a pickled run outcome of this version of quorvel");
            return RepeatedRunOutcome{o[0].cast<std::uint64_t>(), o[1].cast<bool>(), o[2].cast<bool>(),
                                      o[3].cast<std::int32_t>(), o[4].cast<double>()};
          }))
      .def("__repr__", [](const RepeatedRunOutcome& o) {
        // "stuck" is a run that was completed without reaching all hits; "cancelled" is one that
        // was not completed.
        return "<RunOutcome seed=" + std::to_string(o.Seed) + " epochs=" + std::to_string(o.Epochs) +
               (o.ReachedAllHits ? " all hits" : o.Completed ? " stuck" : " cancelled") + ">"; });

  m.def("repeated_runs", &RepeatedRuns, py::arg("network"), py::arg("runs"), py::kw_only(),
        py::arg("seed") = py::none(), py::arg("jobs") = 0, py::arg("epochs") = py::none());
}
