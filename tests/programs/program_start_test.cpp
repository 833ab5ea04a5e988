// The two programs started as a user starts them, with no display (offscreen) and with the
// default disposition of SIGXFSZ and SIGTERM: each comes up (its platform plugin loaded), has
// set SIGXFSZ to be ignored from its first line on, so that a write past a file-size limit fails
// inside the program instead of killing it, and ends by SIGTERM as any program does, not by a
// crash. Neither takes a command line of its own.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct ProgramCase {
  const char* Name;
  const char* Executable;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.Name; }

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The signals a process ignores, from the SigIgn line of /proc/PID/status.
unsigned long long IgnoredSignals(pid_t pid) {
  const std::string status = ProcFile(pid, "status");
  const std::size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return 0;
  return std::strtoull(status.c_str() + at + 7, nullptr, 16);
}

class StartedProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(StartedProgram, ComesUpIgnoringTheFileSizeSignalAndEndsBySIGTERM) {
  const ProgramCase& c = GetParam();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Whatever this test process was given, the program starts as a shell would start it.
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(c.Executable, c.Executable, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  // Up once the offscreen platform plugin is mapped: QApplication stands, past the program's
  // own set-up of its signals.
  int status = 0;
  bool up = false;
  while (!up) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    ASSERT_EQ(ended, 0) << c.Name << " ended before it came up: "
                        << (WIFSIGNALED(status) ? std::string("signal ") + ::strsignal(WTERMSIG(status))
                                                : "exit " + std::to_string(WEXITSTATUS(status)));
    up = ProcFile(pid, "maps").find("libqoffscreen") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(IgnoredSignals(pid) & (1ULL << (SIGXFSZ - 1)), 0u) << c.Name << " does not ignore SIGXFSZ";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << c.Name << " exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << ::strsignal(WTERMSIG(status));
}

INSTANTIATE_TEST_SUITE_P(Programs, StartedProgram,
                         ::testing::Values(ProgramCase{"Trainer", QUORVEL_TRAINER},
                                           ProgramCase{"UninstallLauncher", QUORVEL_UNINSTALL}),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
