#pragma once
// A stand-in for the operating system in tests: files that "exist" are a set of paths, the
// trust check answers from a table, and every call is recorded.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "uninstall/platform.h"

namespace uninstall {

class FakeUninstallPlatform : public UninstallPlatform {
 public:
  struct Started {
    QString Program;
    QStringList Arguments;
  };

  QString SystemFolder() override { return SystemFolderPath; }
  bool FileExists(const QString& path) override;
  QString UninstallerProblem(const QString& path) override;
  QString OwnFolder() override { return OwnFolderPath; }
  QStringList Drives() override { return DriveRoots; }
  bool StartMinimized(const QString& program, const QStringList& arguments) override;

  QString SystemFolderPath = "/fake/windows";
  QString OwnFolderPath = "/fake/app";
  QSet<QString> ExistingFiles;                  // paths FileExists answers true for
  std::map<QString, QString> Problems;          // path -> why it may not be started (default: none)
  QStringList DriveRoots;
  bool StartSucceeds = true;
  std::function<void()> OnStart;                // runs inside each start

  QStringList FileTests;                        // every path tested, in order
  std::vector<Started> Starts;                  // every start attempted, in order
};

}  // namespace uninstall
