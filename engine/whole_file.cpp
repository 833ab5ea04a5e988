#include "engine/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace quorvel {
namespace {

std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

WholeFileError Error(std::string step, int error) { return {std::move(step), Reason(error)}; }

std::atomic<void (*)()> gTemporaryHook{nullptr};

// ---- The file a write really replaces ----------------------------------------------------

// Where the write goes: `target` is the path to rename over (or to open, for a stream), `exists`
// tells whether something is there and `info` what it is.
struct Destination {
  std::filesystem::path target;
  bool exists = false;
  struct stat info {};
};

// Follows the symbolic links of `given` to the file they name, made or not. A link that names a
// file not yet made is followed by reading it, its relative target taken from the link's folder
// (the system's own resolution gives up on a dangling link). Each link followed must belong to
// this user or to root: a link another user planted in a shared folder would send the write
// wherever that user chose.
std::optional<WholeFileError> Resolve(const std::filesystem::path& given, Destination& where) {
  std::filesystem::path path = given;
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (link.st_uid != ::geteuid() && link.st_uid != 0)
      return WholeFileError{"cannot follow the link \"" + path.string() + "\"", "it belongs to another user"};
    if (hops >= 40) return Error("cannot follow the link \"" + given.string() + "\"", ELOOP);
    // Where the link leads exists: the system resolves it (this also covers the links of /proc,
    // whose text names no path, such as "pipe:[1234]").
    struct stat led {};
    if (::stat(path.c_str(), &led) == 0) {
      if (!S_ISREG(led.st_mode) && !S_ISDIR(led.st_mode)) {
        where.target = path;  // a stream or device is opened through the link itself
        where.exists = true;
        where.info = led;
        return std::nullopt;
      }
      std::error_code ec;
      std::filesystem::path real = std::filesystem::canonical(path, ec);
      if (ec) return Error("cannot follow the link \"" + path.string() + "\"", ec.value());
      path = std::move(real);
      break;
    }
    std::array<char, PATH_MAX> text{};
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return Error("cannot follow the link \"" + path.string() + "\"", errno);
    if (static_cast<std::size_t>(length) >= text.size())
      return Error("cannot follow the link \"" + path.string() + "\"", ENAMETOOLONG);
    const std::filesystem::path next(std::string(text.data(), static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  where.target = path;
  where.exists = ::stat(path.c_str(), &where.info) == 0;
  return std::nullopt;
}

// True when `info` is the file standard output or standard error writes to.
bool IsAnOpenOutput(const struct stat& info) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (::fstat(fd, &open) == 0 && open.st_dev == info.st_dev && open.st_ino == info.st_ino) return true;
  }
  return false;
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

// A pipe, terminal or character device: written to directly, as a command's output. A pipe no
// program reads from is refused at once rather than waited on.
std::optional<WholeFileError> WriteStream(const std::filesystem::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) return WholeFileError{"cannot write to the pipe", "no program reads from it"};
    return Error("cannot open the file", errno);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int error = 0;
  const bool written = WriteAll(fd, bytes, error);
  if (::close(fd) != 0 && written && errno != EINTR) return Error("cannot close the file", errno);
  if (!written) return Error("cannot write the file", error);
  return std::nullopt;
}

// ---- The temporary file and the signals that would leave it behind ------------------------

// Each open write registers its temporary file for the signal handler in a slot of its own: the
// names are fixed buffers, set before the handler can see them, so the handler needs nothing but
// unlink. The handlers are installed while at least one slot is taken.
constexpr std::size_t kSlots = 8;
std::mutex gRegistryMutex;
char gTemporaryNames[kSlots][PATH_MAX + 1];
volatile sig_atomic_t gTemporaryRegistered[kSlots] = {};
int gGuards = 0;  // slots taken, under gRegistryMutex
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[kEndingSignals.size()];
volatile sig_atomic_t gInstalled[kEndingSignals.size()];

extern "C" void OnEndingSignal(int signal, siginfo_t* info, void* context);

struct sigaction OwnAction() {
  struct sigaction own {};
  own.sa_sigaction = OnEndingSignal;
  sigemptyset(&own.sa_mask);
  for (const int s : kEndingSignals) sigaddset(&own.sa_mask, s);
  own.sa_flags = SA_RESTART | SA_SIGINFO;
  return own;
}

// Only async-signal-safe calls: unlink, sigaction, raise. A signal whose disposition was to end
// the program removes the temporary file and ends it as before; one the program handles itself
// (quorvel-train's first Ctrl-C) goes to that handler, and the write goes on.
extern "C" void OnEndingSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  std::size_t i = 0;
  while (i < kEndingSignals.size() && kEndingSignals[i] != signal) ++i;
  if (i == kEndingSignals.size()) return;
  struct sigaction& previous = gPrevious[i];
  const bool handled = (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL;
  if (!handled) {
    for (std::size_t k = 0; k < kSlots; ++k)
      if (gTemporaryRegistered[k]) {
        ::unlink(gTemporaryNames[k]);
        gTemporaryRegistered[k] = 0;
      }
    ::sigaction(signal, &previous, nullptr);
    gInstalled[i] = 0;
    ::raise(signal);  // delivered, with the old disposition, when this handler returns
    errno = savedErrno;
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0) previous.sa_sigaction(signal, info, context);
  else if (previous.sa_handler != SIG_IGN) previous.sa_handler(signal);
  // The program's handler may have changed the disposition (to end the program at the next one):
  // that becomes the previous one, and this handler stays in front of it.
  struct sigaction now {};
  if (::sigaction(signal, nullptr, &now) == 0 && now.sa_sigaction != OnEndingSignal) {
    previous = now;
    const struct sigaction own = OwnAction();
    ::sigaction(signal, &own, nullptr);
  }
  errno = savedErrno;
}

}  // namespace

// Holds the registration of one temporary file while it exists.
class TemporaryGuard {
 public:
  explicit TemporaryGuard(const std::string& name) {
    if (name.size() > PATH_MAX) return;
    const std::lock_guard<std::mutex> lock(gRegistryMutex);
    std::size_t slot = 0;
    while (slot < kSlots && gTemporaryRegistered[slot]) ++slot;
    if (slot == kSlots) return;  // more writes open at once than slots: this one is not cleaned up
    sigset_t block, old;
    sigemptyset(&block);
    for (const int s : kEndingSignals) sigaddset(&block, s);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    std::memcpy(gTemporaryNames[slot], name.c_str(), name.size() + 1);
    gTemporaryRegistered[slot] = 1;
    slot_ = static_cast<int>(slot);
    if (gGuards++ == 0) {
      const struct sigaction own = OwnAction();
      for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        gInstalled[i] = 0;
        if (::sigaction(kEndingSignals[i], nullptr, &gPrevious[i]) != 0) continue;
        if (gPrevious[i].sa_handler == SIG_IGN) continue;  // ignored: it cannot end the write
        if (::sigaction(kEndingSignals[i], &own, nullptr) == 0) gInstalled[i] = 1;
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  // The temporary file has its final name now (or is gone): nothing to remove on a signal.
  void Forget() {
    if (slot_ >= 0) gTemporaryRegistered[slot_] = 0;
  }
  // Puts back what the program had (or what its handler set meanwhile) when the last slot is let go.
  ~TemporaryGuard() {
    if (slot_ < 0) return;
    const std::lock_guard<std::mutex> lock(gRegistryMutex);
    sigset_t block, old;
    sigemptyset(&block);
    for (const int s : kEndingSignals) sigaddset(&block, s);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    gTemporaryRegistered[slot_] = 0;
    if (--gGuards == 0)
      for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        if (gInstalled[i]) ::sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

 private:
  int slot_ = -1;
};

namespace {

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

}  // namespace

void SetWholeFileTemporaryHook(void (*hook)()) { gTemporaryHook.store(hook); }

WholeFileWriter::WholeFileWriter() = default;

WholeFileWriter::~WholeFileWriter() { Abandon(); }

void WholeFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  fd_ = -1;
  temporary_.clear();
  guard_.reset();
}

std::optional<WholeFileError> WholeFileWriter::Open(const std::string& path) {
  Abandon();
  // The system's calls would see the path only up to its first NUL: another file than the one named.
  if (path.find('\0') != std::string::npos) return WholeFileError{"the name cannot be used", "it contains a NUL character"};
  Destination where;
  if (auto refused = Resolve(std::filesystem::path(path), where)) return refused;
  target_ = where.target;
  const struct stat& old = where.info;
  if (where.exists && S_ISDIR(old.st_mode)) return Error("cannot replace the file", EISDIR);
  const bool replacing = where.exists && S_ISREG(old.st_mode);
  if (where.exists && !replacing) return WholeFileError{"cannot replace the file", "it is not a regular file"};
  // Renaming over the file standard output or error is open on would cut those writes off.
  if (replacing && IsAnOpenOutput(old))
    return WholeFileError{"cannot replace the file", "it is the file this program's own output goes to"};
  // A file made read-only is not replaced behind that protection: the rename would undo what
  // stops writing into it. Root, whom modes do not stop, may replace it as it may write it.
  if (replacing && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    return Error("cannot replace the file", EACCES);
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";

  int error = 0;
  fd_ = CreateTemporary(folder_, temporary_, error);
  if (fd_ < 0) {
    temporary_.clear();
    return Error("cannot create a temporary file in \"" + folder_.string() + "\"", error);
  }
  // A signal that ends the program between here and the rename removes the temporary file.
  guard_ = std::make_unique<TemporaryGuard>(temporary_);
  if (void (*hook)() = gTemporaryHook.load()) hook();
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
  if (guard_) guard_->Forget();  // the name is the target's now
  temporary_.clear();
  guard_.reset();
  // Make the rename itself durable; the new file is complete and in place whatever this gives.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<WholeFileError> WriteWholeFile(const std::string& path, std::string_view bytes,
                                             const WholeFileOptions& options) {
  if (options.WriteStreamsDirectly && path.find('\0') == std::string::npos) {
    Destination where;
    if (auto refused = Resolve(std::filesystem::path(path), where)) return refused;
    if (where.exists && (S_ISFIFO(where.info.st_mode) || S_ISCHR(where.info.st_mode)))
      return WriteStream(where.target, bytes);
  }
  WholeFileWriter writer;
  if (auto failed = writer.Open(path)) return failed;
  if (auto failed = writer.Append(bytes)) return failed;
  return writer.Commit();
}

}  // namespace quorvel
