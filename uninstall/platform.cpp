/*
 * Answers the launcher's questions to Linux: where it is installed, which folders to offer as
 * drives, and whether a file may be started as the uninstaller. That last check works inwards to
 * outwards: first the file itself, then its folder and the ancestors up to "/", once as the path
 * is written and once with links resolved. The first problem found is returned as a phrase for a
 * message box, and empty text means that no check failed. Starting the program is a separate call
 * that does not repeat the checks, so the caller has to ask first.
 */
#include "uninstall/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace uninstall {

namespace {

QString Quoted(const std::string& path) { return '"' + QFile::decodeName(path.c_str()) + '"'; }

// Why a folder or file with these attributes could be changed by someone other than root and
// the user, or empty text.
QString OwnerOrModeProblem(const char* kind, const std::string& path, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
    return QStringLiteral("the %1 %2 belongs to another user").arg(QLatin1String(kind), Quoted(path));
  // One write bit for group or others is enough: mode 0755 passes, 0775 does not. The sticky bit
  // is not considered, so a folder with mode 1777 is refused as well.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return QStringLiteral("the %1 %2 can be changed by other users").arg(QLatin1String(kind), Quoted(path));
  return {};
}

// The folder itself and every folder above it, from the folder up to "/".
std::vector<std::string> FolderAndAncestors(const std::string& folder) {
  std::vector<std::string> chain;
  std::string walk = folder;
  // "/opt/app" gives "/opt/app", "/opt" and "/". The path must be absolute: without a slash the
  // walk would not get shorter and the loop would not end.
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
    // A link's own mode bits say nothing about who can replace it; the folder that holds it is the
    // next step of this walk, and its target is judged in the second pass.
    if (S_ISLNK(info.st_mode)) continue;
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(Quoted(step));
    if (QString problem = OwnerOrModeProblem("folder", step, info); !problem.isEmpty()) return problem;
  }
  // realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return QStringLiteral("the folder %1 cannot be examined: %2").arg(Quoted(folder), QString::fromLocal8Bit(std::strerror(errno)));
  // An unchanged path holds no links, so the first pass has already judged every folder.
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
  // Cleaning removes "..", "." and doubled slashes, which the walk over the parent folders relies
  // on.
  const std::string file = QFile::encodeName(QDir::cleanPath(path)).toStdString();
  struct stat info {};
  // lstat looks at the entry itself; stat would follow a link and the next test could not see it.
  if (::lstat(file.c_str(), &info) != 0)
    return QStringLiteral("%1 cannot be examined: %2").arg(Quoted(file), QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(info.st_mode)) return QStringLiteral("%1 is a symbolic link, not the program itself").arg(Quoted(file));
  if (!S_ISREG(info.st_mode)) return QStringLiteral("%1 is not a regular file").arg(Quoted(file));
  if (QString problem = OwnerOrModeProblem("file", file, info); !problem.isEmpty()) return problem;
  if (::access(file.c_str(), X_OK) != 0) return QStringLiteral("the file %1 is not executable").arg(Quoted(file));
  const std::size_t slash = file.rfind('/');
  // For a file directly under "/" the slash is at 0, and the cut would leave empty text instead of
  // the root.
  return FolderChainProblem(slash == 0 ? std::string("/") : file.substr(0, slash));
}

QString LinuxUninstallPlatform::SystemFolder() { return OwnFolder(); }

bool LinuxUninstallPlatform::FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  // isFile follows links, so a link to a file counts as existing here although UninstallerProblem
  // refuses it.
  return QFileInfo(path).isFile();
}

QString LinuxUninstallPlatform::UninstallerProblem(const QString& path) { return uninstall::UninstallerProblem(path); }

QString LinuxUninstallPlatform::OwnFolder() {
  if (!options_.OwnFolder.isEmpty()) return options_.OwnFolder;
  std::unique_ptr<char, void (*)(void*)> self(::realpath("/proc/self/exe", nullptr), &std::free);
  if (!self) return {};
  const QString file = QFile::decodeName(self.get());
  const qsizetype slash = file.lastIndexOf('/');
  return slash <= 0 ? QStringLiteral("/") : file.left(slash);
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
    // The added slash keeps the match to whole names: "/dev" skips "/dev/shm" but not "/devel".
    for (const QString& skipped : options_.SkippedFolders)
      if (path == skipped || path.startsWith(skipped + '/')) pseudo = true;
    if (!pseudo && !drives.contains(path) && !volumes.contains(path)) volumes << path;
  }
  // Only the other volumes are sorted, so "/" and the home folder keep their places in front.
  volumes.sort();
  return drives + volumes;
}

bool LinuxUninstallPlatform::StartMinimized(const QString& program, const QStringList& arguments) {
  // True means that the program was started, not that it went on to succeed.
  return QProcess::startDetached(program, arguments);
}

}  // namespace uninstall
