// Where a pattern file comes from: kinds of path the readers refuse without waiting on them,
// read errors with the system's reason, and blank space of any length before the counts.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine_test_support.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using testing::Snapshot;
using testing::TempFolder;

constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

class PatternFileSources : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  TempFolder folder_{"pattern_sources"};
  const std::filesystem::path& dir_ = folder_.Path();
};

// The two readers of a path, each giving its message (empty when it read the file).
struct PathReader {
  const char* Name;
  std::function<std::string(const std::string& path)> Read;
};

const PathReader kReaders[] = {
    {"ReadPatternFile",
     [](const std::string& path) {
       NetworkState s;
       const PatternFileResult r = ReadPatternFile(s, path, "p.net");
       return r.Ok ? std::string() : r.Message;
     }},
    {"ReadPatternFileHead", [](const std::string& path) {
       const PatternFileHeadResult r = ReadPatternFileHead(path, "p.net");
       return r.Ok ? std::string() : r.Message;
     }}};

// A named pipe with no writer: a reader that opens it the ordinary way waits in open() until
// a writer comes. The test opens the writing end itself if the reader has not returned in
// time, so that a reader which waits makes the test fail rather than hang.
TEST_F(PatternFileSources, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = (dir_ / "pipe.net").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = (dir_ / "link.net").string();
  std::filesystem::create_symlink(pipe, link);
  for (const PathReader& reader : kReaders) {
    for (const std::string& path : {pipe, link}) {
      auto message = std::async(std::launch::async, reader.Read, path);
      if (message.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << reader.Name << " waited on the named pipe " << path;
        const int writer = open(pipe.c_str(), O_WRONLY);
        if (writer >= 0) close(writer);
      }
      EXPECT_EQ(message.get(), "The pattern file \"p.net\" cannot be opened: it is a named pipe (FIFO), not a regular file.")
          << reader.Name << " " << path;
    }
  }
}

struct KindCase {
  const char* Name;
  std::string Path;
  const char* Kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Name; }

class PathKindTest : public ::testing::TestWithParam<KindCase> {};

// Devices stream (the zero device without end) and a folder is not a file: each is named for
// what it is, by both readers, before anything is read.
TEST_P(PathKindTest, IsRefusedNamingWhatThePathIs) {
  const KindCase& c = GetParam();
  if (!std::filesystem::exists(c.Path)) GTEST_SKIP() << c.Path << " does not exist here";
  for (const PathReader& reader : kReaders)
    EXPECT_EQ(reader.Read(c.Path), std::string("The pattern file \"p.net\" cannot be opened: it is ") + c.Kind + ".")
        << reader.Name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PathKindTest,
                         ::testing::Values(KindCase{"NullDevice", "/dev/null", "a character device, not a regular file"},
                                           KindCase{"ZeroDevice", "/dev/zero", "a character device, not a regular file"},
                                           KindCase{"Terminal", "/dev/tty", "a character device, not a regular file"},
                                           KindCase{"LoopDevice", "/dev/loop0", "a block device, not a regular file"},
                                           KindCase{"Folder", "/", "a folder, not a file"}),
                         [](const auto& tp) { return std::string(tp.param.Name); });

TEST_F(PatternFileSources, SocketIsRefusedNamingIt) {
  const std::string path = (dir_ / "s.net").string();
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const PathReader& reader : kReaders)
    EXPECT_EQ(reader.Read(path), "The pattern file \"p.net\" cannot be opened: it is a socket, not a regular file.")
        << reader.Name;
  close(fd);
}

// This process's own memory, read from address 0, fails with an input/output error: the read
// error is reported as such, with the system's reason, not as a file that ends early.
TEST_F(PatternFileSources, ReadErrorIsReportedWithTheSystemsReason) {
  const std::string path = "/proc/self/mem";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " cannot be read here";
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, kXor, "xor.net"));
  const std::string before = Snapshot(s);
  const PatternFileResult r = ReadPatternFile(s, path, "mem.net");
  EXPECT_EQ(r.Message, "The pattern file \"mem.net\" cannot be read: " + std::string(std::strerror(EIO)) + ".");
  EXPECT_EQ(Snapshot(s), before);
  const PatternFileHeadResult h = ReadPatternFileHead(path, "mem.net");
  EXPECT_EQ(h.Message, r.Message);
}

TEST_F(PatternFileSources, MissingFileIsRefusedWithTheSystemsReason) {
  for (const PathReader& reader : kReaders)
    EXPECT_EQ(reader.Read((dir_ / "none.net").string()),
              "The pattern file \"p.net\" cannot be opened: " + std::string(std::strerror(ENOENT)) + ".")
        << reader.Name;
}

struct SpacingCase {
  const char* Name;
  std::size_t Before;   // blank bytes before the first count
  std::size_t Between;  // blank bytes between the counts
};

void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.Name; }

class SpacingTest : public ::testing::TestWithParam<SpacingCase> {};

// Blanks, tabs, line breaks and commas of any length before and between the counts: the head
// reader takes tokens until it has four, as the full reader does.
TEST_P(SpacingTest, HeadAndFileReadTheSameCountsHoweverTheyAreSpaced) {
  const SpacingCase& c = GetParam();
  const auto blanks = [](std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(" \t\n,\r"[k % 5]);
    return out;
  };
  std::string text = blanks(c.Before);
  for (const char* count : {"1", "2", "2", "4"}) text += std::string(count) + (c.Between ? blanks(c.Between) : " ");
  text += "0 0 0 1 1 0 1 1 0 1 1 0\n";
  const auto path = std::filesystem::path(::testing::TempDir()) / ("spacing_" + std::to_string(getpid()) + ".net");
  std::ofstream(path, std::ios::binary) << text;
  const PatternFileHeadResult h = ReadPatternFileHead(path.string(), "g.net");
  ASSERT_TRUE(h.Ok) << h.Message;
  EXPECT_EQ(h.Head.NumOutputs, 1);
  EXPECT_EQ(h.Head.NumHidden, 2);
  EXPECT_EQ(h.Head.NumInputs, 2);
  EXPECT_EQ(h.Head.NumPatterns, 4);
  NetworkState s;
  const PatternFileResult r = ReadPatternFile(s, path.string(), "g.net");
  std::filesystem::remove(path);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(s.NumPatterns, 4);
  EXPECT_EQ(s.InputPatterns(4, 2), 1.0);
  EXPECT_EQ(s.TargetPatterns(4, 1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Spacings, SpacingTest,
                         ::testing::Values(SpacingCase{"None", 0, 0}, SpacingCase{"JustUnderOneMebibyte", (1 << 20) - 1, 0},
                                           SpacingCase{"OneMebibyte", 1 << 20, 0},
                                           SpacingCase{"JustOverOneMebibyte", (1 << 20) + 1, 0},
                                           SpacingCase{"ThreeMebibytes", 3 << 20, 0},
                                           SpacingCase{"MebibyteBetweenEachCount", 0, (1 << 20) + 7}),
                         [](const auto& tp) { return std::string(tp.param.Name); });

}  // namespace
}  // namespace quorvel
