// Reading a pattern file in pieces: a file read in pieces of any size agrees with its text read
// whole, numbers of any length, and counts that call for tables too large for the memory or for
// more values than the file can hold, weighed before anything is allocated.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/table_memory.h"
#include "engine_test_support.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using testing::Snapshot;
using testing::TempFolder;

constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

class PatternFilePieces : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  TempFolder folder_{"pattern_pieces"};
  const std::filesystem::path& dir_ = folder_.Path();
};

// The pattern group a read fills, as text: counts, tables and order.
std::string PatternGroup(const NetworkState& s) {
  std::ostringstream out;
  out << s.NumOutputs << ' ' << s.NumHidden << ' ' << s.NumInputs << ' ' << s.NumPatterns << ' ' << s.NumTargetValues
      << ' ' << s.PatternOrder.size() << '\n';
  for (const Matrix* m : {&s.InputPatterns, &s.TargetPatterns, &s.HiddenResponses, &s.OutputResponses}) {
    testing::DumpMatrix(out, "", *m);
  }
  return out.str();
}

// A pattern text of random layout: counts, values in every notation, blank runs of any length,
// now and then a byte-order mark, a bad token, an overflow, a cut-off end or trailing text.
std::string RandomPatternText(std::mt19937_64& rng) {
  const auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  const auto separators = [&]() {
    std::string out;
    const std::size_t n = chance(5) ? 50 + rng() % 3000 : 1 + rng() % 4;
    for (std::size_t k = 0; k < n; ++k) out.push_back(" \t,\r\n\n"[rng() % 6]);
    return out;
  };
  const auto number = [&]() -> std::string {
    switch (rng() % 8) {
      case 0: return std::to_string(rng() % 3);
      case 1: return "0." + std::to_string(rng() % 1000);
      case 2: return "-" + std::to_string(rng() % 100) + "." + std::to_string(rng() % 100) + "e-" + std::to_string(rng() % 30);
      case 3: return "+" + std::to_string(rng() % 10) + "E+" + std::to_string(rng() % 5);
      case 4: return "." + std::to_string(rng() % 99);
      case 5: return std::string(1 + rng() % 400, '0') + "1." + std::string(rng() % 300, '7');
      case 6: return "1e-" + std::to_string(300 + rng() % 40);
      default: return std::to_string(rng() % 7) + ".";
    }
  };
  const int outputs = static_cast<int>(rng() % 4), hidden = static_cast<int>(rng() % 5);
  const int inputs = static_cast<int>(rng() % 7), patterns = static_cast<int>(rng() % 9);
  std::string text = chance(10) ? "\xEF\xBB\xBF" : "";
  if (chance(20)) text += separators();
  for (int count : {outputs, hidden, inputs, patterns}) text += std::to_string(count) + separators();
  const int values = patterns * (inputs + outputs);
  for (int k = 0; k < values; ++k) {
    if (chance(2)) {
      static const char* const kBad[] = {"x", "1e", "--1", "1e400", "0x1A", "1.2.3", "\xC3\xA9t\xC3\xA9", "nan"};
      text += kBad[rng() % std::size(kBad)];
    } else {
      text += number();
    }
    text += separators();
  }
  if (chance(20)) text.resize(rng() % (text.size() + 1));
  if (chance(20)) text += "trailing text " + number();
  return text;
}

// A file read in pieces, whatever their size, gives what the same text read whole gives: the
// same values and counts, or the same message, value number and line included.
TEST_F(PatternFilePieces, FileReadInPiecesOfAnySizeAgreesWithTheTextReadWhole) {
  std::mt19937_64 rng(7731);
  const std::size_t kPieces[] = {1, 32, 33, 47, 64, 100, 4096, PatternFileLimits{}.ChunkBytes};
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomPatternText(rng);
    const std::string path = Write("r.net", text);
    for (bool skipHidden : {false, true}) {
      NetworkState whole;
      whole.SkipHiddenCount = skipHidden;
      const PatternFileResult expected = ReadPatternText(whole, text, "r.net");
      for (std::size_t piece : kPieces) {
        PatternFileLimits limits;
        limits.ChunkBytes = piece;
        NetworkState read;
        read.SkipHiddenCount = skipHidden;
        const PatternFileResult got = ReadPatternFile(read, path, "r.net", limits);
        ASSERT_EQ(got.Ok, expected.Ok) << "round " << round << " piece " << piece << ": " << got.Message;
        ASSERT_EQ(got.Message, expected.Message) << "round " << round << " piece " << piece;
        ASSERT_EQ(PatternGroup(read), PatternGroup(whole)) << "round " << round << " piece " << piece;
      }
      const PatternFileHeadResult head = ReadPatternHeadText(text, "r.net");
      PatternFileLimits small;
      small.ChunkBytes = 33;
      const PatternFileHeadResult fileHead = ReadPatternFileHead(path, "r.net", small);
      ASSERT_EQ(fileHead.Ok, head.Ok) << "round " << round;
      ASSERT_EQ(fileHead.Message, head.Message) << "round " << round;
    }
  }
}

// A file of many pieces at the reader's own piece size: every value lands in its place.
TEST_F(PatternFilePieces, LargeFileReadsEveryValueIntoItsPlace) {
  const int inputs = 300, patterns = 2000;
  std::string text = "2 3 " + std::to_string(inputs) + " " + std::to_string(patterns) + "\n";
  for (int p = 1; p <= patterns; ++p) {
    for (int i = 1; i <= inputs; ++i) text += std::to_string(p) + "." + std::to_string(i) + (i < inputs ? " " : "\n");
  }
  for (int p = 1; p <= patterns; ++p) text += std::to_string(-p) + "e-3, " + std::to_string(p) + "e3\n";
  ASSERT_GT(text.size(), 8 * PatternFileLimits{}.ChunkBytes);
  NetworkState s;
  const PatternFileResult r = ReadPatternFile(s, Write("large.net", text), "large.net");
  ASSERT_TRUE(r.Ok) << r.Message;
  for (int p = 1; p <= patterns; ++p) {
    for (int i = 1; i <= inputs; ++i)
      ASSERT_EQ(s.InputPatterns(p, i), std::stod(std::to_string(p) + "." + std::to_string(i))) << p << "," << i;
    ASSERT_EQ(s.TargetPatterns(p, 1), std::stod(std::to_string(-p) + "e-3"));
    ASSERT_EQ(s.TargetPatterns(p, 2), p * 1e3);
    ASSERT_EQ(s.InputPatterns(p, 0), 0.0);
  }
}

struct LongTokenCase {
  const char* Name;
  std::string Token;
  bool Ok;
  const char* MessagePart;
};

void PrintTo(const LongTokenCase& c, std::ostream* os) { *os << c.Name; }

class LongTokenTest : public ::testing::TestWithParam<LongTokenCase> {};

// Numbers up to the longest text a number may take are read, in memory and from a file in
// pieces of any size; a longer one, or a long token that is not a number, is refused naming it.
TEST_P(LongTokenTest, IsReadOrRefusedTheSameWayWhole) {
  const LongTokenCase& c = GetParam();
  const std::string text = "0 0 1 1 " + c.Token + " 9";
  const auto path = std::filesystem::path(::testing::TempDir()) / ("long_" + std::to_string(getpid()) + ".net");
  std::ofstream(path, std::ios::binary) << text;
  for (std::size_t piece : {std::size_t{1000}, PatternFileLimits{}.ChunkBytes}) {
    PatternFileLimits limits;
    limits.ChunkBytes = piece;
    NetworkState fromFile, fromText;
    const PatternFileResult file = ReadPatternFile(fromFile, path.string(), "long.net", limits);
    const PatternFileResult whole = ReadPatternText(fromText, text, "long.net");
    EXPECT_EQ(file.Ok, c.Ok) << file.Message;
    EXPECT_EQ(file.Message, whole.Message);
    if (c.Ok) {
      EXPECT_EQ(fromFile.InputPatterns(1, 1), 1.0);
    } else {
      EXPECT_NE(file.Message.find(c.MessagePart), std::string::npos) << file.Message;
    }
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, LongTokenTest,
    ::testing::Values(
        LongTokenCase{"LongestNumber", std::string(kMaxNumberChars - 1, '0') + "1", true, ""},
        LongTokenCase{"LongestFraction", "1." + std::string(kMaxNumberChars - 2, '0'), true, ""},
        LongTokenCase{"OneCharacterTooLong", std::string(kMaxNumberChars, '0') + "1", false,
                      "value 5 (line 1), \"000000000000000000000000...\", is longer than the 1048576 characters"},
        LongTokenCase{"LongWord", std::string(3 << 20, 'x'), false, "\"xxxxxxxxxxxxxxxxxxxxxxxx...\", is not a number"},
        LongTokenCase{"LongNumberWithAWordInside", std::string(5000, '1') + "x" + std::string(2 << 20, '1'), false,
                      "\"111111111111111111111111...\", is not a number"},
        LongTokenCase{"ZeroBytes", std::string(2 << 20, '\0'), false, "is not a number"}),
    [](const auto& tp) { return std::string(tp.param.Name); });

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A file whose counts announce far more values than its bytes can hold is refused as the text
// read whole would be, without building the (here 1 GB) tables for them.
TEST_F(PatternFilePieces, ShortFileIsRefusedWithoutBuildingItsTables) {
  const std::string path = Write("short.net", "1 0 4000 32767\n0 1\n");
  NetworkState s;
  const std::string before = Snapshot(s);
  // As on a machine with the memory for the tables, where only the size of the file tells.
  PatternFileLimits plenty;
  plenty.MemoryBytes = UINT64_MAX;
  const long peakBefore = PeakResidentKiB();
  const PatternFileResult r = ReadPatternFile(s, path, "short.net", plenty);
  EXPECT_EQ(r.Message, "The pattern file \"short.net\" ends after 6 of the 131100771 values that its counts announce.");
  EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024);
  EXPECT_EQ(Snapshot(s), before);
  // A bad value in what little there is still comes first, as it would in a longer file.
  const PatternFileResult bad = ReadPatternFile(s, Write("bad.net", "1 0 4000 32767\n0 x 1\n"), "bad.net", plenty);
  EXPECT_NE(bad.Message.find("value 6 (line 2), \"x\", is not a number"), std::string::npos) << bad.Message;
}

struct MemoryCase {
  const char* Name;
  const char* Head;           // the file's four counts
  bool SkipHidden;
  std::uint64_t MemoryBytes;  // what the program can be given
  bool Ok;
  std::string Message;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.Name; }

class MemoryLimitTest : public ::testing::TestWithParam<MemoryCase> {};

// The tables a file's counts call for are weighed before anything is allocated: the pattern
// tables, and for a training file the network the setup page will build for it.
TEST_P(MemoryLimitTest, FileWhoseTablesExceedTheMemoryIsRefusedNamingTheSize) {
  const MemoryCase& c = GetParam();
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, kXor, "xor.net"));
  AllocateNetwork(s);
  s.SkipHiddenCount = c.SkipHidden;
  const std::string before = Snapshot(s);
  PatternFileLimits limits;
  limits.MemoryBytes = c.MemoryBytes;
  std::string text = c.Head;
  const PatternFileHeadResult head = ReadPatternHeadText(text, "m.net");
  ASSERT_TRUE(head.Ok);
  for (long k = 0; k < static_cast<long>(head.Head.NumPatterns) * (head.Head.NumInputs + head.Head.NumOutputs); ++k)
    text += " 1";
  const PatternFileResult r = ReadPatternText(s, text, "m.net", limits);
  EXPECT_EQ(r.Ok, c.Ok) << r.Message;
  EXPECT_EQ(r.Message, c.Message);
  if (!c.Ok) {
    EXPECT_EQ(Snapshot(s), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MemoryLimitTest,
    ::testing::Values(
        MemoryCase{"PatternsOverTheLimit", "1 5 784 400", false, 1'000'000, false,
                   "The pattern file \"m.net\" is too large for this computer: the tables for its patterns and for a "
                   "network of its counts would take 2.7 MB, but the program can be given at most 1 MB of memory."},
        MemoryCase{"PatternsUnderTheLimit", "1 5 784 400", false, 3'000'000, true, ""},
        MemoryCase{"NetworkOverTheLimit", "1 32767 32767 1", false, 4'000'000'000, false,
                   "The pattern file \"m.net\" is too large for this computer: the tables for its patterns and for a "
                   "network of its counts would take 8.6 GB, but the program can be given at most 4 GB of memory."},
        // A generalisation file keeps the current network: only its patterns count.
        MemoryCase{"GeneralisationKeepsTheNetwork", "1 32767 32767 1", true, 4'000'000'000, true, ""},
        MemoryCase{"GeneralisationPatternsOverTheLimit", "1 0 784 400", true, 2'000'000, false,
                   "The pattern file \"m.net\" is too large for this computer: the tables for its patterns would "
                   "take 2.6 MB, but the program can be given at most 2 MB of memory."}),
    [](const auto& tp) { return std::string(tp.param.Name); });

}  // namespace
}  // namespace quorvel
