#pragma once
// A place for the tests' folder trees that the launcher's safety checks accept: a folder owned
// by the user in a chain of folders no one else may change. The system's temporary folder is
// not one (anyone may write to /tmp), so the trees live below the build folder, or failing
// that below the home folder; QUORVEL_TEST_SCRATCH names another base.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "uninstall/platform.h"

namespace uninstall::testing {

// True when files below `base` can pass the launcher's checks.
inline bool IsSafeBase(const QString& base) {
  if (!QDir().mkpath(base)) return false;
  const QString probe = QDir(base).filePath(QStringLiteral("probe-%1").arg(QCoreApplication::applicationPid()));
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const bool safe = UninstallerProblem(probe).isEmpty();
  QFile::remove(probe);
  return safe;
}

// The first safe base of the environment's, the build folder's and the home folder's, or empty.
inline QString SafeScratchBase() {
  QStringList candidates;
  if (const QString fromEnvironment = qEnvironmentVariable("QUORVEL_TEST_SCRATCH"); !fromEnvironment.isEmpty())
    candidates << fromEnvironment;
#ifdef QUORVEL_TEST_SCRATCH
  candidates << QStringLiteral(QUORVEL_TEST_SCRATCH);
#endif
  candidates << QDir::home().filePath(QStringLiteral(".cache/quorvel-lite-tests"));
  for (const QString& base : candidates)
    if (IsSafeBase(base)) return base;
  return {};
}

// A new empty folder in a safe place, removed with its contents when it goes.
inline std::unique_ptr<QTemporaryDir> SafeScratch() {
  const QString base = SafeScratchBase();
  if (base.isEmpty()) return nullptr;
  auto dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("tree-XXXXXX")));
  if (!dir->isValid()) return nullptr;
  return dir;
}

}  // namespace uninstall::testing
