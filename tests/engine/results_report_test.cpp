// The results report: whole reports compared byte for byte with hand-built golden files, and the
// whole-or-nothing file save.
//
// The golden files in tests/data/reports/ were written line by line from the report's format
// rules (not by this writer). They all describe the network built by SmallNetwork() below from
// small.net: 2 inputs, 2 hidden units, 2 outputs, 3 patterns, with values chosen to print as
// -.00, +.00, +1234.50 and with a carry (0.999 -> +1.00).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "engine/results_report.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(QUORVEL_TEST_DATA) + "/reports/";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Golden(const std::string& name) { return ReadBytes(kData + name); }

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Shows where two reports first differ, with the line there, so a golden mismatch is readable.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  auto lineAt = [](const std::string& s, std::size_t pos) {
    const std::size_t begin = s.rfind('\n', pos == 0 ? 0 : pos - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    std::string line = s.substr(from, 80);
    std::string shown;
    for (char c : line) shown += c == '\r' ? std::string("<CR>") : c == '\t' ? std::string("<TAB>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    return shown;
  };
  std::ostringstream out;
  out << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at byte " << i
      << "\n  actual:   " << lineAt(actual, i) << "\n  expected: " << lineAt(expected, i);
  return out.str();
}

#define EXPECT_SAME_REPORT(actual, expected)                                   \
  do {                                                                         \
    const std::string a_ = (actual), e_ = (expected);                          \
    EXPECT_TRUE(a_ == e_) << FirstDifference(a_, e_);                          \
  } while (0)

ReportContext EnglishContext() { return {"12/18/2026", "12:34:56", NumberSeparators{".", ","}}; }
ReportContext GermanContext() { return {"18.12.2026", "12:34:56", NumberSeparators{",", "."}}; }

// Fills matrix rows 1.. and columns 1.. from a table.
void Fill(Matrix& m, const std::vector<std::vector<double>>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) m(static_cast<int>(r + 1), static_cast<int>(c + 1)) = rows[r][c];
}

// The trained network all golden reports describe.
NetworkState SmallNetwork() {
  NetworkState s;
  const PatternFileResult read = ReadPatternFile(s, kData + "small.net");
  EXPECT_TRUE(read.Ok) << read.Message;
  s.PatternFileName = "small.net";
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  s.NetworkType = "Hybrid1";
  for (int o = 1; o <= 2; ++o) s.OutputUnits[o].UnitType = "Value";
  for (int h = 1; h <= 2; ++h) s.HiddenUnits[h].UnitType = "IntDev";
  s.OutputUnits[1].Threshold = -0.25;
  s.OutputUnits[2].Threshold = 1.5;
  s.HiddenUnits[1].Threshold = 0.333;
  s.HiddenUnits[2].Threshold = -2;
  Fill(s.HiddenOutputWeights, {{0.5, -0.75}, {12.3, -0.004}});
  Fill(s.InputHiddenWeights, {{1, -1}, {0.05, 100}});

  s.LearningRate = 0.1;
  s.EpochsDone = 1500;
  s.WeightStartMax = 0.5;
  s.WeightStartMin = -0.5;
  s.WeightStartSign = "Both";
  s.ThresholdStartMax = 2;
  s.ThresholdStartMin = 1e-05;
  s.ThresholdStartSign = "Pos";
  s.RandomizeOrder = true;

  // Recorded figures, set as they stand: the report must not recompute them.
  Fill(s.OutputResponses, {{0.95, -0.031}, {0.001, 0.5}, {0, 1234.5}});
  Fill(s.HiddenResponses, {{0.25, 0.75}, {0.1, 0.9}, {0.999, 0.004}});
  s.TotalSSE = 0.0123;
  s.SSEHistory[1] = {0, 0.2451};
  s.SSEHistory[2] = {1000, 12.5};
  s.SSEHistory[3] = {1500, 0};
  s.SSEHistoryCount = 3;
  return s;
}

void AddDirectConnections(NetworkState& s) {
  s.DirectConnections = true;
  AllocateDirectConnections(s);
  Fill(s.InputOutputWeights, {{0.2, -0.3}, {7, 0}});
}

constexpr ReportSections kNone{false, false, false, false, false, false, false};
constexpr ReportSections kDefault{false, true, true, true, true, false, false};
constexpr ReportSections kAll{true, true, true, true, true, true, true};
constexpr ReportSections kWeightsOnly{false, false, false, false, true, false, false};
constexpr ReportSections kResponsesAndWeights{false, false, true, false, true, false, false};
constexpr ReportSections kPatternsAndHistory{true, false, false, false, false, true, true};

// ---- Whole reports against golden files ----

struct GoldenCase {
  const char* Name;
  const char* File;
  ReportSections Sections;
  std::function<void(NetworkState&)> Change;
  ReportContext Context;
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c) { return out << c.Name; }

class GoldenReport : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReport, MatchesByteForByte) {
  const GoldenCase& c = GetParam();
  NetworkState s = SmallNetwork();
  if (c.Change) c.Change(s);
  EXPECT_SAME_REPORT(BuildResultsReport(s, c.Sections, c.Context), Golden(c.File));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, GoldenReport,
    ::testing::Values(
        // Header only: seven lines.
        GoldenCase{"NoSection", "none.txt", kNone, {}, EnglishContext()},
        // Boxes 1 to 4, as the page opens: no pattern tables, no history.
        GoldenCase{"DefaultSections", "default.txt", kDefault, {}, EnglishContext()},
        GoldenCase{"AllSections", "all.txt", kAll, {}, EnglishContext()},
        // Boxes 0, 5 and 6 come after the others although their indexes surround them.
        GoldenCase{"PatternsAndHistory", "tables.txt", kPatternsAndHistory, {}, EnglishContext()},
        // Three weight tables; the output types and thresholds appear twice.
        GoldenCase{"DirectConnections", "direct.txt", kWeightsOnly, AddDirectConnections, EnglishContext()},
        // Hidden rows with labels only, no HID rows, header/type/bias rows without cells.
        GoldenCase{"NoHiddenUnits", "nohidden.txt", kResponsesAndWeights,
                   [](NetworkState& s) {
                     AllocateHiddenLayer(s, 0);
                     AddDirectConnections(s);
                   },
                   EnglishContext()},
        // Decimal comma and thousands point in every number text.
        GoldenCase{"GermanSeparators", "german.txt", kAll, {}, GermanContext()}),
    [](const ::testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.Name); });

// After a generalisation file has been read and the menu has recorded the responses, the header
// names the new file and the tables show the trained network on the new patterns.
TEST(ResultsReport, AfterGeneralisationFileShowsNewPatterns) {
  NetworkState s = SmallNetwork();
  s.SkipHiddenCount = true;  // general.net says 5 hidden units; the trained network keeps 2
  const PatternFileResult read = ReadPatternFile(s, kData + "general.net");
  ASSERT_TRUE(read.Ok) << read.Message;
  s.PatternFileName = "general.net";
  s.EpochsDone = 0;
  RecordNetworkResponses(s);
  ASSERT_EQ(s.NumHidden, 2);
  const ReportSections sections{true, true, true, true, false, true, false};
  EXPECT_SAME_REPORT(BuildResultsReport(s, sections, EnglishContext()), Golden("generalize.txt"));
}

// A pattern file name outside ASCII is held as UTF-8 and written as held.
TEST(ResultsReport, FileNameOutsideAsciiIsWrittenAsUtf8) {
  NetworkState s = SmallNetwork();
  s.PatternFileName = "Pr\xC3\xBC" "fung \xE2\x82\xAC.net";  // "Prüfung €.net"
  const std::string report = BuildResultsReport(s, kNone, EnglishContext());
  std::string expected = Golden("none.txt");
  const std::string oldLine = "With File: small.net\r";
  expected.replace(expected.find(oldLine), oldLine.size(), "With File: Pr\xC3\xBC" "fung \xE2\x82\xAC.net\r");
  EXPECT_SAME_REPORT(report, expected);
}

// A network whose training diverged holds infinite or undefined values; its report must still be
// written whole (the exact text of such a value is not fixed here, only that the cell is there).
TEST(ResultsReport, NonFiniteValuesStillGiveACompleteReport) {
  NetworkState s = SmallNetwork();
  s.HiddenOutputWeights(1, 1) = std::numeric_limits<double>::quiet_NaN();
  s.OutputResponses(1, 2) = std::numeric_limits<double>::infinity();
  s.TotalSSE = std::numeric_limits<double>::infinity();
  s.SSEHistory[2].SSE = std::numeric_limits<double>::quiet_NaN();
  std::string report;
  EXPECT_NO_THROW(report = BuildResultsReport(s, kAll, EnglishContext()));
  EXPECT_NE(report.find("\r\r\nHID 1\t"), std::string::npos);
  EXPECT_NE(report.find("\t2.45E-01\r\n1,000.00\t"), std::string::npos);
  EXPECT_TRUE(report.ends_with("=============================================\r\r\n"));
}

// ---- SSE history ----

// Thousands grouping of a whole number, written out for the expected rows.
std::string Grouped(long long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Rule of the full history: entry k has epoch 25 (k - 1) and SSE m / 10^(e + 2) with the three
// digits m = 100 + (37 k mod 900) and e = 1 + (k mod 4), so its "Scientific" text is
// "m0.m1m2E-0e" and its "Standard" epoch text the grouped digits of 25 (k - 1) with ".00".
TEST(ResultsReport, FullHistoryOfTwoThousandRows) {
  NetworkState s = SmallNetwork();
  std::string rows;
  for (int k = 1; k <= kMaxHistory; ++k) {
    const int m = 100 + (37 * k) % 900;
    const int e = 1 + k % 4;
    double power = 100;
    for (int i = 0; i < e; ++i) power *= 10;  // exact powers of ten
    s.SSEHistory[static_cast<std::size_t>(k)] = {25.0 * (k - 1), m / power};
    const std::string digits = std::to_string(m);
    rows += Grouped(25LL * (k - 1)) + ".00\t" + digits.substr(0, 1) + "." + digits.substr(1) + "E-0" +
            std::to_string(e) + "\r\n";
  }
  s.SSEHistoryCount = kMaxHistory;
  const std::string expected = Golden("none.txt") + "Network SSE as a function of sweeps of training was:\r\r\n" +
                               "---------------\r\r\nSweeps\tNetwork SSE\r\r\n" + rows +
                               "=============================================\r\r\n";
  const ReportSections historyOnly{false, false, false, false, false, false, true};
  const std::string report = BuildResultsReport(s, historyOnly, EnglishContext());
  EXPECT_SAME_REPORT(report, expected);
  // A few rows spelled out, including the first (the untrained network) and the last.
  EXPECT_NE(report.find("SSE\r\r\n0.00\t1.37E-02\r\n25.00\t"), std::string::npos);  // k = 1: m 137, e 2
  EXPECT_NE(report.find("\n1,000.00\t7.17E-02\r\n"), std::string::npos);               // k = 41: m 717, e 2
  EXPECT_NE(report.find("\n49,975.00\t3.00E-01\r\n====="), std::string::npos);         // k = 2000: m 300, e 1

  // A count beyond the history's capacity writes the entries it holds, and no more.
  s.SSEHistoryCount = 32767;
  EXPECT_SAME_REPORT(BuildResultsReport(s, historyOnly, EnglishContext()), expected);
}

TEST(ResultsReport, HistoryOfOneEntryIsOneRow) {
  NetworkState s = SmallNetwork();
  s.SSEHistoryCount = 1;
  const ReportSections historyOnly{false, false, false, false, false, false, true};
  EXPECT_SAME_REPORT(BuildResultsReport(s, historyOnly, EnglishContext()),
                     Golden("none.txt") + "Network SSE as a function of sweeps of training was:\r\r\n" +
                         "---------------\r\r\nSweeps\tNetwork SSE\r\r\n0.00\t2.45E-01\r\n" +
                         "=============================================\r\r\n");
}

// ---- Writing the file ----

// Every file and folder under `root` with its contents (folders as "<dir>").
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string key = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) entries[key] = "<link " + fs::read_symlink(entry.path()).string() + ">";
    else if (entry.is_directory()) entries[key] = "<dir>";
    else if (entry.is_regular_file()) entries[key] = ReadBytes(entry.path());
    else entries[key] = "<special>";
  }
  return entries;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string Reason(int error) { return std::generic_category().message(error); }

class ReportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "report-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  mode_t oldMask_ = 0;
  NetworkState state_ = SmallNetwork();
};

TEST_F(ReportFile, NewFileHoldsTheReportWithOrdinaryPermissions) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const fs::path target = dir_ / ("results-" + std::to_string(mask) + ".txt");
    const ReportWriteResult result = WriteResultsReport(state_, target.string(), kDefault, EnglishContext());
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_SAME_REPORT(ReadBytes(target), Golden("default.txt"));
    EXPECT_EQ(ModeOf(target), 0666 & ~mask);
    fs::remove(target);
  }
  EXPECT_TRUE(fs::is_empty(dir_)) << "a temporary file was left behind";
}

TEST_F(ReportFile, ExistingFileIsReplacedCompletelyAndKeepsItsMode) {
  const fs::path target = dir_ / "results.txt";
  WriteBytes(target, std::string(10000, 'x'));  // longer than the new report
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const ReportWriteResult result = WriteResultsReport(state_, target.string(), kNone, EnglishContext());
  ASSERT_TRUE(result.Ok) << result.Message;
  EXPECT_SAME_REPORT(ReadBytes(target), Golden("none.txt"));
  EXPECT_EQ(ModeOf(target), mode_t{0640});
  EXPECT_EQ(Snapshot(dir_).size(), 1u) << "a temporary file was left behind";

  // Saving again with other sections replaces the file again.
  ASSERT_TRUE(WriteResultsReport(state_, target.string(), kAll, GermanContext()).Ok);
  EXPECT_SAME_REPORT(ReadBytes(target), Golden("german.txt"));
}

// Root saving over someone else's report gives it back to that owner, as writing in place would.
TEST_F(ReportFile, ReplacedFileKeepsItsOwnerWhenRootSaves) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  const fs::path target = dir_ / "results.txt";
  WriteBytes(target, "older");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(WriteResultsReport(state_, target.string(), kNone, EnglishContext()).Ok);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_SAME_REPORT(ReadBytes(target), Golden("none.txt"));
}

TEST_F(ReportFile, LinkedFileIsReplacedAndTheLinkKept) {
  fs::create_directory(dir_ / "real");
  const fs::path real = dir_ / "real" / "results.txt";
  WriteBytes(real, "older report");
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(real, link);
  const ReportWriteResult result = WriteResultsReport(state_, link.string(), kNone, EnglishContext());
  ASSERT_TRUE(result.Ok) << result.Message;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_SAME_REPORT(ReadBytes(real), Golden("none.txt"));
  EXPECT_EQ(Snapshot(dir_).size(), 3u) << "a temporary file was left behind";
}

// Whatever a diverged network's values give, saving it never throws and never leaves a partial
// file: the target holds the complete report, or the older file when the report fails.
TEST_F(ReportFile, NonFiniteValuesNeverLeaveAPartialFile) {
  const fs::path target = dir_ / "results.txt";
  WriteBytes(target, "older");
  state_.InputHiddenWeights(2, 2) = -std::numeric_limits<double>::infinity();
  ReportWriteResult result;
  EXPECT_NO_THROW(result = WriteResultsReport(state_, target.string(), kAll, EnglishContext()));
  const std::string now = ReadBytes(target);
  if (result.Ok) {
    EXPECT_TRUE(now.ends_with("=============================================\r\r\n"));
  } else {
    EXPECT_EQ(now, "older");
    EXPECT_NE(result.Message.find(target.string()), std::string::npos) << result.Message;
  }
  EXPECT_EQ(Snapshot(dir_).size(), 1u) << "a temporary file was left behind";
}

// A save that cannot be done: the folder tree is unchanged (older files intact, no temporary
// file) and the message names the path and the system's reason.
struct FailureCase {
  const char* Name;
  // Prepares the folder and returns the target path.
  std::function<fs::path(const fs::path&)> Prepare;
  std::string Reason;  // the system's reason, as the message must give it
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.Name; }

class ReportFileFailure : public ReportFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReportFileFailure, LeavesEverythingAsItWasAndSaysWhy) {
  const FailureCase& c = GetParam();
  WriteBytes(dir_ / "older.txt", "an older report\r\n");
  const fs::path target = c.Prepare(dir_);
  const auto before = Snapshot(dir_);
  const ReportWriteResult result = WriteResultsReport(state_, target.string(), kAll, EnglishContext());
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(static_cast<bool>(result));
  EXPECT_NE(result.Message.find(target.string()), std::string::npos) << result.Message;
  EXPECT_NE(result.Message.find(c.Reason), std::string::npos) << result.Message;
  EXPECT_EQ(Snapshot(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, ReportFileFailure,
    ::testing::Values(
        FailureCase{"MissingFolder", [](const fs::path& d) { return d / "missing" / "results.txt"; }, Reason(ENOENT)},
        FailureCase{"ParentIsAFile", [](const fs::path& d) { return d / "older.txt" / "results.txt"; }, Reason(ENOTDIR)},
        FailureCase{"FolderNameTooLong",
                    [](const fs::path& d) { return d / std::string(300, 'f') / "results.txt"; }, Reason(ENAMETOOLONG)},
        // The temporary file is made, then the rename fails: it must be removed again.
        FailureCase{"FileNameTooLong", [](const fs::path& d) { return d / (std::string(300, 'r') + ".txt"); },
                    Reason(ENAMETOOLONG)},
        FailureCase{"TargetIsAFolder",
                    [](const fs::path& d) {
                      fs::create_directory(d / "results.txt");
                      WriteBytes(d / "results.txt" / "inside.txt", "kept");
                      return d / "results.txt";
                    },
                    Reason(EISDIR)},
        // A named pipe (or a device) is not a report file and is never replaced.
        FailureCase{"TargetIsAPipe",
                    [](const fs::path& d) {
                      EXPECT_EQ(::mkfifo((d / "results.txt").c_str(), 0644), 0);
                      return d / "results.txt";
                    },
                    "not a regular file"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.Name); });

// A disk that fills up during the write (a file size limit stands in for it, and works as root).
TEST_F(ReportFile, WriteErrorKeepsTheOlderFile) {
  const fs::path target = dir_ / "results.txt";
  const std::string older = "an older report that must survive\r\n";
  WriteBytes(target, older);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;  // the full report is over 2000 bytes
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ReportWriteResult result = WriteResultsReport(state_, target.string(), kAll, EnglishContext());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Message.find(target.string()), std::string::npos) << result.Message;
  EXPECT_NE(result.Message.find(Reason(EFBIG)), std::string::npos) << result.Message;
  EXPECT_EQ(ReadBytes(target), older);
  EXPECT_EQ(Snapshot(dir_).size(), 1u) << "a temporary file was left behind";
}

// Permissions only stop an ordinary user (root writes anywhere).
TEST_F(ReportFile, ReadOnlyFolderKeepsTheOlderFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop writes";
  const fs::path target = dir_ / "results.txt";
  WriteBytes(target, "older");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const ReportWriteResult result = WriteResultsReport(state_, target.string(), kAll, EnglishContext());
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Message.find(target.string()), std::string::npos) << result.Message;
  EXPECT_NE(result.Message.find(Reason(EACCES)), std::string::npos) << result.Message;
  EXPECT_EQ(ReadBytes(target), "older");
  EXPECT_EQ(Snapshot(dir_).size(), 1u);
}

}  // namespace
}  // namespace quorvel
