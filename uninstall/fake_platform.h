#pragma once
// A stand-in for the operating system in tests: files that "exist" are a set of paths, the tree
// search answers from a table, and every call is recorded.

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
  struct Search {
    QString Root, Name;
  };
  struct Started {
    QString Program;
    QStringList Arguments;
  };

  QString SystemFolder() override { return SystemFolderPath; }
  QString SearchTreeForFile(const QString& root, const QString& name) override;
  bool FileExists(const QString& path) override;
  QString UninstallerProblem(const QString& path) override;
  QString OwnFolder() override { return OwnFolderPath; }
  QStringList Drives() override { return DriveRoots; }
  bool StartMinimized(const QString& program, const QStringList& arguments) override;

  QString SystemFolderPath = "/fake/windows";
  QString OwnFolderPath = "/fake/app";
  QSet<QString> ExistingFiles;                  // paths FileExists answers true for
  std::map<QString, QString> SearchAnswers;     // name -> path the tree search returns
  std::map<QString, QString> Problems;          // path -> why it may not be started (default: none)
  QStringList DriveRoots;
  bool StartSucceeds = true;
  std::function<void()> OnSearch;               // runs inside each search (to look at the windows)
  std::function<void()> OnStart;                // runs inside each start

  std::vector<Search> Searches;                 // every search, in order
  QStringList FileTests;                        // every path tested, in order
  std::vector<Started> Starts;                  // every start attempted, in order
};

}  // namespace uninstall
