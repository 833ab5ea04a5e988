// The two programs started as a user starts them, under a file-size limit and with the default
// disposition of SIGXFSZ: a write past the limit fails inside the program, which goes on and
// ends by itself instead of being killed. Each program writes its start window's picture
// (--screenshot), a file larger than the limit.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../engine/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr rlim_t kLimit = 1024;  // far below any window's picture

struct ProgramCase {
  const char* Name;
  const char* Executable;
  const char* Picture;  // the file the program writes for --screenshot=<dir>/shot.png
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.Name; }

class ProgramUnderFileSizeLimit : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
  quorvel::testing::TempFolder folder_{"program-limit"};
  const fs::path& dir_ = folder_.Path();
};

TEST_P(ProgramUnderFileSizeLimit, EndsByItselfWhenAWriteFails) {
  const ProgramCase& c = GetParam();
  const std::string flag = "--screenshot=" + (dir_ / "shot.png").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Whatever this test process was given, the program starts as a shell would start it.
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit fileSize{};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = kLimit;
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(120);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(c.Executable, c.Executable, flag.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << c.Name << " was ended by signal " << WTERMSIG(status) << " ("
                                    << ::strsignal(WTERMSIG(status)) << ")";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The picture was cut at the limit: the write past it did happen, and failed.
  const fs::path picture = dir_ / c.Picture;
  ASSERT_TRUE(fs::exists(picture)) << picture;
  EXPECT_EQ(fs::file_size(picture), kLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramUnderFileSizeLimit,
    ::testing::Values(ProgramCase{"Trainer", QUORVEL_TRAINER, "shot-LoadFile.png"},
                      ProgramCase{"UninstallLauncher", QUORVEL_UNINSTALL, "shot.png"}),
    [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
