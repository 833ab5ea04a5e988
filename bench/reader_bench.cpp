// Speed and peak memory of the pattern-file reader on generated files, beside the least a reader
// of the same text has to do: one fread of the whole file and a from_chars loop into an array.
//
// The files are written by this program into a scratch folder (QUORVEL_BENCH_DIR, or the system's
// temporary folder) and left there for the next run; they are never committed.
//
//   reader_bench [Google Benchmark flags]     both readers on every file, side by side
//   reader_bench --peak=reader|baseline N     reads file N (0 = the largest) once and prints the
//                                             process's peak resident memory (getrusage)
//   reader_bench --file N                     writes file N if missing and prints its path
//
// Run the peak modes one process each, so that each peak is that reader's own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network_state.h"
#include "engine/pattern_file.h"

namespace quorvel::bench {
namespace {

struct FileSize {
  const char* Name;
  int Outputs, Hidden, Inputs, Patterns;
};

// The images row of the speed table (32767 patterns of 784 inputs, about 105 MB), and a tenth of it.
const FileSize kFiles[] = {{"images-32767x784x1", 1, 100, 784, 32767}, {"images-3000x784x10", 10, 100, 784, 3000}};

std::filesystem::path ScratchFolder() {
  const char* dir = std::getenv("QUORVEL_BENCH_DIR");
  std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return folder / "quorvel-reader-bench";
}

// Values like grey levels of small images: about half are 0, the rest three-decimal fractions,
// one pattern to a line (about 4 bytes a value). The same bytes on every run.
std::string WriteFile(const FileSize& f) {
  const std::filesystem::path folder = ScratchFolder();
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / (std::string(f.Name) + ".net");
  if (std::filesystem::exists(path)) return path.string();
  const std::filesystem::path part = folder / (std::string(f.Name) + ".part");
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    std::perror(part.c_str());
    std::exit(1);
  }
  std::uint64_t seed = 0x2545F4914F6CDD1DULL;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  std::string line;
  line = std::to_string(f.Outputs) + " " + std::to_string(f.Hidden) + " " + std::to_string(f.Inputs) + " " +
         std::to_string(f.Patterns) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  char cell[16];
  const auto writeValues = [&](int rows, int cols, bool fractions) {
    for (int r = 0; r < rows; ++r) {
      line.clear();
      for (int c = 0; c < cols; ++c) {
        const std::uint64_t x = next();
        if (!fractions || (x & 1) == 0) {
          line += (x >> 8) % 2 ? "1" : "0";
        } else {
          std::snprintf(cell, sizeof cell, "0.%03u", static_cast<unsigned>((x >> 8) % 1000));
          line += cell;
        }
        line += c + 1 < cols ? ' ' : '\n';
      }
      std::fwrite(line.data(), 1, line.size(), out);
    }
  };
  writeValues(f.Patterns, f.Inputs, true);
  writeValues(f.Patterns, f.Outputs, false);
  if (std::fclose(out) != 0) {
    std::perror(part.c_str());
    std::exit(1);
  }
  std::filesystem::rename(part, path);
  return path.string();
}

std::uint64_t FileBytes(const std::string& path) { return std::filesystem::file_size(path); }

// The floor: the whole file in one fread, then every number converted by from_chars into one
// array, skipping the separators of the format. No checks beyond what from_chars does itself.
std::size_t BareReadValues(const std::string& path, std::unique_ptr<double[]>& values) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return 0;
  struct stat st{};
  fstat(fileno(in), &st);
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> text(new char[size]);
  const std::size_t got = std::fread(text.get(), 1, size, in);
  std::fclose(in);
  // Every value takes at least two bytes, so half the size bounds their number.
  values.reset(new double[got / 2 + 1]);
  const char* p = text.get();
  const char* const end = p + got;
  std::size_t n = 0;
  while (true) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t' || *p == ',')) ++p;
    if (p == end) break;
    const auto r = std::from_chars(p, end, values[n]);
    if (r.ec != std::errc()) break;
    p = r.ptr;
    ++n;
  }
  return n;
}

void ReaderFile(benchmark::State& bm) {
  const FileSize& f = kFiles[bm.range(0)];
  const std::string path = WriteFile(f);
  NetworkState s;
  for (auto _ : bm) {
    const PatternFileResult r = ReadPatternFile(s, path);
    if (!r.Ok) bm.SkipWithError(r.Message.c_str());
    benchmark::DoNotOptimize(s.InputPatterns.Row(1));
  }
  bm.SetBytesProcessed(static_cast<std::int64_t>(bm.iterations() * FileBytes(path)));
  bm.SetLabel(f.Name);
}

void BareFreadFromChars(benchmark::State& bm) {
  const FileSize& f = kFiles[bm.range(0)];
  const std::string path = WriteFile(f);
  const std::size_t expected =
      4 + static_cast<std::size_t>(f.Patterns) * static_cast<std::size_t>(f.Inputs + f.Outputs);
  for (auto _ : bm) {
    std::unique_ptr<double[]> values;
    const std::size_t n = BareReadValues(path, values);
    if (n != expected) bm.SkipWithError("the bare loop read a different number of values");
    benchmark::DoNotOptimize(values.get());
  }
  bm.SetBytesProcessed(static_cast<std::int64_t>(bm.iterations() * FileBytes(path)));
  bm.SetLabel(f.Name);
}

// Registered alternately, so that with --benchmark_enable_random_interleaving or repetitions the
// two readers share the machine's state.
BENCHMARK(ReaderFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareFreadFromChars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int PeakMode(std::string_view which, int index) {
  const FileSize& f = kFiles[index];
  const std::string path = WriteFile(f);
  const long before = PeakKiB();
  if (which == "reader") {
    NetworkState s;
    const PatternFileResult r = ReadPatternFile(s, path);
    if (!r.Ok) {
      std::fprintf(stderr, "%s\n", r.Message.c_str());
      return 1;
    }
  } else if (which == "baseline") {
    std::unique_ptr<double[]> values;
    if (BareReadValues(path, values) == 0) return 1;
  } else {
    std::fprintf(stderr, "--peak=reader or --peak=baseline\n");
    return 2;
  }
  const double mib = 1024.0 * 1024.0;
  std::printf("%s %s: file %.1f MiB, peak resident %.1f MiB (%.1f MiB before reading)\n", std::string(which).c_str(),
              f.Name, static_cast<double>(FileBytes(path)) / mib, static_cast<double>(PeakKiB()) / 1024.0,
              static_cast<double>(before) / 1024.0);
  return 0;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const int index = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
    if (index < 0 || index >= static_cast<int>(std::size(kFiles))) return 2;
    if (arg.starts_with("--peak=")) return PeakMode(arg.substr(7), index);
    if (arg == "--file") {
      std::printf("%s\n", WriteFile(kFiles[index]).c_str());
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
