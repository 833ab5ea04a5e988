// States the results report refuses instead of writing a report that mixes two networks or pads
// missing cells with zeros, and a path the file system would cut at a NUL character. Neither
// creates, replaces nor leaves behind any file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "engine/results_report.h"
#include "engine/training_run.h"
#include "engine/whole_file.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";
constexpr ReportSections kAll{true, true, true, true, true, true, true};

ReportContext Context() { return {"12/18/2026", "12:34:56", NumberSeparators{}}; }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Xor as the setup page builds it, with recorded responses.
NetworkState TrainedXor() {
  NetworkState s;
  EXPECT_TRUE(ReadPatternText(s, kXor, "xor.net").Ok);
  s.PatternFileName = "xor.net";
  AllocateNetwork(s);
  s.NetworkType = "IntDev";
  ApplyNetworkType(s);
  s.InputHiddenWeights(1, 1) = 0.75;
  s.EpochsDone = 1000;
  s.SSEHistoryCount = 1;
  s.NetworkTrainedForPatterns = true;  // as the training run it stands for leaves it
  RecordNetworkResponses(s);
  return s;
}

// Reads another training file into the state as the load-file page does, the network untouched.
void ReadNewProblem(NetworkState& s, const char* text, const char* name) {
  s.SkipHiddenCount = false;
  ASSERT_TRUE(ReadPatternText(s, text, name).Ok);
  s.PatternFileName = name;
}

struct MismatchCase {
  const char* Name;
  std::function<void(NetworkState&)> Change;
  const char* FileName;  // the pattern file the message must name
};
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.Name; }

class NetworkOfAnotherProblem : public ::testing::TestWithParam<MismatchCase> {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
  testing::TempFolder folder_{"report-refusal"};
  const fs::path& dir_ = folder_.Path();
};

TEST_P(NetworkOfAnotherProblem, IsRefusedByTheBuilderAndTheWriter) {
  NetworkState s = TrainedXor();
  GetParam().Change(s);
  const std::string expected = std::string("The network has not been built for the pattern file ") +
                               GetParam().FileName + " yet. Set it up and train it on the setup page first.";
  EXPECT_EQ(ReportRefusal(s), expected);
  try {
    BuildResultsReport(s, kAll, Context());
    ADD_FAILURE() << "a report was built";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }

  const fs::path older = dir_ / "older.txt";
  { std::ofstream(older, std::ios::binary) << "older report"; }
  for (const fs::path& target : {dir_ / "new.txt", older}) {
    const ReportWriteResult result = WriteResultsReport(s, target.string(), kAll, Context());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, expected);
  }
  EXPECT_EQ(ReadBytes(older), "older report");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    States, NetworkOfAnotherProblem,
    ::testing::Values(
        // "Train A New Network On A New Problem", then parity4's four inputs and 16 patterns.
        MismatchCase{"MoreInputsAndPatterns",
                     [](NetworkState& s) {
                       std::string parity = "1 4 4 16\n";
                       for (int p = 0; p < 16; ++p)
                         for (int bit = 3; bit >= 0; --bit) parity += std::to_string((p >> bit) & 1) + " ";
                       for (int p = 0; p < 16; ++p) parity += std::to_string(__builtin_popcount(p) & 1) + " ";
                       ReadNewProblem(s, parity.c_str(), "parity4.net");
                     },
                     "parity4.net"},
        // The same layers but another hidden-unit count in the file.
        MismatchCase{"OtherHiddenCount", [](NetworkState& s) { ReadNewProblem(s, "1 3 2 4 0 0 0 1 1 0 1 1 0 1 1 0", "xor3.net"); },
                     "xor3.net"},
        // Another problem of the very same layers: the tables fit, but hold xor's network.
        MismatchCase{"SameLayersOtherProblem",
                     [](NetworkState& s) { ReadNewProblem(s, "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 1", "or2.net"); },
                     "or2.net"},
        // Two outputs where the network has one.
        MismatchCase{"MoreOutputs",
                     [](NetworkState& s) { ReadNewProblem(s, "2 2 2 2 0 0 1 1 0 1 1 0", "two.net"); }, "two.net"},
        // A pattern file read, no network built at all.
        MismatchCase{"NoNetworkYet",
                     [](NetworkState& s) {
                       s = NetworkState{};
                       ReadNewProblem(s, kXor, "xor.net");
                     },
                     "xor.net"}),
    [](const auto& param) { return std::string(param.param.Name); });

// A training run's observer that watches nothing.
class QuietObserver final : public TrainingObserver {
 public:
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout&) override {}
  bool StopRequested() override { return false; }
  void RunEnded(const Printout&) override {}
};

// The network built for the loaded file is reported; so is one that a generalisation file of
// the same layers kept.
TEST(NetworkOfTheLoadedProblem, IsReported) {
  NetworkState s = TrainedXor();
  EXPECT_EQ(ReportRefusal(s), "");
  EXPECT_NO_THROW(BuildResultsReport(s, kAll, Context()));

  // A new training file of the same layers: the setup page builds the network for it when it
  // opens, with zero weights and xor's figures still in the state, so it is reported only once
  // a training run has started on it.
  ReadNewProblem(s, "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 1", "or2.net");
  AllocateNetwork(s);
  EXPECT_EQ(ReportRefusal(s), "The network has not been trained on the pattern file or2.net yet. Train it on the "
                              "setup page first.");
  EXPECT_THROW(BuildResultsReport(s, kAll, Context()), std::invalid_argument);
  s.NetworkType = "IntDev";
  s.LearningRate = 0.5;
  s.StopAtMaxEpochs = true;
  s.MaxEpochs = 3;
  s.PrintInterval = 1;
  s.HitCriterion = 0.1;
  s.FreshStart = true;
  QuietObserver observer;
  RunTraining(s, observer, s.MaxEpochs);
  EXPECT_EQ(s.EpochsDone, 3);
  EXPECT_EQ(ReportRefusal(s), "");

  s.SkipHiddenCount = true;
  ASSERT_TRUE(ReadPatternText(s, "1 7 2 2 1 1 0 0 0 1", "general.net").Ok);
  s.PatternFileName = "general.net";
  EXPECT_EQ(ReportRefusal(s), "");
  EXPECT_NE(BuildResultsReport(s, kAll, Context()).find("With File: general.net\r"), std::string::npos);
}

// Tables taken as a training problem (how the Python module reads arrays) are a new problem as
// a training file is: the network built for them is not reported before it is trained, neither
// after another network was trained nor in a state that never trained one.
TEST(NetworkOfTheLoadedProblem, FromTablesIsReportedOnlyOnceTrained) {
  const double inputs[] = {0, 0, 0, 1, 1, 0, 1, 1};
  const double targets[] = {0, 1, 1, 1};
  NetworkState trained = TrainedXor(), fresh;
  for (NetworkState* s : {&trained, &fresh}) {
    ASSERT_TRUE(LoadPatternTables(*s, 2, 1, 4, 2, inputs, targets, "or-table").Ok);
    s->PatternFileName = "or-table";
    AllocateNetwork(*s);
    EXPECT_EQ(ReportRefusal(*s), "The network has not been trained on the pattern file or-table yet. Train it on the "
                                 "setup page first.");
    EXPECT_THROW(BuildResultsReport(*s, kAll, Context()), std::invalid_argument);
  }
}

// The file system's calls end a path at its first NUL: "results\0x.txt" would replace "results".
TEST(ReportPath, WithANulCharacterIsRefused) {
  const testing::TempFolder folder("report-nul");
  const fs::path& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  { std::ofstream(dir / "results", std::ios::binary) << "older"; }
  const std::string path = (dir / "results").string() + std::string(1, '\0') + "x.txt";
  const ReportWriteResult result = WriteResultsReport(TrainedXor(), path, kAll, Context());
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Message.find("NUL"), std::string::npos) << result.Message;
  EXPECT_NE(result.Message.find((dir / "results").string() + "\\0x.txt"), std::string::npos) << result.Message;
  EXPECT_EQ(result.Message.find('\0'), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "results"), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The same for every file written whole (the command line's SSE history, PDF print-outs and
// the Explore exports go through WriteWholeFile too).
TEST(ReportPath, EveryWholeFileWriteRefusesANulCharacter) {
  const testing::TempFolder folder("whole-nul");
  const fs::path& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  { std::ofstream(dir / "history", std::ios::binary) << "older"; }
  const std::string path = (dir / "history").string() + std::string(1, '\0') + ".csv";
  const auto error = WriteWholeFile(path, "new");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Reason, "it contains a NUL character");
  const ReportWriteResult written = WriteFileWhole(path, "new");
  EXPECT_FALSE(written.Ok);
  EXPECT_NE(written.Message.find((dir / "history").string() + "\\0.csv"), std::string::npos) << written.Message;
  EXPECT_EQ(ReadBytes(dir / "history"), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quorvel
