#include "uninstall/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace uninstall {

namespace {

// How often, at most, a search hands control to the event loop.
constexpr qint64 kResponsiveIntervalMs = 30;

bool IsDirectory(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN) return false;  // links, devices, files
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};  // follows a link: a link to the uninstaller is as good as the file
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

}  // namespace

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith('/')) return folder + name;
  return folder + '/' + name;
}

QString SearchTree(const QString& root, const QString& name, const TreeSearchOptions& options) {
  if (root.isEmpty() || name.isEmpty()) return {};
  std::vector<std::string> skipped;
  for (const QString& folder : options.SkippedFolders) skipped.push_back(Clean(folder));

  QElapsedTimer sinceResponsive;
  bool firstFolder = true;
  std::vector<std::string> pending{Clean(root)};  // folders still to read, the next one last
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

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) continue;  // unreadable: pass it over
    subfolders.clear();
    matches.clear();
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      const std::string path = Join(folder, entryName);
      if (IsDirectory(path, entry->d_type)) {
        subfolders.push_back(path);
      } else if (QString::fromStdString(entryName).compare(name, Qt::CaseInsensitive) == 0 &&
                 IsRegularFile(path)) {
        matches.push_back(path);
      }
    }
    if (!matches.empty()) {
      // Folder entries come in no particular order; name order makes the answer repeatable.
      return QString::fromStdString(*std::min_element(matches.begin(), matches.end()));
    }
    // Pushed in reverse name order, so the first name is read next (depth first).
    std::sort(subfolders.begin(), subfolders.end(), std::greater<>());
    for (std::string& sub : subfolders) pending.push_back(std::move(sub));
  }
  return {};
}

QString LinuxUninstallPlatform::SystemFolder() {
  const QString fromEnvironment = qEnvironmentVariable(kSystemFolderVariable);
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return QString::fromLatin1(kDefaultSystemFolder);
}

QString LinuxUninstallPlatform::SearchTreeForFile(const QString& root, const QString& name) {
  const QString start = root.compare("c:\\", Qt::CaseInsensitive) == 0 ? options_.DriveRoot : root;
  const QDeadlineTimer deadline(options_.SearchLimit);
  TreeSearchOptions search;
  search.SkippedFolders = options_.SkippedFolders;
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

QString LinuxUninstallPlatform::OwnFolder() { return QCoreApplication::applicationDirPath(); }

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
