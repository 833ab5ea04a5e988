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

std::optional<WholeFileError> WriteWholeFile(const std::string& path, std::string_view bytes) {
  // The system's calls would see the path only up to its first NUL: another file than the one named.
  if (path.find('\0') != std::string::npos) return WholeFileError{"the name cannot be used", "it contains a NUL character"};
  const std::filesystem::path target = FinalTarget(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  // An existing file keeps its permission bits when it is replaced.
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  const bool replacing = exists && S_ISREG(old.st_mode);
  if (exists && S_ISDIR(old.st_mode)) return Error("cannot replace the file", EISDIR);
  if (exists && !replacing) return WholeFileError{"cannot replace the file", "it is not a regular file"};

  int error = 0;
  std::string temporary;
  const int fd = CreateTemporary(folder, temporary, error);
  if (fd < 0) return Error("cannot create a temporary file in \"" + folder.string() + "\"", error);

  auto abandon = [&](std::string step, int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Error(std::move(step), code);
  };
  if (replacing) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon("cannot set the file's permissions", errno);
    // Keep the owner and group too where the system allows it (as a rule only for root).
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not allowed: the new file belongs to whoever saves it, as a newly created file would.
    }
  }
  if (!WriteAll(fd, bytes, error)) return abandon("cannot write the file", error);
  if (::fsync(fd) != 0) return abandon("cannot flush the file to disk", errno);
  if (::close(fd) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return Error("cannot close the file", error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return Error("cannot replace the file", error);
  }
  // Make the rename itself durable; the new file is complete and in place whatever this gives.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace quorvel
