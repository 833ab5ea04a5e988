// The whole install and uninstall: `cmake --install` into a fresh prefix, the layout, the
// desktop-file and AppStream validators, the installation log; then the launcher's road with
// its windows answered, which must start the shipped uninstaller in the installation folder,
// and the uninstaller, which must leave the prefix as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "tests/uninstall/safe_scratch.h"
#include "uninstall/launcher.h"
#include "uninstall/look.h"
#include "uninstall/messages.h"
#include "uninstall/platform.h"
#include "uninstall/windows.h"

using namespace uninstall;

namespace {

// Runs the built install through cmake in a temporary prefix, then runs the installed programs as
// separate processes and judges them by exit code, output and what is left on disk. Each test
// makes its own prefix with one foreign file in it, so no test relies on another. Install has to
// come before anything that reads the log or starts the uninstaller, because both exist only after
// it. Snapshot turns a folder tree into sorted text, so that trees can be compared before and
// after as plain lists.
const QString kFolder = QStringLiteral("lib/quorvel-lite");

// Every entry below `root` with its kind, size and content, one line each, sorted.
QStringList Snapshot(const QString& root) {
  QStringList lines;
  // The iterator does not follow symbolic links, so a linked folder gives one line and its content
  // none. The Hidden and System filters bring in dot files and broken links, which would otherwise
  // be left behind unnoticed.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString line = QDir(root).relativeFilePath(path);
    // The link test has to come first: isDir() looks through a link, and a link to a folder would
    // be listed as a folder.
    if (info.isSymLink()) {
      line += " -> " + info.symLinkTarget();
    } else if (info.isDir()) {
      line += "/";
    } else {
      QFile file(path);
      line += file.open(QIODevice::ReadOnly)
                  ? " " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                  : QString(" unreadable");
    }
    lines << line;
  }
  // A directory is read in no fixed order; without sorting, two equal trees could give different
  // lists.
  lines.sort();
  return lines;
}

// Code is -1 when the program did not start, did not finish in time or crashed. A normal exit on
// Linux gives 0 to 255, so the two cannot be confused.
struct Run {
  int Code = -1;
  QString Output;
};

// Waits at most two minutes. A program that cannot be started ends in the same branch as one that
// hangs, with the reason in Output. The default environment is read anew at each call, so earlier
// changes to this process's variables reach the child.
Run RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  // Error output is merged into Output, so the tests find a message whichever stream it was
  // written to.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

// Installs the build into `prefix` as the installer would, under the umask `mask` (octal) when
// one is given.
bool Install(const QString& prefix, QString& output, const QString& mask = {}) {
  QStringList command{QStringLiteral(QUORVEL_CMAKE), "--install", QStringLiteral(QUORVEL_BUILD_DIR), "--prefix", prefix};
  if (!mask.isEmpty()) command = QStringList{"-c", "umask " + mask + " && exec \"$0\" \"$@\""} + command;
  const Run run = mask.isEmpty() ? RunProgram(command.first(), command.mid(1)) : RunProgram("sh", command);
  output = run.Output;
  return run.Code == 0;
}

// Mode bits of the entry at `path` itself (a link is not followed).
uint Mode(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0xFFFF;
  return info.st_mode & 07777;
}

// The installed uninstaller run on the log with every question answered Yes.
Run RunUninstaller(const QString& prefix) {
  const QString folder = prefix + "/" + kFolder;
  return RunProgram(folder + "/ST6UNST.EXE", {"-n", folder + "/ST6UNST.LOG", "--yes"});
}

// The log's "prefix" line.
QString LoggedPrefix(const QString& prefix) {
  QFile file(prefix + "/" + kFolder + "/ST6UNST.LOG");
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no log)");
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("prefix\t")) return QFile::decodeName(line.mid(7));
  return {};
}

// The log's lines that name entries, split into their fields.
QList<QStringList> LogEntries(const QString& prefix) {
  QFile file(prefix + "/" + kFolder + "/ST6UNST.LOG");
  // An unreadable log gives an empty list, which then fails the comparison with the installed
  // files instead of passing quietly.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QStringList> entries;
  // The head lines (title, prefix, user) are dropped. A file has the fields kind, size, SHA-256
  // and path, a link kind, target and path, a folder kind and path; the path is last in each, so
  // callers take it with last().
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("file\t") || line.startsWith("link\t") || line.startsWith("folder\t"))
      entries << QString::fromUtf8(line).split('\t');
  return entries;
}

// The launcher on the real platform, except that what it starts is only recorded.
class RoadPlatform : public LinuxUninstallPlatform {
 public:
  using LinuxUninstallPlatform::LinuxUninstallPlatform;
  bool StartMinimized(const QString& program, const QStringList& arguments) override {
    Program = program;
    Arguments = arguments;
    return true;
  }
  QString Program;
  QStringList Arguments;
};

}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

  // A fresh prefix in a place the launcher's checks accept, already holding a file of its own.
  std::unique_ptr<QTemporaryDir> FreshPrefix() {
    // Null means that no suitable folder was found; callers must check it before using the path.
    std::unique_ptr<QTemporaryDir> prefix = testing::SafeScratch();
    if (prefix == nullptr) return nullptr;
    // These two folders exist before the install, so the log must not claim them and the
    // uninstaller must leave them, together with the foreign entry.
    QDir(prefix->path()).mkpath("share/applications");
    QFile other(prefix->path() + "/share/applications/someone-else.desktop");
    if (other.open(QIODevice::WriteOnly)) other.write("[Desktop Entry]\n");
    return prefix;
  }

 private slots:
  void initTestCase() { InstallFonts(); }

  void installsTheLayout() {
    const std::unique_ptr<QTemporaryDir> holder = FreshPrefix();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path();
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));

    const QStringList expected{
        "bin/quorvel-lite",
        "bin/quorvel-import",
        "lib/quorvel-lite/Quorvel-lite",
        "lib/quorvel-lite/ST6UNST.EXE",
        "lib/quorvel-lite/ST6UNST.LOG",
        "lib/quorvel-lite/uninstall",
        "share/applications/org.quorvel.QuorvelLite.Uninstall.desktop",
        "share/applications/org.quorvel.QuorvelLite.desktop",
        "share/icons/hicolor/scalable/apps/org.quorvel.QuorvelLite.svg",
        "share/man/man1/quorvel-import.1.gz",
        "share/man/man1/quorvel-lite.1.gz",
        "share/man/man1/quorvel-train.1.gz",
        "share/man/man1/quorvel-import.1.gz",
        "share/metainfo/org.quorvel.quorvellite.metainfo.xml",
        "share/quorvel-lite/examples/README.md",
        "share/quorvel-lite/examples/xor.net",
        "share/quorvel-lite/examples/xor-value.qnet",  // the trained example network
        "share/quorvel-lite/examples/notebooks/value-units.ipynb",
#ifdef QUORVEL_INSTALLS_PYTHON
        "lib/python3/dist-packages/quorvel/__init__.py",
        "lib/python3/dist-packages/quorvel/sklearn.py",
#endif
    };
    for (const QString& name : expected) QVERIFY2(QFileInfo::exists(prefix + "/" + name), qPrintable(name));
    for (const QString& program : QStringList{"Quorvel-lite", "uninstall", "ST6UNST.EXE"})
      QVERIFY(QFileInfo(prefix + "/" + kFolder + "/" + program).isExecutable());
    QCOMPARE(QFileInfo(prefix + "/bin/quorvel-lite").symLinkTarget(), prefix + "/" + kFolder + "/Quorvel-lite");
    // The launcher finds the uninstaller beside itself, and would start it.
    QCOMPARE(UninstallerProblem(prefix + "/" + kFolder + "/ST6UNST.EXE"), QString());

    // The validators of the desktop entries and of the AppStream file.
    const QString desktopValidate = QStandardPaths::findExecutable("desktop-file-validate");
    const QString appstream = QStandardPaths::findExecutable("appstreamcli");
    QVERIFY2(!desktopValidate.isEmpty() && !appstream.isEmpty(), "install desktop-file-utils and appstream");
    for (const QString& entry : QStringList{"org.quorvel.QuorvelLite.desktop", "org.quorvel.QuorvelLite.Uninstall.desktop"}) {
      const Run run = RunProgram(desktopValidate, {prefix + "/share/applications/" + entry});
      QVERIFY2(run.Code == 0 && !run.Output.contains("error"), qPrintable(run.Output));
    }
    // Not even a pedantic note (such as an upper-case letter in the component id).
    const Run appstreamRun = RunProgram(
        appstream, {"validate", "--no-net", "--pedantic", prefix + "/share/metainfo/org.quorvel.quorvellite.metainfo.xml"});
    QVERIFY2(appstreamRun.Code == 0 && !appstreamRun.Output.contains("P: "), qPrintable(appstreamRun.Output));
    // The launcher's windows name the entry that the menu shows them by, and carry its icon.
    SetProgramIdentity();
    QVERIFY(QFileInfo::exists(prefix + "/share/applications/" + QGuiApplication::desktopFileName() + ".desktop"));
    QVERIFY(!QGuiApplication::windowIcon().isNull());
    QFile trainerEntry(prefix + "/share/applications/org.quorvel.QuorvelLite.desktop");
    QVERIFY(trainerEntry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(trainerEntry.readAll());
    QVERIFY2(entryText.contains("\nExec=\"" + prefix + "/bin/quorvel-lite\"\n"), qPrintable(entryText));

    // The log: its head, every installed file with its size and SHA-256, the link, and the
    // folders the install made (not those that were there: share/ and share/applications/).
    QFile logFile(prefix + "/" + kFolder + "/ST6UNST.LOG");
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> head = logFile.readAll().split('\n').mid(0, 3);
    QCOMPARE(head, (QList<QByteArray>{"Quorvel-lite installation log 1", "prefix\t" + QFile::encodeName(prefix),
                                      "user\t" + QByteArray::number(::geteuid())}));
    QStringList listed, folders;
    for (const QStringList& entry : LogEntries(prefix)) {
      const QString path = entry.last();
      QVERIFY2(path.startsWith(prefix + "/"), qPrintable(path));
      const QString relative = path.mid(prefix.size() + 1);
      if (entry[0] == "folder") {
        folders << relative;
        continue;
      }
      listed << relative;
      if (entry[0] == "link") {
        // A command names its program by the absolute path under the prefix.
        QCOMPARE(entry[1], prefix + "/" + kFolder + "/" + QFileInfo(QFile::symLinkTarget(path)).fileName());
        QCOMPARE(QFileInfo(path).symLinkTarget(), entry[1]);
        continue;
      }
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray content = file.readAll();
      QCOMPARE(QString::number(content.size()), entry[1]);
      QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()), entry[2]);
    }
    QStringList installed = Snapshot(prefix).filter(QRegularExpression("^[^ ]*[^/]( |$)"));
    for (QString& line : installed) line = line.section(' ', 0, 0);
    installed.removeAll("lib/quorvel-lite/ST6UNST.LOG");
    installed.removeAll("share/applications/someone-else.desktop");
    listed.sort();
    QCOMPARE(listed, installed);
    folders.sort();
    QStringList made{"bin", "lib", "lib/quorvel-lite", "share/icons", "share/icons/hicolor",
                     "share/icons/hicolor/scalable", "share/icons/hicolor/scalable/apps", "share/man",
                     "share/man/man1", "share/metainfo", "share/quorvel-lite", "share/quorvel-lite/examples",
                     "share/quorvel-lite/examples/notebooks"};
    // The Python module, where the build has one, brings folders of its own below lib/.
    QDirIterator python(prefix + "/lib/python3", QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    if (QFileInfo(prefix + "/lib/python3").isDir()) made << "lib/python3";
    while (python.hasNext()) made << QDir(prefix).relativeFilePath(python.next());
    made.sort();
    QCOMPARE(folders, made);
  }

  void launcherRoadRemovesTheInstallation() {
    const std::unique_ptr<QTemporaryDir> holder = FreshPrefix();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path();
    const QStringList before = Snapshot(prefix);
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));

    LinuxUninstallPlatform::Options options;
    options.OwnFolder = prefix + "/" + kFolder;  // as if this were the installed launcher
    RoadPlatform platform(options);
    RecordingMessageBoxes boxes;
    Launcher launcher(platform, boxes);
    launcher.Run();
    QTest::mouseClick(launcher.StartWindow()->Yes(), Qt::LeftButton);
    QVERIFY(launcher.Ended());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(boxes.Texts.empty());
    QCOMPARE(platform.Program, prefix + "/" + kFolder + "/ST6UNST.EXE");
    QCOMPARE(platform.Arguments, (QStringList{"-n", prefix + "/" + kFolder + "/ST6UNST.LOG"}));

    const Run run = RunProgram(platform.Program, platform.Arguments + QStringList{"--yes"});
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    QVERIFY2(run.Output.contains("Quorvel-lite was removed from \"" + prefix + "\"."), qPrintable(run.Output));
    QCOMPARE(Snapshot(prefix), before);
  }

  void uninstallerKeepsWhatIsNotTheInstalls_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("said");       // in the uninstaller's report
    QTest::addColumn<QStringList>("remaining");  // entries below the prefix afterwards
    QTest::newRow("a file changed by the user is kept")
        << "edit" << QStringList{"share/quorvel-lite/examples/xor.net: was changed since the install"}
        << QStringList{"share/", "share/applications/", "share/applications/someone-else.desktop", "share/quorvel-lite/",
                       "share/quorvel-lite/examples/", "share/quorvel-lite/examples/xor.net"};
    QTest::newRow("a log entry outside the prefix is refused")
        << "outside" << QStringList{"OUTSIDE/victim: is not inside the installation prefix",
                                    "share/../../victim-2: contains \"..\""}
        << QStringList{"share/", "share/applications/", "share/applications/someone-else.desktop"};
    QTest::newRow("a link out of the prefix is not followed, and the log stays")
        << "link" << QStringList{"share/quorvel-lite/examples/xor.net: lies behind a symbolic link",
                                 "share/quorvel-lite/examples: is no longer a folder",
                                 "lib/quorvel-lite/ST6UNST.LOG: stays, so that the uninstall can be run again"}
        << QStringList{"lib/", "lib/quorvel-lite/", "lib/quorvel-lite/ST6UNST.EXE", "lib/quorvel-lite/ST6UNST.LOG",
                       "share/", "share/applications/", "share/applications/someone-else.desktop", "share/quorvel-lite/",
                       "share/quorvel-lite/examples -> OUTSIDE/examples"};
    QTest::newRow("a file that cannot be removed is named")
        << "read-only" << QStringList{"share/quorvel-lite/examples/xor.net: cannot be removed: EACCES",
                                      "share/quorvel-lite/examples: is not empty, so it stays"}
        << QStringList{};  // checked below: the read-only folder keeps every example
  }
  void uninstallerKeepsWhatIsNotTheInstalls() {
    QFETCH(QString, change);
    QFETCH(QStringList, said);
    QFETCH(QStringList, remaining);
    const std::unique_ptr<QTemporaryDir> holder = FreshPrefix(), outsideHolder = testing::SafeScratch();
    QVERIFY2(holder != nullptr && outsideHolder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path(), outside = outsideHolder->path();
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));
    const QString examples = prefix + "/share/quorvel-lite/examples";
    const QString log = prefix + "/" + kFolder + "/ST6UNST.LOG";
    QStringList uninstaller{prefix + "/" + kFolder + "/ST6UNST.EXE", "-n", log, "--yes"};

    if (change == "edit") {
      QFile file(examples + "/xor.net");
      QVERIFY(file.open(QIODevice::Append));
      file.write("\n");
    }
    if (change == "outside") {
      // Files outside the prefix, each as a log entry with its true size and SHA-256.
      QFile log1(log);
      QVERIFY(log1.open(QIODevice::Append));
      for (const QString& victim : QStringList{outside + "/victim", prefix + "/share/../../victim-2"}) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious\n");
        file.close();
        log1.write("file\t9\t" + QCryptographicHash::hash("precious\n", QCryptographicHash::Sha256).toHex() + "\t" +
                   QFile::encodeName(victim) + "\n");
      }
    }
    if (change == "link") {
      // The examples folder moves out of the prefix, its files unchanged, a link in its place.
      QVERIFY(QDir().rename(examples, outside + "/examples"));
      QVERIFY(QFile::link(outside + "/examples", examples));
    }
    if (change == "read-only") {
      QVERIFY(::chmod(QFile::encodeName(examples).constData(), 0555) == 0);
      if (::geteuid() == 0) {
        // The superuser removes files from a read-only folder: the install is handed to the
        // unprivileged "nobody" and the uninstaller runs as that user.
        if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("setpriv is needed to run as another user");
        QVERIFY(::chmod(QFile::encodeName(prefix).constData(), 0755) == 0);
        QVERIFY(RunProgram("chown", {"-R", "-h", "65534:65534", prefix}).Code == 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("\nuser\t0\n", "\nuser\t65534\n");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        uninstaller = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + uninstaller;
        uninstaller.prepend(QStandardPaths::findExecutable("setpriv"));
      }
    }

    const Run run = RunProgram(uninstaller.first(), uninstaller.mid(1));
    ::chmod(QFile::encodeName(examples).constData(), 0755);
    QCOMPARE(run.Code, 1);  // something stays
    for (QString line : said) {
      // The system's reason comes in the user's language, as the uninstaller shows it.
      line = line.replace("OUTSIDE", outside).replace("EACCES", QString::fromLocal8Bit(std::strerror(EACCES)));
      if (!line.startsWith('/')) line = prefix + "/" + line;
      QVERIFY2(run.Output.contains(line), qPrintable(line + "\nin:\n" + run.Output));
    }
    if (change == "read-only") {
      QVERIFY(QFileInfo::exists(examples + "/xor.net"));
      QVERIFY(!QFileInfo::exists(prefix + "/" + kFolder + "/Quorvel-lite"));
      // The log and the uninstaller stay, so that once the folder is writable again a second
      // run finishes the uninstall.
      QVERIFY2(run.Output.contains(log + ": stays, so that the uninstall can be run again"), qPrintable(run.Output));
      QVERIFY(QFileInfo::exists(log));
      const Run again = RunProgram(uninstaller.first(), uninstaller.mid(1));
      QCOMPARE(again.Code, 0);
      QVERIFY(!QFileInfo::exists(examples + "/xor.net"));
      QVERIFY(!QFileInfo::exists(log));
      return;
    }
    for (QString& line : remaining) line.replace("OUTSIDE", outside);
    QCOMPARE(Snapshot(prefix).replaceInStrings(QRegularExpression(" [0-9a-f]{64}$"), ""), remaining);
    if (change == "outside") {
      QVERIFY(QFileInfo::exists(outside + "/victim"));
      QVERIFY(QFile::remove(prefix + "/../victim-2"));
    }
    // Every installed example (pattern files, trained networks, their README) is still there.
    if (change == "link")
      QCOMPARE(QDir(outside + "/examples").entryList(QDir::Files).size(),
               QDir(QStringLiteral(QUORVEL_SOURCE_DIR) + "/examples")
                   .entryList({"*.net", "*.qnet", "README.md"}, QDir::Files)
                   .size());
  }

  void installsPlainModesWhateverTheUmask_data() {
    QTest::addColumn<QString>("mask");
    QTest::newRow("umask 022") << "022";
    QTest::newRow("umask 002, user-private groups") << "002";
    QTest::newRow("umask 000") << "000";
    QTest::newRow("umask 077") << "077";
  }
  void installsPlainModesWhateverTheUmask() {
    QFETCH(QString, mask);
    const std::unique_ptr<QTemporaryDir> holder = testing::SafeScratch();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path() + "/p";
    QString output;
    QVERIFY2(Install(prefix, output, mask), qPrintable(output));

    const QStringList programs{"Quorvel-lite", "uninstall", "ST6UNST.EXE", "quorvel-train", "quorvel-import"};
    QDirIterator it(prefix, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList wrong;
    int seen = 0;
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info(path);
      if (info.isSymLink()) continue;
      ++seen;
      const bool program = info.path() == prefix + "/" + kFolder && programs.contains(info.fileName());
      const uint expected = info.isDir() || program ? 0755 : 0644;
      if (Mode(path) != expected) wrong << QStringLiteral("%1: %2").arg(path).arg(Mode(path), 4, 8, QLatin1Char('0'));
    }
    if (Mode(prefix) != 0755) wrong << QStringLiteral("%1: %2").arg(prefix).arg(Mode(prefix), 4, 8, QLatin1Char('0'));
    QVERIFY(seen > 20);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // The launcher starts the installed uninstaller, and the uninstaller trusts the log.
    QCOMPARE(UninstallerProblem(prefix + "/" + kFolder + "/ST6UNST.EXE"), QString());
    const Run run = RunUninstaller(prefix);
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    QCOMPARE(Snapshot(prefix), QStringList());
  }

  void aLogOthersMayWriteRemovesNothing() {
    // A log that another user could have rewritten (here: a file outside the prefix added with
    // its true size and SHA-256, the prefix widened to "/") is refused whole.
    const std::unique_ptr<QTemporaryDir> holder = FreshPrefix(), outsideHolder = testing::SafeScratch();
    QVERIFY2(holder != nullptr && outsideHolder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path();
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));
    const QString log = prefix + "/" + kFolder + "/ST6UNST.LOG";
    const QString victim = outsideHolder->path() + "/victim";
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QByteArray text = logFile.readAll();
    logFile.close();
    text.replace("\nprefix\t" + QFile::encodeName(prefix) + "\n", "\nprefix\t/\n");
    text += "file\t9\t" + QCryptographicHash::hash("precious\n", QCryptographicHash::Sha256).toHex() + "\t" +
            QFile::encodeName(victim) + "\n";
    QVERIFY(logFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    logFile.write(text);
    logFile.close();
    QVERIFY(::chmod(QFile::encodeName(log).constData(), 0666) == 0);
    const QStringList before = Snapshot(prefix);

    const Run run = RunUninstaller(prefix);
    QCOMPARE(run.Code, 2);
    QVERIFY2(run.Output.contains("can be changed by other users than its owner and root (its mode is 0666)"), qPrintable(run.Output));
    QVERIFY(QFileInfo::exists(victim));
    QCOMPARE(Snapshot(prefix), before);
  }

  void uncleanPrefixesInstallAndUninstall_data() {
    QTest::addColumn<QString>("given");  // P: the scratch folder
    QTest::addColumn<QString>("plain");  // the prefix the log names; empty: the install is refused
    QTest::newRow("double slash") << "P//x" << "P/x";
    QTest::newRow("dot step") << "P/./x" << "P/x";
    QTest::newRow("up step") << "P/y/../x" << "P/x";
    QTest::newRow("trailing dot") << "P/x/." << "P/x";
    QTest::newRow("trailing slash") << "P/x/" << "P/x";
    QTest::newRow("up from a link") << "P/link/../x" << "";
  }
  void uncleanPrefixesInstallAndUninstall() {
    QFETCH(QString, given);
    QFETCH(QString, plain);
    const std::unique_ptr<QTemporaryDir> holder = testing::SafeScratch();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString root = holder->path();
    QVERIFY(QDir(root).mkpath("elsewhere/deep"));
    QVERIFY(QFile::link(root + "/elsewhere/deep", root + "/link"));
    const QStringList before = Snapshot(root);
    QString output;
    const bool installed = Install(given.replace("P", root), output);
    if (plain.isEmpty()) {
      QVERIFY2(!installed, qPrintable(output));
      QVERIFY2(output.simplified().contains("goes up (\"..\") from the symbolic link"), qPrintable(output));
      QCOMPARE(Snapshot(root), before);
      return;
    }
    QVERIFY2(installed, qPrintable(output));
    plain.replace("P", root);
    QCOMPARE(LoggedPrefix(plain), plain);
    const Run run = RunUninstaller(plain);
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    // All gone but the prefix folder itself, which the log does not list.
    QCOMPARE(Snapshot(root), QStringList(before + QStringList{"x/"}));
  }

  // "--prefix=~/x" reaches the install with its "~" (the shell replaces it only at the start of
  // a word): refused, and nothing is written anywhere. The install is staged under the scratch
  // folder (DESTDIR) so that a prefix taken as "/~/x" cannot write outside it.
  void aPrefixStartingWithATildeIsRefused_data() {
    QTest::addColumn<QString>("given");
    QTest::newRow("home") << "~/x";
    QTest::newRow("home alone") << "~";
    QTest::newRow("another user's home") << "~nobody/x";
  }
  void aPrefixStartingWithATildeIsRefused() {
    QFETCH(QString, given);
    const std::unique_ptr<QTemporaryDir> holder = testing::SafeScratch();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString root = holder->path();
    QVERIFY(QDir(root).mkpath("home"));
    const QStringList before = Snapshot(root);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DESTDIR", root + "/stage");
    environment.insert("HOME", root + "/home");
    const Run run = RunProgram(QStringLiteral(QUORVEL_CMAKE), {"--install", QStringLiteral(QUORVEL_BUILD_DIR), "--prefix", given},
                               environment);
    QVERIFY2(run.Code != 0, qPrintable(run.Output));
    QVERIFY2(run.Output.simplified().contains("starts with \"~\""), qPrintable(run.Output));
    QCOMPARE(Snapshot(root), before);
  }

  void linkedLayoutFolders_data() {
    QTest::addColumn<QString>("folder");  // below the prefix, a link
    QTest::addColumn<QString>("target");  // what it points to, relative to its folder
    QTest::newRow("bin is a link to ../bin") << "bin" << "../bin";
    QTest::newRow("share is a link to another folder") << "share" << "../elsewhere/share";
  }
  void linkedLayoutFolders() {
    QFETCH(QString, folder);
    QFETCH(QString, target);
    const std::unique_ptr<QTemporaryDir> holder = testing::SafeScratch();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString root = holder->path(), prefix = root + "/local";
    QVERIFY(QDir(prefix).mkpath("."));
    QVERIFY(QDir(prefix).mkpath(target));
    QVERIFY(QFile::link(target, prefix + "/" + folder));
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));

    // The commands work through the link.
    QCOMPARE(QFileInfo(prefix + "/bin/quorvel-lite").canonicalFilePath(), prefix + "/" + kFolder + "/Quorvel-lite");
    const Run command = RunProgram(prefix + "/bin/quorvel-train", {"--version"});
    QVERIFY2(command.Code == 0 && command.Output.startsWith("quorvel-train"), qPrintable(command.Output));
    const Run import = RunProgram(prefix + "/bin/quorvel-import", {"--version"});
    QVERIFY2(import.Code == 0 && import.Output.startsWith("quorvel-import"), qPrintable(import.Output));

    // The uninstaller does not follow the link, and keeps its log and itself while what it
    // wrote through the link stays, saying what is left.
    const Run run = RunUninstaller(prefix);
    QCOMPARE(run.Code, 1);
    QVERIFY2(run.Output.contains(prefix + "/" + folder + "/"), qPrintable(run.Output));
    QVERIFY2(run.Output.contains("lies behind a symbolic link"), qPrintable(run.Output));
    QVERIFY2(run.Output.contains(": stays, so that the uninstall can be run again"), qPrintable(run.Output));
    QVERIFY(QFileInfo::exists(prefix + "/" + kFolder + "/ST6UNST.LOG"));
    QVERIFY(QFileInfo::exists(prefix + "/" + kFolder + "/ST6UNST.EXE"));
    QVERIFY(!QFileInfo::exists(prefix + "/" + kFolder + "/Quorvel-lite"));
    const Run again = RunUninstaller(prefix);
    QCOMPARE(again.Code, 1);
    QVERIFY2(again.Output.contains("lies behind a symbolic link"), qPrintable(again.Output));
  }

  void installIsAllOrNothing() {
    // A project with two programs, only one of them built: the install stops before it copies
    // anything; once both are built it installs both, with the log.
    const std::unique_ptr<QTemporaryDir> holder = testing::SafeScratch();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString root = holder->path();
    const QString source = root + "/src", build = root + "/build", prefix = root + "/prefix";
    QVERIFY(QDir().mkpath(source));
    const QMap<QString, QByteArray> files{
        {"CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(fixture CXX)\n"
                           "include(\"" + QFile::encodeName(QStringLiteral(QUORVEL_SOURCE_DIR)) + "/cmake/QuorvelInstall.cmake\")\n"
                           "add_executable(first main.cpp)\nadd_executable(second main.cpp)\n"
                           "quorvel_install_program(first COMMAND first)\nquorvel_install_program(second)\n"
                           "quorvel_install_finish()\n"},
        {"main.cpp", "int main() { return 0; }\n"}};
    for (auto file = files.begin(); file != files.end(); ++file) {
      QFile out(source + "/" + file.key());
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(file.value());
    }
    const QString cmake = QStringLiteral(QUORVEL_CMAKE);
    Run run = RunProgram(cmake, {"-S", source, "-B", build, "-G", "Ninja"});
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    run = RunProgram(cmake, {"--build", build, "--target", "first"});
    QVERIFY2(run.Code == 0, qPrintable(run.Output));

    run = RunProgram(cmake, {"--install", build, "--prefix", prefix});
    QVERIFY2(run.Code != 0, qPrintable(run.Output));
    QVERIFY2(run.Output.simplified().contains("Not built yet: second. Nothing was installed."), qPrintable(run.Output));
    QVERIFY(!QFileInfo::exists(prefix));

    run = RunProgram(cmake, {"--build", build, "--target", "quorvel-programs"});
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    run = RunProgram(cmake, {"--install", build, "--prefix", prefix});
    QVERIFY2(run.Code == 0, qPrintable(run.Output));
    const QList<QStringList> entries = LogEntries(prefix);
    QStringList paths;
    for (const QStringList& entry : entries) paths << entry.last();
    for (const QString& expected : {prefix + "/" + kFolder + "/first", prefix + "/" + kFolder + "/second", prefix + "/bin/first"})
      QVERIFY2(paths.contains(expected), qPrintable(expected + " not in " + paths.join(", ")));
  }
};

// Supplies the application object that the launcher's windows need. The include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(InstallTest)
#include "tst_install.moc"
