// The Linux platform layer's file test, trust check, own and system folder, drives and program start.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "tests/uninstall/safe_scratch.h"
#include "uninstall/platform.h"

using namespace uninstall;
using namespace uninstall::testing;

namespace {

// Without the flag the file keeps the mode it was created with, which has no execute bit. With it,
// the whole mode is replaced by read, write and execute for the owner alone, so group and others
// have no access.
void WriteFile(const QString& path, const QByteArray& content, bool executable) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  if (executable)
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// A final newline leaves an empty last part after the split, which is dropped: "-n\n/a\n" gives
// "-n" and "/a". A file that cannot be opened gives an empty list, so a caller may poll before the
// file exists.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, and a failed
// check ends only the current row. Rows therefore build their own scratch files and share nothing.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void systemFolderIsTheOwnFolderWhateverTheEnvironment_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("nothing set") << "" << "";
    QTest::newRow("the former setting") << "QUORVEL_UNINSTALLER_DIR" << "/opt/elsewhere";
    QTest::newRow("a relative setting") << "QUORVEL_UNINSTALLER_DIR" << ".";
  }
  void systemFolderIsTheOwnFolderWhateverTheEnvironment() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    // Set before either platform object is built, so the variable would show whether it is read on
    // construction or on a later call.
    if (!variable.isEmpty()) qputenv(qPrintable(variable), value.toUtf8());
    LinuxUninstallPlatform::Options options;
    options.OwnFolder = "/opt/quorvel-lite/lib/quorvel-lite";
    const QString given = LinuxUninstallPlatform(options).SystemFolder();
    // The running program's folder as the kernel names it, from any current folder.
    const QString before = QDir::currentPath();
    // With "/" as the current folder, an own folder derived from a relative path would come out
    // wrong. The answers are kept in locals and compared only after the folder and the variable
    // are restored, because a failing QCOMPARE returns at once.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    LinuxUninstallPlatform real;
    const QString own = real.OwnFolder(), system = real.SystemFolder();
    QVERIFY(QDir::setCurrent(before));
    if (!variable.isEmpty()) qunsetenv(qPrintable(variable));
    QCOMPARE(given, options.OwnFolder);
    QCOMPARE(own, QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    QCOMPARE(system, own);
  }

  void uninstallerProblemNamesWhatIsWrong_data() {
    QTest::addColumn<QString>("name");     // below the safe tree; "/..." and "rel:..." as they are
    QTest::addColumn<QString>("problem");  // a part of the answer; empty: accepted; TREE: the tree's path
    QTest::newRow("safe") << "safe/ST6UNST.EXE" << "";
    QTest::newRow("a program of the system") << "/usr/bin/env" << "";
    QTest::newRow("relative") << "rel:ST6UNST.EXE" << "is not an absolute path";
    QTest::newRow("missing") << "safe/none" << "cannot be examined";
    // The link points at the same file the "safe" row accepts, so being a link is the only reason
    // to refuse it.
    QTest::newRow("a link") << "link/ST6UNST.EXE" << "is a symbolic link";
    QTest::newRow("a folder") << "safe" << "is not a regular file";
    QTest::newRow("not executable") << "plain/ST6UNST.EXE" << "the file \"TREE/plain/ST6UNST.EXE\" is not executable";
    QTest::newRow("group may change it")
        << "grpfile/ST6UNST.EXE" << "the file \"TREE/grpfile/ST6UNST.EXE\" can be changed by other users";
    QTest::newRow("in a folder the group may change")
        << "grp/ST6UNST.EXE" << "the folder \"TREE/grp\" can be changed by other users";
    // The answer has to name TREE/open, the real folder, and not TREE/open-link, through which the
    // path was given.
    QTest::newRow("behind a link into an open folder")
        << "open-link/ST6UNST.EXE" << "the folder \"TREE/open\" can be changed by other users";
  }
  void uninstallerProblemNamesWhatIsWrong() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const std::unique_ptr<QTemporaryDir> tree = testing::SafeScratch();
    QVERIFY2(tree != nullptr, "no folder that only this user may change was found");
    const QString root = tree->path();
    for (const QString& folder : QStringList{"safe", "link", "plain", "grpfile", "grp", "open"}) QVERIFY(QDir(root).mkdir(folder));
    // "link" gets no file here because its entry is made as a link below. Only the one in "plain"
    // lacks the execute bit.
    for (const QString& file : QStringList{"safe", "plain", "grpfile", "grp", "open"})
      WriteFile(root + "/" + file + "/ST6UNST.EXE", "#!/bin/sh\n", file != QLatin1String("plain"));
    QVERIFY(QFile::link(root + "/safe/ST6UNST.EXE", root + "/link/ST6UNST.EXE"));
    QVERIFY(QFile::link(root + "/open", root + "/open-link"));
    // Adds to the present permissions instead of replacing them, so the file stays executable and
    // the group's write access is its only problem.
    QVERIFY(QFile(root + "/grpfile/ST6UNST.EXE").setPermissions(QFile(root + "/grpfile/ST6UNST.EXE").permissions() | QFileDevice::WriteGroup));
    for (const QString& open : QStringList{"grp", "open"})
      QVERIFY(QFile(root + "/" + open).setPermissions(QFile(root + "/" + open).permissions() | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // "rel:ST6UNST.EXE" becomes "ST6UNST.EXE", "/usr/bin/env" stays as it is, and "safe/none" is
    // looked up below the scratch tree.
    const QString path = name.startsWith('/') ? name : name.startsWith("rel:") ? name.mid(4) : root + "/" + name;
    const QString answer = UninstallerProblem(path);
    problem.replace("TREE", root);
    // An accepted file needs an exact comparison, since every string contains the empty one and
    // contains() would pass for any answer.
    if (problem.isEmpty())
      QCOMPARE(answer, QString());
    else
      QVERIFY2(answer.contains(problem), qPrintable(answer));
  }

  void fileExistsOnlyForFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("a file") << "ST6UNST.LOG" << true;
    QTest::newRow("other letter case") << "st6unst.log" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a link to the file") << "to-log" << true;
    QTest::newRow("a dangling link") << "dangling" << false;
    QTest::newRow("a wildcard is no wildcard") << "ST6UNST.*" << false;
    QTest::newRow("empty path") << "" << false;
  }
  void fileExistsOnlyForFiles() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    WriteFile(dir.filePath("ST6UNST.LOG"), "log", false);
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // Both link targets are relative, so they resolve against the scratch folder that holds the
    // links.
    QVERIFY(QFile::link("ST6UNST.LOG", dir.filePath("to-log")));
    QVERIFY(QFile::link("nothing-here", dir.filePath("dangling")));
    LinuxUninstallPlatform platform;
    // An empty name is passed on as an empty path; joined to the scratch folder it would test that
    // folder instead.
    QCOMPARE(platform.FileExists(name.isEmpty() ? QString() : dir.filePath(name)), exists);
  }

  void startHandsEachArgumentOverAsItIs_data() {
    QTest::addColumn<QString>("folder");  // where the uninstaller and the log lie
    QTest::newRow("plain") << "plain";
    // Two blanks in a row, so that splitting and rejoining the path would show as well.
    QTest::newRow("blanks") << "my  uninstall dir";
    QTest::newRow("quotes") << "it's \"quoted\"";
    // If a shell ever interpreted this path, the substitution would create a file named "pwned",
    // which the test looks for afterwards.
    QTest::newRow("shell syntax") << "a;b $(touch pwned) `x` & | > c";
    QTest::newRow("looks like an option") << "-n x";
  }
  void startHandsEachArgumentOverAsItIs() {
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    const QString program = dir.filePath(folder + "/ST6UNST.EXE");
    const QString log = dir.filePath(folder + "/ST6UNST.LOG");
    // A stand-in uninstaller that writes each argument it got on a line of its own.
    WriteFile(program,
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
              "mv \"$0.part\" \"$0.args\"\n",
              true);
    LinuxUninstallPlatform platform;
    QVERIFY(platform.StartMinimized(program, {"-n", log}));
    // The script runs on its own after the start returns, so the result is polled. It writes to
    // ".part" and renames it when done, so ".args" is never seen half written. A path split at its
    // blanks would give extra lines: "my  uninstall dir" would make four entries instead of two.
    QTRY_COMPARE(ReadLines(program + ".args"), (QStringList{"-n", log}));
    // A relative "pwned" would land in the current folder of whatever ran it, so both the scratch
    // folder and the test's own current folder are checked.
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
  }

  void startFailsForWhatCannotRun_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing/ST6UNST.EXE";
    QTest::newRow("not executable") << "ST6UNST.EXE";
    QTest::newRow("a folder") << "folder";
  }
  void startFailsForWhatCannotRun() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    WriteFile(dir.filePath("ST6UNST.EXE"), "#!/bin/sh\nexit 0\n", false);
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    LinuxUninstallPlatform platform;
    QVERIFY(!platform.StartMinimized(dir.filePath(name), {"-n", dir.filePath("ST6UNST.LOG")}));
  }

  void drivesBeginWithTheRootAndHome() {
    LinuxUninstallPlatform platform;
    QStringList drives = platform.Drives();
    QVERIFY(drives.size() >= 1);
    QCOMPARE(drives.first(), QStringLiteral("/"));
    QVERIFY(drives.contains(QDir::homePath()));
    // removeDuplicates() returns how many entries it removed, so zero means that each root was
    // listed once.
    QCOMPARE(drives.removeDuplicates(), 0);
    for (const QString& drive : drives) {
      QVERIFY2(!drive.startsWith("/proc") && !drive.startsWith("/sys") && !drive.startsWith("/dev"), qPrintable(drive));
      QVERIFY2(QDir(drive).exists(), qPrintable(drive));
    }
  }

  void joinPathUsesOneSeparator_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << "/opt/app" << "/opt/app/ST6UNST.LOG";
    // Plain concatenation with a slash would give "/opt/app//ST6UNST.LOG" here, and
    // "//ST6UNST.LOG" for the root.
    QTest::newRow("trailing slash") << "/opt/app/" << "/opt/app/ST6UNST.LOG";
    QTest::newRow("root") << "/" << "/ST6UNST.LOG";
  }
  void joinPathUsesOneSeparator() {
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(JoinPath(folder, "ST6UNST.LOG"), path);
  }
};

// Generates main() with the application object that applicationFilePath() relies on.
QTEST_MAIN(PlatformTest)
#include "tst_uninstall_platform.moc"
