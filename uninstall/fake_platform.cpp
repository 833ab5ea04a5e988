/*
 * Answers system calls from what a test has set, logging searches, file tests and starts before
 * any hook runs, so a hook can read its own call.
 */
#include "uninstall/fake_platform.h"

namespace uninstall {

QString FakeUninstallPlatform::SearchTreeForFile(const QString& root, const QString& name) {
  Searches.push_back({root, name});
  if (OnSearch) OnSearch();
  // Looked up after the hook, so OnSearch can still change the answer.
  const auto found = SearchAnswers.find(name);
  return found == SearchAnswers.end() ? QString() : found->second;
}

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
  if (OnStart) OnStart();
  return StartSucceeds;
}

}  // namespace uninstall
