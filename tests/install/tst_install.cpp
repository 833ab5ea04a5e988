// The whole install and uninstall: `cmake --install` into a fresh prefix, the layout, the
// desktop-file and AppStream validators, the installation log; then the launcher's road with
// its windows answered, which must find the shipped uninstaller in the installation folder
// without a search, and the uninstaller, which must leave the prefix as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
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

const QString kFolder = QStringLiteral("lib/quorvel-lite");

// Every entry below `root` with its kind, size and content, one line each, sorted.
QStringList Snapshot(const QString& root) {
  QStringList lines;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString line = QDir(root).relativeFilePath(path);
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
  lines.sort();
  return lines;
}

struct Run {
  int Code = -1;
  QString Output;
};

Run RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAll())};
}

// Installs the build into `prefix` as the installer would.
bool Install(const QString& prefix, QString& output) {
  const Run run = RunProgram(QStringLiteral(QUORVEL_CMAKE), {"--install", QStringLiteral(QUORVEL_BUILD_DIR), "--prefix", prefix});
  output = run.Output;
  return run.Code == 0;
}

// The log's lines that name entries, split into their fields.
QList<QStringList> LogEntries(const QString& prefix) {
  QFile file(prefix + "/" + kFolder + "/ST6UNST.LOG");
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QStringList> entries;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("file\t") || line.startsWith("link\t") || line.startsWith("folder\t"))
      entries << QString::fromUtf8(line).split('\t');
  return entries;
}

// The launcher on the real platform, except that what it starts is only recorded and that it
// may not search: the install puts the uninstaller where it looks first.
class RoadPlatform : public LinuxUninstallPlatform {
 public:
  using LinuxUninstallPlatform::LinuxUninstallPlatform;
  QString SearchTreeForFile(const QString&, const QString&) override {
    ++Searches;
    return {};
  }
  bool StartMinimized(const QString& program, const QStringList& arguments) override {
    Program = program;
    Arguments = arguments;
    return true;
  }
  int Searches = 0;
  QString Program;
  QStringList Arguments;
};

}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

  // A fresh prefix in a place the launcher's checks accept, already holding a file of its own.
  std::unique_ptr<QTemporaryDir> FreshPrefix() {
    std::unique_ptr<QTemporaryDir> prefix = testing::SafeScratch();
    if (prefix == nullptr) return nullptr;
    QDir(prefix->path()).mkpath("share/applications");
    QFile other(prefix->path() + "/share/applications/someone-else.desktop");
    if (other.open(QIODevice::WriteOnly)) other.write("[Desktop Entry]\n");
    return prefix;
  }

 private slots:
  void initTestCase() {
    InstallFonts();
    qunsetenv("QUORVEL_UNINSTALLER_DIR");
  }

  void installsTheLayout() {
    const std::unique_ptr<QTemporaryDir> holder = FreshPrefix();
    QVERIFY2(holder != nullptr, "no folder that only this user may change was found");
    const QString prefix = holder->path();
    QString output;
    QVERIFY2(Install(prefix, output), qPrintable(output));

    const QStringList expected{
        "bin/quorvel-lite",
        "lib/quorvel-lite/Quorvel-lite",
        "lib/quorvel-lite/ST6UNST.EXE",
        "lib/quorvel-lite/ST6UNST.LOG",
        "lib/quorvel-lite/uninstall",
        "share/applications/org.quorvel.QuorvelLite.Uninstall.desktop",
        "share/applications/org.quorvel.QuorvelLite.desktop",
        "share/icons/hicolor/scalable/apps/org.quorvel.QuorvelLite.svg",
        "share/metainfo/org.quorvel.QuorvelLite.metainfo.xml",
        "share/quorvel-lite/examples/README.md",
        "share/quorvel-lite/examples/xor.net",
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
    const Run appstreamRun = RunProgram(appstream, {"validate", "--no-net", prefix + "/share/metainfo/org.quorvel.QuorvelLite.metainfo.xml"});
    QVERIFY2(appstreamRun.Code == 0, qPrintable(appstreamRun.Output));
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
        QCOMPARE(QFile::symLinkTarget(path), QFileInfo(QFileInfo(path).path() + "/" + entry[1]).absoluteFilePath());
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
                     "share/icons/hicolor/scalable", "share/icons/hicolor/scalable/apps", "share/metainfo",
                     "share/quorvel-lite", "share/quorvel-lite/examples", "share/quorvel-lite/examples/notebooks"};
#ifdef QUORVEL_INSTALLS_PYTHON
    made << "lib/python3" << "lib/python3/dist-packages" << "lib/python3/dist-packages/quorvel";
#endif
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
    QCOMPARE(platform.Searches, 0);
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
    QTest::newRow("a link out of the prefix is not followed")
        << "link" << QStringList{"share/quorvel-lite/examples/xor.net: lies behind a symbolic link",
                                 "share/quorvel-lite/examples: is no longer a folder"}
        << QStringList{"share/", "share/applications/", "share/applications/someone-else.desktop", "share/quorvel-lite/",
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
    if (change == "link") QCOMPARE(QDir(outside + "/examples").entryList(QDir::Files).size(), 9);
  }
};

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
