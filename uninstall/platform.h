#pragma once
// What the launcher needs of the operating system, behind one interface: the folder where the
// platform's uninstaller is installed, a file test, the trust check of an uninstaller, the
// launcher's own folder, the drives to browse, and starting a program detached.

#include <QString>
#include <QStringList>

namespace uninstall {

class UninstallPlatform {
 public:
  virtual ~UninstallPlatform() = default;
  // The folder that holds the platform's uninstaller for this installation. Empty when it
  // cannot be told.
  virtual QString SystemFolder() = 0;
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

// Why the file at `path` may not be started as the uninstaller, or empty text when it may. It
// must be an absolute path to a regular file (not a symbolic link) that the user may run, owned
// by root or the user and writable by no one else, and every folder above it (followed through
// links, and as written) must be owned by root or the user and writable by no one else: nothing
// under /tmp, /var/tmp or /dev/shm, nothing another user could have planted or swapped.
QString UninstallerProblem(const QString& path);

// The operating system's own services on Linux.
class LinuxUninstallPlatform : public UninstallPlatform {
 public:
  struct Options {
    QStringList SkippedFolders = {"/proc", "/sys", "/dev"};  // pseudo file systems, never offered
    QString OwnFolder;                                      // empty: the executable's folder
  };

  LinuxUninstallPlatform() = default;
  explicit LinuxUninstallPlatform(Options options) : options_(std::move(options)) {}

  // The installation folder: the launcher's own folder, where the install puts the uninstaller
  // beside it. Nothing outside (no setting, no search of the disk) can point it elsewhere, so
  // the program that runs on this installation's log is always this installation's own.
  QString SystemFolder() override;
  bool FileExists(const QString& path) override;
  // UninstallerProblem.
  QString UninstallerProblem(const QString& path) override;
  // Options::OwnFolder, or the folder of the running executable as the kernel names it
  // (/proc/self/exe, links resolved): never derived from the current folder or argv[0]. Empty
  // when it cannot be told.
  QString OwnFolder() override;
  // "/", the home folder, then the other mounted volumes that are ready.
  QStringList Drives() override;
  // QProcess::startDetached. A Linux program chooses its own window state, so the wish for a
  // minimised window cannot be passed on.
  bool StartMinimized(const QString& program, const QStringList& arguments) override;

 private:
  Options options_;
};

// `folder` and `name` joined by one "/" (a folder that already ends in "/" gets none).
QString JoinPath(const QString& folder, const QString& name);

}  // namespace uninstall
