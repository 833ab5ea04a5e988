#include "uninstall/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace uninstall {

namespace {

// How often, at most, a search hands control to the event loop.
constexpr qint64 kResponsiveIntervalMs = 30;
// How many entries of one folder are read between two questions whether to stop.
constexpr int kEntriesBetweenStopChecks = 4096;
// The user ids of people's own accounts (Debian's UID_MIN and UID_MAX); root is one too.
constexpr uid_t kFirstPersonUid = 1000;
constexpr uid_t kLastPersonUid = 60000;

bool IsDirectory(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN) return false;  // links, devices, files
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The folder's path without a trailing "/" (except the root itself).
std::string Clean(const QString& path) {
  std::string text = QDir::cleanPath(path).toStdString();
  return text.empty() ? std::string("/") : text;
}

QString Quoted(const std::string& path) { return '"' + QFile::decodeName(path.c_str()) + '"'; }

// Why a folder or file with these attributes could be changed by someone other than root and
// the user, or empty text.
QString OwnerOrModeProblem(const char* kind, const std::string& path, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
    return QStringLiteral("the %1 %2 belongs to another user").arg(QLatin1String(kind), Quoted(path));
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return QStringLiteral("the %1 %2 can be changed by other users").arg(QLatin1String(kind), Quoted(path));
  return {};
}

// The folder itself and every folder above it, from the folder up to "/".
std::vector<std::string> FolderAndAncestors(const std::string& folder) {
  std::vector<std::string> chain;
  std::string walk = folder;
  while (true) {
    chain.push_back(walk);
    if (walk == "/") break;
    const std::size_t slash = walk.rfind('/');
    walk = slash == 0 ? std::string("/") : walk.substr(0, slash);
  }
  return chain;
}

// Why the folder `folder` (absolute, clean) or one above it could be changed by someone other
// than root and the user, or empty text. Checked both as written (a link in the chain is
// judged by the folder that holds it) and as it really is, links followed.
QString FolderChainProblem(const std::string& folder) {
  for (const std::string& step : FolderAndAncestors(folder)) {
    struct stat info {};
    if (::lstat(step.c_str(), &info) != 0)
      return QStringLiteral("the folder %1 cannot be examined: %2").arg(Quoted(step), QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode)) continue;
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(Quoted(step));
    if (QString problem = OwnerOrModeProblem("folder", step, info); !problem.isEmpty()) return problem;
  }
  std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return QStringLiteral("the folder %1 cannot be examined: %2").arg(Quoted(folder), QString::fromLocal8Bit(std::strerror(errno)));
  if (folder == real.get()) return {};
  for (const std::string& step : FolderAndAncestors(real.get())) {
    struct stat info {};
    if (::stat(step.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return QStringLiteral("the folder %1 cannot be examined").arg(Quoted(step));
    if (QString problem = OwnerOrModeProblem("folder", step, info); !problem.isEmpty()) return problem;
  }
  return {};
}

}  // namespace

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith('/')) return folder + name;
  return folder + '/' + name;
}

QString UninstallerProblem(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QStringLiteral("\"%1\" is not an absolute path").arg(path);
  const std::string file = QFile::encodeName(QDir::cleanPath(path)).toStdString();
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0)
    return QStringLiteral("%1 cannot be examined: %2").arg(Quoted(file), QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(info.st_mode)) return QStringLiteral("%1 is a symbolic link, not the program itself").arg(Quoted(file));
  if (!S_ISREG(info.st_mode)) return QStringLiteral("%1 is not a regular file").arg(Quoted(file));
  if (QString problem = OwnerOrModeProblem("file", file, info); !problem.isEmpty()) return problem;
  if (::access(file.c_str(), X_OK) != 0) return QStringLiteral("the file %1 is not executable").arg(Quoted(file));
  const std::size_t slash = file.rfind('/');
  return FolderChainProblem(slash == 0 ? std::string("/") : file.substr(0, slash));
}

QStringList OtherUsersHomes() {
  const QString ownHome = QDir::cleanPath(QDir::homePath());
  const uid_t self = ::geteuid();
  QStringList homes;
  // getpwent walks the user database; its state is the process's own, as nothing else here uses it.
  ::setpwent();
  while (const passwd* user = ::getpwent()) {
    const bool person = user->pw_uid == 0 || (user->pw_uid >= kFirstPersonUid && user->pw_uid <= kLastPersonUid);
    if (!person || user->pw_uid == self || user->pw_dir == nullptr) continue;
    const QString home = QDir::cleanPath(QFile::decodeName(user->pw_dir));
    if (home.isEmpty() || home == "/" || !QDir::isAbsolutePath(home)) continue;
    if (home == ownHome || ownHome.startsWith(home + '/')) continue;
    if (!homes.contains(home)) homes << home;
  }
  ::endpwent();
  return homes;
}

QString SearchTree(const QString& root, const QString& name, const TreeSearchOptions& options) {
  if (root.isEmpty() || name.isEmpty() || !QDir::isAbsolutePath(root)) return {};
  std::vector<std::string> skipped;
  for (const QString& folder : options.SkippedFolders) skipped.push_back(Clean(folder));
  const std::string start = Clean(root);
  // Nothing below a folder that others may change can be trusted, however safe it looks.
  if (!FolderChainProblem(start).isEmpty()) return {};

  QElapsedTimer sinceResponsive;
  bool firstFolder = true;
  std::vector<std::string> pending{start};  // folders still to read, the next one last
  std::vector<std::string> subfolders;
  std::vector<std::string> matches;

  while (!pending.empty()) {
    if (options.ShouldStop && options.ShouldStop()) return {};
    if (options.KeepResponsive && (firstFolder || sinceResponsive.elapsed() >= kResponsiveIntervalMs)) {
      options.KeepResponsive();
      sinceResponsive.start();
    }
    firstFolder = false;

    const std::string folder = std::move(pending.back());
    pending.pop_back();
    if (std::find(skipped.begin(), skipped.end(), folder) != skipped.end()) continue;

    // Opened without following a link and judged by what was opened, so the folder that is
    // read is the one that was checked.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;  // unreadable: pass it over
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !OwnerOrModeProblem("folder", folder, info).isEmpty()) {
      ::close(descriptor);
      continue;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(descriptor), &::closedir);
    if (!dir) {
      ::close(descriptor);
      continue;
    }
    subfolders.clear();
    matches.clear();
    int entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (++entries > options.MaxEntriesPerFolder) break;
      if (entries % kEntriesBetweenStopChecks == 0 && options.ShouldStop && options.ShouldStop()) return {};
      const std::string entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      const std::string path = Join(folder, entryName);
      if (IsDirectory(path, entry->d_type)) {
        subfolders.push_back(path);
      } else if (QFile::decodeName(entryName.c_str()).compare(name, Qt::CaseInsensitive) == 0 &&
                 UninstallerProblem(QFile::decodeName(path.c_str())).isEmpty()) {
        matches.push_back(path);
      }
    }
    if (!matches.empty()) {
      // Folder entries come in no particular order; name order makes the answer repeatable.
      return QFile::decodeName(std::min_element(matches.begin(), matches.end())->c_str());
    }
    // Pushed in reverse name order, so the first name is read next (depth first).
    std::sort(subfolders.begin(), subfolders.end(), std::greater<>());
    for (std::string& sub : subfolders) pending.push_back(std::move(sub));
  }
  return {};
}

QString LinuxUninstallPlatform::SystemFolder() {
  // A relative setting would make the program depend on the folder it was started in: unused.
  const QString fromEnvironment = qEnvironmentVariable(kSystemFolderVariable);
  if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) return fromEnvironment;
  return OwnFolder();
}

QString LinuxUninstallPlatform::SearchTreeForFile(const QString& root, const QString& name) {
  const QString start = root.compare("c:\\", Qt::CaseInsensitive) == 0 ? options_.DriveRoot : root;
  const QDeadlineTimer deadline(options_.SearchLimit);
  TreeSearchOptions search;
  search.SkippedFolders = options_.SkippedFolders + OtherUsersHomes();
  search.ShouldStop = [&deadline] { return deadline.hasExpired(); };
  // Paint and answer the window system, but hold back clicks and keys: the launcher's
  // handlers must not run again in the middle of its own load step.
  search.KeepResponsive = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  return SearchTree(start, name, search);
}

bool LinuxUninstallPlatform::FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  return QFileInfo(path).isFile();
}

QString LinuxUninstallPlatform::UninstallerProblem(const QString& path) { return uninstall::UninstallerProblem(path); }

QString LinuxUninstallPlatform::OwnFolder() {
  return options_.OwnFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.OwnFolder;
}

QStringList LinuxUninstallPlatform::Drives() {
  QStringList drives{"/"};
  const QString home = QDir::homePath();
  if (!drives.contains(home)) drives << home;
  QStringList volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString path = volume.rootPath();
    bool pseudo = false;
    for (const QString& skipped : options_.SkippedFolders)
      if (path == skipped || path.startsWith(skipped + '/')) pseudo = true;
    if (!pseudo && !drives.contains(path) && !volumes.contains(path)) volumes << path;
  }
  volumes.sort();
  return drives + volumes;
}

bool LinuxUninstallPlatform::StartMinimized(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace uninstall
