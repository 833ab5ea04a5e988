#pragma once
// A place for the tests' folder trees that the launcher's and the uninstaller's safety checks
// accept: a new folder only this user may change, in a chain of folders no one else may change.
// Neither the system's temporary folder (anyone may write to /tmp) nor the checkout (it may lie
// below /tmp) is one, so each tree is a fresh private folder in the user's runtime folder
// (/run/user/UID), as root below /run, or else below the home folder; it is removed with
// everything in it when the test is done with it.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "uninstall/platform.h"

namespace uninstall::testing {

// The folders a private scratch folder may be made in, the most fitting first.
inline QStringList ScratchRoots() {
  QStringList roots;
  const uid_t self = ::geteuid();
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Only the system's own runtime folder: a variable pointing to a folder below /tmp is no help.
  if (QDir::cleanPath(runtime) == QStringLiteral("/run/user/%1").arg(self)) roots << QDir::cleanPath(runtime);
  // Below /run the folder stays reachable for other users once a test opens it to them (the
  // home of root is closed to them).
  if (self == 0) roots << QStringLiteral("/run");
  roots << QDir::homePath();
  return roots;
}

// True when a file inside `folder` can pass the launcher's checks.
inline bool IsSafeFolder(const QString& folder) {
  const QString probe = QDir(folder).filePath(QStringLiteral("probe-%1").arg(QCoreApplication::applicationPid()));
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const bool safe = UninstallerProblem(probe).isEmpty();
  QFile::remove(probe);
  return safe;
}

// A new empty folder (mode 0700) in a safe place, removed with its contents when it goes; null
// when no safe place was found.
inline std::unique_ptr<QTemporaryDir> SafeScratch() {
  for (const QString& root : ScratchRoots()) {
    auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral(".quorvel-test-XXXXXX")));
    if (dir->isValid() && IsSafeFolder(dir->path())) return dir;
  }
  return nullptr;
}

}  // namespace uninstall::testing
