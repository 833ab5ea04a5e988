/*
 * Answers from values a test sets, without touching the disk, and records file tests and starts;
 * paths match exactly.
 */
#include "uninstall/fake_platform.h"

namespace uninstall {

bool FakeUninstallPlatform::FileExists(const QString& path) {
  FileTests << path;
  return ExistingFiles.contains(path);
}

QString FakeUninstallPlatform::UninstallerProblem(const QString& path) {
  const auto problem = Problems.find(path);
  return problem == Problems.end() ? QString() : problem->second;
}

bool FakeUninstallPlatform::StartMinimized(const QString& program, const QStringList& arguments) {
  Starts.push_back({program, arguments});
  // Runs before StartSucceeds is read, so the hook can still decide the result.
  if (OnStart) OnStart();
  return StartSucceeds;
}

}  // namespace uninstall
