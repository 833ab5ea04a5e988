// Where a whole-file write lands: a link to a file not yet made gets that file and stays a link,
// a link of another user is not followed, a pipe or device is written to directly only when the
// caller asks for it, and a signal that ends the program mid-write leaves no temporary file.

#include "engine/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below `dir`, relative to it; links shown with what they name.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = e.path().lexically_relative(dir).string();
    if (e.is_symlink()) name += " -> " + fs::read_symlink(e.path()).string();
    entries.insert(name);
  }
  return entries;
}

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  testing::TempFolder folder_{"whole-file"};
  const fs::path& dir_ = folder_.Path();
};

// ---- Links to files not yet made ----------------------------------------------------------

struct DanglingCase {
  const char* Name;
  const char* LinkText;  // what the link says; "@" stands for the test's folder
  const char* Lands;     // where the file must appear, relative to the folder
};
void PrintTo(const DanglingCase& c, std::ostream* os) { *os << c.Name; }

class DanglingLink : public WholeFile, public ::testing::WithParamInterface<DanglingCase> {};

TEST_P(DanglingLink, GetsTheFileItNamesAndStaysALink) {
  const DanglingCase& c = GetParam();
  fs::create_directory(dir_ / "links");
  fs::create_directory(dir_ / "links" / "sub");
  std::string text = c.LinkText;
  if (text[0] == '@') text = dir_.string() + text.substr(1);
  const fs::path link = dir_ / "links" / "report.txt";
  fs::create_symlink(text, link);
  const std::set<std::string> before = Entries(dir_);
  // Run from another folder: a relative target is taken from the link's folder, not this one.
  const auto error = WriteWholeFile(link.string(), "new\n");
  ASSERT_FALSE(error) << error->Step << ": " << error->Reason;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link).string(), text);
  EXPECT_EQ(ReadBytes(dir_ / c.Lands), "new\n");
  std::set<std::string> after = Entries(dir_);
  EXPECT_EQ(after.erase(c.Lands), 1u);
  EXPECT_EQ(after, before);  // nothing else made, no temporary file left
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DanglingLink,
    ::testing::Values(DanglingCase{"SameFolder", "made.txt", "links/made.txt"},
                      DanglingCase{"SubFolder", "sub/made.txt", "links/sub/made.txt"},
                      DanglingCase{"ParentFolder", "../made.txt", "made.txt"},
                      DanglingCase{"Absolute", "@/links/sub/made.txt", "links/sub/made.txt"}),
    [](const auto& param) { return std::string(param.param.Name); });

// A link to a link to a file not yet made, the second relative to its own folder.
TEST_F(WholeFile, AChainOfLinksIsFollowedToTheEnd) {
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("made.txt", dir_ / "sub" / "next.txt");
  fs::create_symlink("sub/next.txt", dir_ / "report.txt");
  ASSERT_FALSE(WriteWholeFile((dir_ / "report.txt").string(), "new"));
  EXPECT_EQ(ReadBytes(dir_ / "sub" / "made.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "sub" / "next.txt")));
}

TEST_F(WholeFile, ALinkOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  const fs::path link = dir_ / "planted.txt";
  fs::create_symlink(dir_ / "victim.txt", link);
  { std::ofstream(dir_ / "existing.txt") << "kept"; }
  fs::create_symlink(dir_ / "existing.txt", dir_ / "planted-existing.txt");
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::lchown((dir_ / "planted-existing.txt").c_str(), 65534, 65534), 0);
  for (const fs::path& p : {link, dir_ / "planted-existing.txt"}) {
    const auto error = WriteWholeFile(p.string(), "new");
    ASSERT_TRUE(error) << p;
    EXPECT_EQ(error->Reason, "it belongs to another user");
  }
  EXPECT_FALSE(fs::exists(dir_ / "victim.txt"));
  EXPECT_EQ(ReadBytes(dir_ / "existing.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

// A file its owner made read-only is not replaced: the rename would undo the protection that
// stops writing into it. Modes do not stop root, so as root the write runs in a child that is
// the ordinary user 65534, owning the folder and the file.
TEST_F(WholeFile, AReadOnlyFileIsNotReplaced) {
  const fs::path target = dir_ / "kept.txt";
  { std::ofstream(target) << "kept"; }
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(3);
    if (::access(dir_.c_str(), W_OK | X_OK) != 0) ::_exit(4);  // the temporary folder is out of its reach
    const auto error = WriteWholeFile(target.string(), "new");
    ::_exit(!error ? 1 : error->Step == "cannot replace the file" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "user 65534 cannot reach " << dir_;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: refused at another step, 3: no user 65534";
  EXPECT_EQ(ReadBytes(target), "kept");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"kept.txt"});
}

// ---- Pipes and devices --------------------------------------------------------------------

TEST_F(WholeFile, APipeIsWrittenToDirectlyOnlyWhenAskedFor) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const WholeFileOptions streams{.WriteStreamsDirectly = true};
  // No program reads from it: refused at once, not waited on.
  const auto unread = WriteWholeFile(fifo.string(), "lost", streams);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->Reason, "no program reads from it");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(WriteWholeFile(fifo.string(), "refused"));  // by default a pipe is never written
  EXPECT_FALSE(WriteWholeFile(fifo.string(), "through the pipe\n", streams));
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 17);
  EXPECT_STREQ(buffer, "through the pipe\n");
  ::close(reader);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"pipe"});

  // A character device, also through a link, as /dev/stdout is one.
  fs::create_symlink("/dev/null", dir_ / "null");
  EXPECT_FALSE(WriteWholeFile((dir_ / "null").string(), "gone", streams));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "null")));
}

// ---- Signals during the write ---------------------------------------------------------------

struct SignalCase {
  const char* Name;
  int Signal;
  int Raises;          // how often the signal is raised while the temporary file exists
  bool OwnHandler;     // the program handles it: the first sets a flag and ends at the next
  bool Ends;           // the program ends by the signal
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.Name; }

int gSignal = 0, gRaises = 0;
volatile sig_atomic_t gHandled = 0;
extern "C" void RaiseDuringWrite() {
  for (int i = 0; i < gRaises; ++i) ::raise(gSignal);
}
extern "C" void FlagAndEndAtTheNext(int signal) {
  gHandled = gHandled + 1;
  ::signal(signal, SIG_DFL);
}

class SignalDuringWrite : public WholeFile, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringWrite, LeavesNoTemporaryFileAndTheOlderFileIntact) {
  const SignalCase& c = GetParam();
  const fs::path target = dir_ / "report.txt";
  { std::ofstream(target) << "older"; }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(c.Signal, c.OwnHandler ? FlagAndEndAtTheNext : SIG_DFL);
    gSignal = c.Signal;
    gRaises = c.Raises;
    SetWholeFileTemporaryHook(RaiseDuringWrite);
    const auto error = WriteWholeFile(target.string(), "new");
    // The write went on: the handler saw the signal, and the program's disposition is its own.
    struct sigaction now {};
    ::sigaction(c.Signal, nullptr, &now);
    const bool restored = now.sa_handler == SIG_DFL;  // as the program's handler left it
    ::_exit(error ? 10 : gHandled != 1 ? 11 : !restored ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (c.Ends) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.Signal);
    EXPECT_EQ(ReadBytes(target), "older");
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(target), "new");
  }
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"report.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringWrite,
    ::testing::Values(SignalCase{"Terminate", SIGTERM, 1, false, true},
                      SignalCase{"HangUp", SIGHUP, 1, false, true},
                      SignalCase{"InterruptUnhandled", SIGINT, 1, false, true},
                      // quorvel-train's Ctrl-C: the first asks the run to stop and the write
                      // goes on; a second ends the program, and the temporary file goes with it.
                      SignalCase{"FirstCtrlC", SIGINT, 1, true, false},
                      SignalCase{"SecondCtrlC", SIGINT, 2, true, true}),
    [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace quorvel
