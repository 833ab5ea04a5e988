#pragma once
// What the launcher needs of the operating system, behind one interface: the folder where the
// platform's uninstaller is installed, a search of a folder tree for a file, a file test, the
// launcher's own folder, the drives to browse, and starting a program detached.

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace uninstall {

class UninstallPlatform {
 public:
  virtual ~UninstallPlatform() = default;
  // The folder that holds the platform's programs, where its uninstaller normally lives.
  // Empty when it cannot be told.
  virtual QString SystemFolder() = 0;
  // Full path of the first file called `name` (letter case ignored) in the tree below `root`,
  // or empty text. The root "c:\" stands for the whole file system.
  virtual QString SearchTreeForFile(const QString& root, const QString& name) = 0;
  // True when a file (not a folder) exists at `path`.
  virtual bool FileExists(const QString& path) = 0;
  // Why the file at `path` may not be started as the uninstaller, or empty text when it may.
  virtual QString UninstallerProblem(const QString& path) = 0;
  // The folder of the launcher's own executable.
  virtual QString OwnFolder() = 0;
  // The roots offered in the drive list, first the one to show.
  virtual QStringList Drives() = 0;
  // Starts `program` with `arguments`, each handed over as it is (no shell, no quoting), asking
  // for a minimised window, and does not wait for it. False when it could not be started.
  virtual bool StartMinimized(const QString& program, const QStringList& arguments) = 0;
};

// How a tree search runs: which folders it never enters, when it must give up, and what it
// calls between folders so that the windows keep painting.
struct TreeSearchOptions {
  QStringList SkippedFolders;            // absolute paths that are never entered
  std::function<bool()> ShouldStop;      // asked before each folder and every 4096 entries; true ends it
  std::function<void()> KeepResponsive;  // called at the first folder and then every ~30 ms
  int MaxEntriesPerFolder = 100000;      // a folder with more entries is read no further
};

// Why the file at `path` may not be started as the uninstaller, or empty text when it may. It
// must be an absolute path to a regular file (not a symbolic link) that the user may run, owned
// by root or the user and writable by no one else, and every folder above it (followed through
// links, and as written) must be owned by root or the user and writable by no one else: nothing
// under /tmp, /var/tmp or /dev/shm, nothing another user could have planted or swapped.
QString UninstallerProblem(const QString& path);

// Depth-first search of the tree below `root` for a file called `name` (letter case ignored)
// that UninstallerProblem accepts. In each folder its own files come first, then its subfolders
// in name order. Unreadable folders, skipped folders, symbolic links, folders that another user
// owns or that others may change (and so all below them) are passed over; nothing is found
// when a folder above `root` is unsafe. Returns the first match's full path, or empty text when
// there is none or the search was stopped.
QString SearchTree(const QString& root, const QString& name, const TreeSearchOptions& options);

// The home folders of the system's other users (from the user database), which a search of the
// whole file system does not enter. Leaves out "/", the user's own home and the folders above it.
QStringList OtherUsersHomes();

// The operating system's own services on Linux.
class LinuxUninstallPlatform : public UninstallPlatform {
 public:
  struct Options {
    QString DriveRoot = "/";                                // what the root "c:\" stands for
    QStringList SkippedFolders = {"/proc", "/sys", "/dev"};  // pseudo file systems
    std::chrono::milliseconds SearchLimit{120000};           // a search gives up after this
    QString OwnFolder;                                      // empty: the executable's folder
  };

  LinuxUninstallPlatform() = default;
  explicit LinuxUninstallPlatform(Options options) : options_(std::move(options)) {}

  // QUORVEL_UNINSTALLER_DIR when it is set to an absolute path, otherwise the installation
  // folder: the launcher's own folder, where the install puts the uninstaller beside it.
  QString SystemFolder() override;
  // Searches Options::DriveRoot for the root "c:\" (any letter case), other roots as given,
  // passing over the other users' homes; keeps the application's windows painting and gives up
  // after Options::SearchLimit.
  QString SearchTreeForFile(const QString& root, const QString& name) override;
  bool FileExists(const QString& path) override;
  // UninstallerProblem.
  QString UninstallerProblem(const QString& path) override;
  // Options::OwnFolder, or the folder of the running executable.
  QString OwnFolder() override;
  // "/", the home folder, then the other mounted volumes that are ready.
  QStringList Drives() override;
  // QProcess::startDetached. A Linux program chooses its own window state, so the wish for a
  // minimised window cannot be passed on.
  bool StartMinimized(const QString& program, const QStringList& arguments) override;

  static constexpr const char* kSystemFolderVariable = "QUORVEL_UNINSTALLER_DIR";

 private:
  Options options_;
};

// `folder` and `name` joined by one "/" (a folder that already ends in "/" gets none).
QString JoinPath(const QString& folder, const QString& name);

}  // namespace uninstall
