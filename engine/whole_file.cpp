#include "engine/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace quorvel {
namespace {

std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

WholeFileError Error(std::string step, int error) { return {std::move(step), Reason(error)}; }

// The file that a write really replaces: a symbolic link is followed, so the link stays a link.
std::filesystem::path FinalTarget(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path given(path);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(given, ec))) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(given, ec);
    if (!ec) return resolved;
  }
  return given;
}

// Creates a new, empty file with a unique name in `folder`; mode 0666 less the umask.
int CreateTemporary(const std::filesystem::path& folder, std::string& name, int& error) {
  static std::atomic<unsigned> counter{0};
  const auto pid = static_cast<unsigned long>(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string leaf = ".report-" + std::to_string(pid) + "-" + std::to_string(counter++) + "-" +
                             std::to_string(tick % 1000000007ULL) + ".tmp";
    name = (folder / leaf).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
    if (error != EEXIST && error != EINTR) return -1;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

WholeFileWriter::~WholeFileWriter() { Abandon(); }

void WholeFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  fd_ = -1;
  temporary_.clear();
}

std::optional<WholeFileError> WholeFileWriter::Open(const std::string& path) {
  Abandon();
  // The system's calls would see the path only up to its first NUL: another file than the one named.
  if (path.find('\0') != std::string::npos) return WholeFileError{"the name cannot be used", "it contains a NUL character"};
  target_ = FinalTarget(path);
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";

  // An existing file keeps its permission bits when it is replaced.
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  const bool replacing = exists && S_ISREG(old.st_mode);
  if (exists && S_ISDIR(old.st_mode)) return Error("cannot replace the file", EISDIR);
  if (exists && !replacing) return WholeFileError{"cannot replace the file", "it is not a regular file"};

  int error = 0;
  fd_ = CreateTemporary(folder_, temporary_, error);
  if (fd_ < 0) {
    temporary_.clear();
    return Error("cannot create a temporary file in \"" + folder_.string() + "\"", error);
  }
  if (replacing) {
    if (::fchmod(fd_, old.st_mode & 07777) != 0) {
      error = errno;
      Abandon();
      return Error("cannot set the file's permissions", error);
    }
    // Keep the owner and group too where the system allows it (as a rule only for root).
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Not allowed: the new file belongs to whoever saves it, as a newly created file would.
    }
  }
  return std::nullopt;
}

std::optional<WholeFileError> WholeFileWriter::Append(std::string_view bytes) {
  if (fd_ < 0) return WholeFileError{"cannot write the file", "it is not open"};
  int error = 0;
  if (!WriteAll(fd_, bytes, error)) {
    Abandon();
    return Error("cannot write the file", error);
  }
  return std::nullopt;
}

std::optional<WholeFileError> WholeFileWriter::Finish() {
  if (fd_ < 0) return WholeFileError{"cannot write the file", "it is not open"};
  if (::fsync(fd_) != 0) {
    const int error = errno;
    Abandon();
    return Error("cannot flush the file to disk", error);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    Abandon();
    return Error("cannot close the file", error);
  }
  return std::nullopt;
}

std::optional<WholeFileError> WholeFileWriter::Commit() {
  if (fd_ >= 0)
    if (auto failed = Finish()) return failed;
  if (temporary_.empty()) return WholeFileError{"cannot replace the file", "nothing was written"};
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Abandon();
    return Error("cannot replace the file", error);
  }
  temporary_.clear();
  // Make the rename itself durable; the new file is complete and in place whatever this gives.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<WholeFileError> WriteWholeFile(const std::string& path, std::string_view bytes) {
  WholeFileWriter writer;
  if (auto failed = writer.Open(path)) return failed;
  if (auto failed = writer.Append(bytes)) return failed;
  return writer.Commit();
}

}  // namespace quorvel
