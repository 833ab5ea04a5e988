// A save past the process's file-size limit, in a child process that starts with the default
// disposition of SIGXFSZ and runs the programs' own start-up setting: the write fails, the save
// says why, and neither a temporary file nor a changed older file is left.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "engine/file_size_signal.h"
#include "engine/pattern_file.h"
#include "engine/results_report.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Xor with a full SSE history: a report of some 40 KB.
void BuildNetwork(NetworkState& s) {
  ASSERT_TRUE(ReadPatternText(s, "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n", "xor.net").Ok);
  s.PatternFileName = "xor.net";
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  s.SSEHistoryCount = kMaxHistory;
  for (int k = 1; k <= kMaxHistory; ++k) s.SSEHistory[static_cast<std::size_t>(k)] = {double(k - 1) * 10, 1.0 / k};
}

// What the child process saw, handed back through a pipe.
struct ChildOutcome {
  bool Exited = false;      // ended by itself, not by a signal
  int Signal = 0;           // the signal that ended it, if one did
  std::string Message;      // the save's message ("saved" when it succeeded)
};

// Forks; the child sets the default disposition of SIGXFSZ, lowers its file-size limit to
// `limit`, runs the start-up setting and saves the report to `target`.
ChildOutcome SaveInChild(const NetworkState& state, const fs::path& target, rlim_t limit) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit fileSize{};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(3);
    IgnoreFileSizeSignal();
    constexpr ReportSections kAll{true, true, true, true, true, true, true};
    const ReportWriteResult result =
        WriteResultsReport(state, target.string(), kAll, ReportContext{"12/18/2026", "12:34:56", NumberSeparators{}});
    const std::string message = result.Ok ? std::string("saved") : result.Message;
    const ssize_t written = ::write(channel[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 4);
  }
  ::close(channel[1]);
  ChildOutcome outcome;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) outcome.Message.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
  outcome.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

class FileSizeLimit : public ::testing::TestWithParam<rlim_t> {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
  testing::TempFolder folder_{"file-size-test"};
  const fs::path& dir_ = folder_.Path();
};

// Limits below the report's size: none at all (the first write fails), and one reached within
// the report (a short write, then the failing one).
TEST_P(FileSizeLimit, SaveFailsWithItsReasonAndLeavesNoTrace) {
  NetworkState state;
  BuildNetwork(state);
  const fs::path target = dir_ / "results.txt";
  const std::string older = "an older report\r\n";
  { std::ofstream(target, std::ios::binary) << older; }

  const ChildOutcome outcome = SaveInChild(state, target, GetParam());
  ASSERT_TRUE(outcome.Exited) << "the saving process was ended by signal " << outcome.Signal << " ("
                              << ::strsignal(outcome.Signal) << ")";
  EXPECT_NE(outcome.Message.find(target.string()), std::string::npos) << outcome.Message;
  EXPECT_NE(outcome.Message.find(std::generic_category().message(EFBIG)), std::string::npos) << outcome.Message;
  EXPECT_EQ(ReadBytes(target), older);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    ++files;
    EXPECT_EQ(entry.path(), target) << "left behind";
  }
  EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit, ::testing::Values(rlim_t{0}, rlim_t{1}, rlim_t{4096}),
                         [](const auto& param) { return "Bytes" + std::to_string(param.param); });

}  // namespace
}  // namespace quorvel
