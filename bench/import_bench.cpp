// quorvel-import on a generated numeric CSV of about 100 MB (32000 rows of 420 inputs and a
// 0/1 class), the whole command from reading the table to the written pattern files, beside
// pandas.read_csv (C engine) reading the same file into a DataFrame with Debian's python3.
// quorvel-import's peak memory is reported beside the bound it must keep: the table's size plus
// its pattern tables plus 16 MiB.
//
//   build/bench/import_bench [--benchmark_repetitions=3]
//
// Both are timed by wall clock; pandas' time is taken inside Python around read_csv alone
// (without Python's start and pandas' import), quorvel-import's around the whole process,
// which includes flushing its 260 MB of pattern files to disk (the whole-file writer's fsync):
// on a busy disk that flush is the larger part of the figure.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/table_memory.h"

extern char** environ;

namespace {

constexpr int kRows = 32000, kInputs = 420;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-import-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// The table, made once: values with four to six significant digits, as measurements come.
const std::string& Table() {
  static const std::string path = [] {
    const std::string p = (Folder() / "table.csv").string();
    std::FILE* f = std::fopen(p.c_str(), "w");
    for (int c = 1; c <= kInputs; ++c) std::fprintf(f, "x%d,", c);
    std::fprintf(f, "class\n");
    std::uint64_t s = 12345;
    auto next = [&] {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(s >> 11) * 0x1.0p-53;
    };
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kInputs; ++c) std::fprintf(f, "%.5g,", next() * 100.0 - 50.0);
      std::fprintf(f, "%d\n", r % 2);
    }
    std::fclose(f);
    // The table's own write-back would otherwise compete with the first runs' flushes to disk.
    ::sync();
    return p;
  }();
  return path;
}

struct Run {
  double Seconds = 0;
  long PeakKiB = 0;
  int Status = -1;
  std::string Out;
};

Run Spawn(const std::vector<std::string>& args, bool captureOut) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    if (captureOut) run.Out.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKiB = usage.ru_maxrss;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void QuorvelImport(benchmark::State& state) {
  const std::string table = Table();
  const std::uintmax_t tableBytes = std::filesystem::file_size(table);
  long peak = 0;
  for (auto _ : state) {
    const Run run = Spawn({QUORVEL_IMPORT, table, "--target=class", "--output=" + (Folder() / "out").string()}, false);
    if (run.Status != 0) {
      state.SkipWithError("quorvel-import failed");
      return;
    }
    state.SetIterationTime(run.Seconds);
    peak = std::max(peak, run.PeakKiB);
  }
  // The bound: the table, the tables of its patterns as the trainer holds them, and 16 MiB.
  const std::uint64_t patternTables = quorvel::PatternTableBytes(1, 4, kInputs, kRows);
  state.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["bound_MiB"] = static_cast<double>(tableBytes + patternTables) / 1048576.0 + 16.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tableBytes));
}
BENCHMARK(QuorvelImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PandasReadCsv(benchmark::State& state) {
  const std::string table = Table();
  if (!std::filesystem::exists("/usr/bin/python3")) {
    state.SkipWithError("no /usr/bin/python3");
    return;
  }
  const std::string script =
      "import sys, time\n"
      "try:\n"
      "    import pandas\n"
      "except ImportError:\n"
      "    print('none'); sys.exit(0)\n"
      "t = time.perf_counter()\n"
      "frame = pandas.read_csv(sys.argv[1], engine='c')\n"
      "print(time.perf_counter() - t, frame.shape[0])\n";
  for (auto _ : state) {
    const Run run = Spawn({"/usr/bin/python3", "-c", script, table}, true);
    if (run.Status != 0 || run.Out.rfind("none", 0) == 0) {
      state.SkipWithError("Debian's python3-pandas is not installed");
      return;
    }
    state.SetIterationTime(std::stod(run.Out));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(table)));
}
BENCHMARK(PandasReadCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
