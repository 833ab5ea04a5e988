// quorvel-train with network files, run as a user runs it: a network saved after N epochs and
// trained M more gives the weights of N + M in one go, its report is the same byte for byte, the
// pattern file is found beside it or inside it, and a changed pattern file or a bad network file
// is reported.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace quorvel {
namespace {

using testing::ProgramResult;
using testing::RunProgram;

// Each test starts the trainer as its own process and judges it by exit status, output streams and
// the files it leaves. The fixture gives the test a private folder with its own copy of xor.net,
// so a test may delete or overwrite the patterns. The usual path is to train from xor.net, save a
// .qnet file, load that in a second process and compare, so what the first run knew reaches the
// second through files alone.
const std::string kExamples = QUORVEL_EXAMPLES;

// Messages are compared literally and system wording such as "No such file or directory" follows
// the locale, so the run is pinned to C.
ProgramResult Train(const std::vector<std::string>& args) {
  return RunProgram(QUORVEL_TRAIN, args, {"LC_ALL=C", "LANG=C"});
}

// A file that cannot be opened reads as an empty string, so two equal reads prove something only
// if one is known to hold text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a network file from the network type to the last weight: the network itself.
std::string WeightsOf(const std::string& networkFile) {
  // If a keyword is missing the result carries the file's own path, so two different files without
  // a network compare as unequal and the failure names them.
  const std::string text = ReadFile(networkFile);
  const std::size_t from = text.find("network-type");
  const std::size_t to = text.find("learning-rate");
  return from == std::string::npos || to == std::string::npos ? "no network in " + networkFile
                                                              : text.substr(from, to - from);
}

class NetworkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep tests running at the same time apart. A parameterized
    // test's name holds a slash before the parameter's name, so the folder is nested and
    // create_directories must make its parent too.
    dir_ = std::filesystem::temp_directory_path() /
           ("network-file-cli-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // copy_file fails if its target exists, so a folder left by an interrupted run has to go
    // first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(kExamples + "/xor.net", dir_ / "xor.net");
  }
  void TearDown() override {
    // The error_code overload reports a failed removal without throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// One way to cut a training of N + M epochs in two. Settings go only to the runs that start from
// the pattern file.
struct Split {
  const char* Name;
  std::vector<std::string> Settings;
  int N, M;
};

class NetworkFilesSplit : public NetworkFiles, public ::testing::WithParamInterface<Split> {};

TEST_P(NetworkFilesSplit, NThenMEpochsGiveTheWeightsOfNPlusMInOneGo) {
  const Split& split = GetParam();
  auto args = [&](std::vector<std::string> head) {
    head.insert(head.end(), split.Settings.begin(), split.Settings.end());
    return head;
  };
  ASSERT_EQ(Train(args({Path("xor.net"), "--seed=5", "--epochs=" + std::to_string(split.N),
                        "--save-network=" + Path("n.qnet")}))
                .Status,
            0);
  // Neither the settings nor the seed are given again: the weights can match only if the network
  // file restores whatever the training depends on.
  const ProgramResult more =
      Train({"--load-network=" + Path("n.qnet"), "--epochs=" + std::to_string(split.M), "--save-network=" + Path("nm.qnet")});
  ASSERT_EQ(more.Status, 0) << more.Err;
  ASSERT_EQ(Train(args({Path("xor.net"), "--seed=5", "--epochs=" + std::to_string(split.N + split.M),
                        "--save-network=" + Path("once.qnet")}))
                .Status,
            0);
  EXPECT_EQ(WeightsOf(Path("nm.qnet")), WeightsOf(Path("once.qnet")));
  // Guards against an empty success: if the last M epochs changed nothing, the equality above
  // would hold without any resuming.
  EXPECT_NE(WeightsOf(Path("n.qnet")), WeightsOf(Path("once.qnet")));
  // The line breaks on both sides make the number match whole: with 40 and 60, "epochs-done 100"
  // is found but 1000 would not be.
  EXPECT_NE(ReadFile(Path("nm.qnet")).find("\nepochs-done " + std::to_string(split.N + split.M) + "\n"),
            std::string::npos);
}

// In the last case the first run stops at epoch 10, which is no multiple of its print interval of
// 7, and only one epoch follows.
INSTANTIATE_TEST_SUITE_P(
    Orders, NetworkFilesSplit,
    ::testing::Values(Split{"FixedOrderSigmoid", {"--fixed-order", "--no-all-hits"}, 40, 60},
                      Split{"RandomOrderValue", {"--type=value", "--rate=0.05", "--no-all-hits"}, 37, 21},
                      Split{"RandomOrderDirect", {"--direct", "--hidden=1", "--print-interval=7"}, 10, 1}),
    [](const ::testing::TestParamInfo<Split>& param) { return std::string(param.param.Name); });

TEST_F(NetworkFiles, TheOpenedNetworkGivesTheSameReportByteForByte) {
  // A fixed date and time keep the clock out of the reports, which could not match byte for byte
  // otherwise.
  const std::vector<std::string> report{"--sections=all", "--date=1/2/2027", "--time=03:04:05"};
  std::vector<std::string> first{Path("xor.net"), "--type=value", "--rate=0.01", "--seed=2", "--epochs=200",
                                 "--report=" + Path("before.txt"), "--save-network=" + Path("x.qnet")};
  first.insert(first.end(), report.begin(), report.end());
  ASSERT_EQ(Train(first).Status, 0);
  std::vector<std::string> again{"--load-network=" + Path("x.qnet"), "--epochs=0", "--report=" + Path("after.txt")};
  again.insert(again.end(), report.begin(), report.end());
  const ProgramResult opened = Train(again);
  ASSERT_EQ(opened.Status, 0) << opened.Err;
  EXPECT_EQ(opened.Out, "");  // no epochs trained, no printout
  const std::string before = ReadFile(Path("before.txt"));
  // Two missing reports would both read as empty and compare equal, so the first must hold text.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(ReadFile(Path("after.txt")), before);
}

TEST_F(NetworkFiles, ThePatternFileIsFoundInsideOrBesideTheNetworkFile) {
  ASSERT_EQ(Train({Path("xor.net"), "--seed=1", "--epochs=50", "--save-network=" + Path("beside.qnet")}).Status, 0);
  ASSERT_EQ(Train({Path("xor.net"), "--seed=1", "--epochs=50", "--embed-patterns",
                   "--save-network=" + Path("inside.qnet")})
                .Status,
            0);
  std::filesystem::create_directories(dir_ / "class");
  // The move leaves the network file with no xor.net beside it, so only the embedded copy can
  // supply the patterns.
  std::filesystem::rename(Path("inside.qnet"), Path("class/inside.qnet"));

  const ProgramResult beside = Train({"--load-network=" + Path("beside.qnet"), "--epochs=10"});
  EXPECT_EQ(beside.Status, 0) << beside.Err;
  EXPECT_EQ(beside.Err, "");
  // Alone in its folder, the embedded pattern file serves.
  const ProgramResult inside =
      Train({"--load-network=" + Path("class/inside.qnet"), "--epochs=10", "--save-network=" + Path("class/more.qnet")});
  EXPECT_EQ(inside.Status, 0) << inside.Err;
  // Both networks had the same seed and 50 epochs, so ten more must print the same wherever the
  // patterns came from.
  EXPECT_EQ(inside.Out, beside.Out);
  // Embedding carries over to the next save although --embed-patterns was not repeated.
  EXPECT_NE(ReadFile(Path("class/more.qnet")).find("\npattern-file-embedded "), std::string::npos);

  // Must follow the run on beside.qnet above, which still needed this file.
  std::filesystem::remove(Path("xor.net"));
  const ProgramResult missing = Train({"--load-network=" + Path("beside.qnet"), "--epochs=10"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_NE(missing.Err.find("xor.net\" cannot be opened: No such file or directory"), std::string::npos)
      << missing.Err;
}

TEST_F(NetworkFiles, AChangedPatternFileIsSaidAndABadNetworkFileRefused) {
  ASSERT_EQ(Train({Path("xor.net"), "--seed=1", "--epochs=20", "--save-network=" + Path("x.qnet")}).Status, 0);
  {
    // The inner block closes the stream, so the text is on disk before the trainer reads it.
    std::ofstream changed(Path("xor.net"), std::ios::binary | std::ios::trunc);
    // The targets 0 1 1 1 are those of inclusive or; a changed content is only warned about, and
    // the run still ends with status 0.
    changed << "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n1\n";
  }
  const ProgramResult warned = Train({"--load-network=" + Path("x.qnet"), "--epochs=5"});
  EXPECT_EQ(warned.Status, 0) << warned.Err;
  EXPECT_NE(warned.Err.find("is not the pattern file the network was trained on (its SHA-256 differs)"),
            std::string::npos)
      << warned.Err;

  {
    std::ofstream cut(Path("cut.qnet"), std::ios::binary);
    const std::string whole = ReadFile(Path("x.qnet"));
    cut << whole.substr(0, whole.find("learning-rate"));
  }
  const ProgramResult refused = Train({"--load-network=" + Path("cut.qnet"), "--epochs=5"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_NE(refused.Err.find("line 17: the file ends here, before \"learning-rate\" (it is cut short)"),
            std::string::npos)
      << refused.Err;

  const ProgramResult fixedByFile = Train({"--load-network=" + Path("x.qnet"), "--hidden=4"});
  EXPECT_EQ(fixedByFile.Status, 2);
  EXPECT_NE(fixedByFile.Err.find("option '--hidden' cannot be used with --load-network (the network file fixes it)"),
            std::string::npos)
      << fixedByFile.Err;
  // Saving to this path would replace the patterns the run was started from.
  const ProgramResult overPatterns = Train({Path("xor.net"), "--save-network=" + Path("xor.net")});
  EXPECT_EQ(overPatterns.Status, 2);
  EXPECT_NE(overPatterns.Err.find("is the pattern file"), std::string::npos) << overPatterns.Err;
}

}  // namespace
}  // namespace quorvel
