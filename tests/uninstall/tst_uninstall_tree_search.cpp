// The search of a folder tree for the uninstaller, on temporary trees.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>

#include "uninstall/platform.h"

using namespace uninstall;

namespace {

// Builds a tree: "a/b/" is a folder, "a/f" an empty file, "a/l -> ../x" a symbolic link.
void MakeTree(const QString& root, const QStringList& entries) {
  for (const QString& entry : entries) {
    const qsizetype arrow = entry.indexOf(" -> ");
    if (arrow >= 0) {
      const QString link = root + "/" + entry.left(arrow);
      QVERIFY(QDir().mkpath(QFileInfo(link).path()));
      QVERIFY(QFile::link(entry.mid(arrow + 4), link));
      continue;
    }
    const QString path = root + "/" + entry;
    if (entry.endsWith('/')) {
      QVERIFY(QDir().mkpath(path));
      continue;
    }
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
}

QString Relative(const QString& root, const QString& found) {
  if (found.isEmpty()) return {};
  return QDir(root).relativeFilePath(found);
}

QStringList Under(const QString& root, const QStringList& names) {
  QStringList paths;
  for (const QString& name : names) paths << root + "/" + name;
  return paths;
}

}  // namespace

class TreeSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void findsTheFirstMatchDepthFirst_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("found");  // relative to the root; empty: nothing
    QTest::newRow("at the root") << QStringList{"a/ST6UNST.EXE", "ST6UNST.EXE"} << "ST6UNST.EXE";
    QTest::newRow("a folder's own file before its subfolders")
        << QStringList{"a/a/ST6UNST.EXE", "a/ST6UNST.EXE"} << "a/ST6UNST.EXE";
    QTest::newRow("depth first, not level by level")
        << QStringList{"b/ST6UNST.EXE", "a/x/y/ST6UNST.EXE"} << "a/x/y/ST6UNST.EXE";
    QTest::newRow("siblings in name order") << QStringList{"c/ST6UNST.EXE", "b/ST6UNST.EXE", "d/ST6UNST.EXE"}
                                            << "b/ST6UNST.EXE";
    QTest::newRow("letter case ignored") << QStringList{"a/st6unst.exe"} << "a/st6unst.exe";
    QTest::newRow("similar names are no match")
        << QStringList{"ST6UNST.EXE.bak", "xST6UNST.EXE", "a/ST6UNST.LOG", "a/ST6UNST"} << "";
    QTest::newRow("a folder of that name is no match") << QStringList{"ST6UNST.EXE/readme"} << "";
    QTest::newRow("empty tree") << QStringList{} << "";
    QTest::newRow("a link to the file counts") << QStringList{"data/payload", "a/ST6UNST.EXE -> ../data/payload"}
                                               << "a/ST6UNST.EXE";
    QTest::newRow("links to folders are not followed")
        << QStringList{"real/ST6UNST.EXE", "a/link -> ../real"} << "real/ST6UNST.EXE";
    QTest::newRow("a link loop ends") << QStringList{"a/loop -> ..", "a/b/up -> ../..", "z/ST6UNST.EXE"}
                                      << "z/ST6UNST.EXE";
    QString path;
    for (int level = 0; level < 60; ++level) path += QString("d%1/").arg(level);
    QTest::newRow("sixty levels deep") << QStringList{path + "ST6UNST.EXE"} << path + "ST6UNST.EXE";
  }
  void findsTheFirstMatchDepthFirst() {
    QFETCH(QStringList, entries);
    QFETCH(QString, found);
    QTemporaryDir tree;
    MakeTree(tree.path(), entries);
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path(), "ST6UNST.EXE", {})), found);
  }

  void skipsTheNamedFolders_data() {
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QString>("found");
    QTest::newRow("none skipped") << QStringList{} << "dev/ST6UNST.EXE";
    QTest::newRow("pseudo file systems") << QStringList{"proc", "sys", "dev"} << "z/ST6UNST.EXE";
    QTest::newRow("written with a trailing slash") << QStringList{"proc/", "sys/", "dev/"} << "z/ST6UNST.EXE";
    QTest::newRow("everything") << QStringList{"proc", "sys", "dev", "z"} << "";
  }
  void skipsTheNamedFolders() {
    QFETCH(QStringList, skipped);
    QFETCH(QString, found);
    QTemporaryDir tree;
    MakeTree(tree.path(), {"dev/ST6UNST.EXE", "proc/1/ST6UNST.EXE", "sys/x/ST6UNST.EXE", "z/ST6UNST.EXE"});
    TreeSearchOptions options;
    options.SkippedFolders = Under(tree.path(), skipped);
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path(), "ST6UNST.EXE", options)), found);
  }

  void passesOverUnreadableFolders() {
    if (::geteuid() == 0) QSKIP("the superuser reads every folder");
    QTemporaryDir tree;
    MakeTree(tree.path(), {"a/ST6UNST.EXE", "b/ST6UNST.EXE"});
    QVERIFY(QFile::setPermissions(tree.path() + "/a", QFileDevice::Permissions()));
    const QString found = SearchTree(tree.path(), "ST6UNST.EXE", {});
    QFile::setPermissions(tree.path() + "/a", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(Relative(tree.path(), found), QStringLiteral("b/ST6UNST.EXE"));
  }

  void stopsWhenTold_data() {
    QTest::addColumn<int>("foldersAllowed");
    QTest::addColumn<bool>("found");
    // Folders are read in the order root, a, b, c; the file is in the fourth.
    QTest::newRow("stopped before the root") << 0 << false;
    QTest::newRow("stopped one folder short") << 3 << false;
    QTest::newRow("just enough") << 4 << true;
  }
  void stopsWhenTold() {
    QFETCH(int, foldersAllowed);
    QFETCH(bool, found);
    QTemporaryDir tree;
    MakeTree(tree.path(), {"a/", "b/", "c/ST6UNST.EXE"});
    int asked = 0;
    TreeSearchOptions options;
    options.ShouldStop = [&] { return asked++ >= foldersAllowed; };
    const QString result = SearchTree(tree.path(), "ST6UNST.EXE", options);
    QCOMPARE(result.isEmpty(), !found);
    QVERIFY(asked <= foldersAllowed + 1);  // nothing more is read once it was told to stop
  }

  void platformSearchMapsTheDriveAndSkipsPseudoFolders_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("found");
    QTest::newRow("c:\\") << "c:\\" << "z/ST6UNST.EXE";
    QTest::newRow("C:\\") << "C:\\" << "z/ST6UNST.EXE";
    QTest::newRow("another root as given") << "TREE/z" << "z/ST6UNST.EXE";
    QTest::newRow("a root that does not exist") << "TREE/none" << "";
  }
  void platformSearchMapsTheDriveAndSkipsPseudoFolders() {
    QFETCH(QString, root);
    QFETCH(QString, found);
    QTemporaryDir tree;
    MakeTree(tree.path(), {"dev/ST6UNST.EXE", "proc/ST6UNST.EXE", "sys/ST6UNST.EXE", "z/ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    options.SkippedFolders = Under(tree.path(), {"proc", "sys", "dev"});
    LinuxUninstallPlatform platform(options);
    root.replace("TREE", tree.path());
    QCOMPARE(Relative(tree.path(), platform.SearchTreeForFile(root, "ST6UNST.EXE")), found);
  }

  void platformSearchGivesUpAtItsLimit() {
    QTemporaryDir tree;
    MakeTree(tree.path(), {"ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    options.SearchLimit = std::chrono::milliseconds(0);  // used up before the first folder
    QCOMPARE(LinuxUninstallPlatform(options).SearchTreeForFile("c:\\", "ST6UNST.EXE"), QString());
    options.SearchLimit = std::chrono::minutes(10);
    QCOMPARE(LinuxUninstallPlatform(options).SearchTreeForFile("c:\\", "ST6UNST.EXE"),
             tree.path() + "/ST6UNST.EXE");
  }

  void platformSearchLetsQueuedWorkRun() {
    // The windows keep painting during a search: work queued for the event loop runs before
    // the search returns.
    QTemporaryDir tree;
    MakeTree(tree.path(), {"a/b/", "c/ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    LinuxUninstallPlatform platform(options);
    bool searching = true;
    bool ranWhileSearching = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&] { ranWhileSearching = searching; }, Qt::QueuedConnection);
    const QString found = platform.SearchTreeForFile("c:\\", "ST6UNST.EXE");
    searching = false;
    QCOMPARE(found, tree.path() + "/c/ST6UNST.EXE");
    QVERIFY(ranWhileSearching);
  }
};

QTEST_MAIN(TreeSearchTest)
#include "tst_uninstall_tree_search.moc"
