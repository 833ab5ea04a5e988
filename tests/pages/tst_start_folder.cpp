// Where the load-file page opens: the current folder, or for the installed trainer started in
// the home folder (as the desktop menu starts it) the last folder used or the examples.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "pages/start_folder.h"

using namespace quorvel;

// Checks three functions of the start-folder code against temporary directories: the choice among
// given folders, the finding of installed examples beside an executable, and the two combined with
// a remembered folder. The first two run from tables of plain folder names that are turned into
// real paths under a fresh root. The last one changes HOME and the current folder of the whole
// process, so it puts both back before it compares results. The settings directory must be
// redirected before these tests run, and the last test looks for the settings file there.
class StartFolderTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;

 private slots:
  void initTestCase() {
    // The remembered folder goes to a settings file of this test's own.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  }

  void choosesTheFolder_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("examples");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("chosen");
    // HOME, EXAMPLES, LAST and ELSEWHERE are existing folders; GONE is not.
    QTest::newRow("build tree, started at home") << "HOME" << "" << "LAST" << "HOME";
    QTest::newRow("build tree, started elsewhere") << "ELSEWHERE" << "" << "" << "ELSEWHERE";
    QTest::newRow("installed, from the menu, first time") << "HOME" << "EXAMPLES" << "" << "EXAMPLES";
    QTest::newRow("installed, from the menu, used before") << "HOME" << "EXAMPLES" << "LAST" << "LAST";
    QTest::newRow("installed, last folder gone") << "HOME" << "EXAMPLES" << "GONE" << "EXAMPLES";
    QTest::newRow("installed, started in a folder of the user's") << "ELSEWHERE" << "EXAMPLES" << "LAST" << "ELSEWHERE";
    // The home folder is passed as root/HOME and the current one as root/HOME/, so a plain
    // comparison of the two strings would miss the match and choose HOME/ instead of LAST.
    QTest::newRow("installed, home written with a trailing slash") << "HOME/" << "EXAMPLES" << "LAST" << "LAST";
  }
  void choosesTheFolder() {
    QFETCH(QString, current);
    QFETCH(QString, examples);
    QFETCH(QString, remembered);
    QFETCH(QString, chosen);
    QTemporaryDir root;
    for (const QString& name : QStringList{"HOME", "EXAMPLES", "LAST", "ELSEWHERE"}) QVERIFY(QDir(root.path()).mkdir(name));
    // An empty text means that no such folder is given. Putting the root in front of it would turn
    // it into the root folder, which exists.
    const auto place = [&](QString text) { return text.isEmpty() ? text : root.path() + "/" + text; };
    QCOMPARE(ChooseStartFolder({place(current), place("HOME"), place(examples), place(remembered)}), place(chosen));
  }

  void findsTheInstalledExamples_data() {
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<bool>("found");
    QTest::newRow("installed") << "lib/quorvel-lite" << true;
    QTest::newRow("build tree") << "build/app" << false;
    QTest::newRow("another program's folder") << "lib/other" << false;
  }
  void findsTheInstalledExamples() {
    QFETCH(QString, executableFolder);
    QFETCH(bool, found);
    QTemporaryDir prefix;
    for (const QString& folder : QStringList{"lib/quorvel-lite", "lib/other", "build/app", "share/quorvel-lite/examples"})
      QVERIFY(QDir(prefix.path()).mkpath(folder));
    // The examples folder exists for all three rows, so the result depends on the executable's
    // folder alone.
    QCOMPARE(InstalledExamplesFolder(prefix.filePath(executableFolder)),
             found ? prefix.filePath("share/quorvel-lite/examples") : QString());
  }

  void installedTrainerRemembersTheLastFolder() {
    QTemporaryDir prefix, home, patterns;
    QVERIFY(QDir(prefix.path()).mkpath("lib/quorvel-lite") && QDir(prefix.path()).mkpath("share/quorvel-lite/examples"));
    const QString installed = prefix.filePath("lib/quorvel-lite");
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir::setCurrent(home.path()));

    // The three results are collected first and compared after the restoring below. A failing
    // QCOMPARE returns from the function at once and would leave HOME and the current folder
    // changed.
    const QString first = StartFolder(installed);
    RememberPatternFolder(installed, patterns.path());
    const QString second = StartFolder(installed);
    RememberPatternFolder(prefix.filePath("build"), home.path());  // not installed: not kept
    const QString third = StartFolder(installed);

    qputenv("HOME", oldHome);
    QVERIFY(QDir::setCurrent(oldCurrent));
    QCOMPARE(first, prefix.filePath("share/quorvel-lite/examples"));
    QCOMPARE(second, patterns.path());
    QCOMPARE(third, patterns.path());
    QVERIFY(QFile::exists(config_.filePath("Quorvel-lite/Quorvel-lite.conf")));
  }
};

QTEST_MAIN(StartFolderTest)
#include "tst_start_folder.moc"
