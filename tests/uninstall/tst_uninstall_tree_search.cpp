// The search of a folder tree for the uninstaller, on temporary trees.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <vector>

#include "tests/uninstall/safe_scratch.h"
#include "uninstall/platform.h"

using namespace uninstall;

namespace {

// Builds a tree: "a/b/" is a folder, "a/f" a file (executable), "a/l -> ../x" a symbolic link.
// After a blank, an octal mode ("a/ 1777") and an owner ("a/f @65534") may follow; they are set
// once everything exists, so a closed folder can still be filled.
void MakeTree(const QString& root, const QStringList& entries) {
  // Mode and owner are noted here and applied after the whole tree exists. -1 means that the entry
  // gave none and the attribute stays as created.
  struct Later {
    QString Path;
    int Mode = -1;
    int Owner = -1;
  };
  std::vector<Later> later;
  for (const QString& entry : entries) {
    // For "a/l -> ../x" the arrow is at 3, so the link is "a/l" and its target starts at 7, after
    // the four characters of the arrow. The target is stored as written and need not exist yet.
    // Links get no Later record, since chmod and chown would follow them to the target.
    const qsizetype arrow = entry.indexOf(" -> ");
    if (arrow >= 0) {
      const QString link = root + "/" + entry.left(arrow);
      QVERIFY(QDir().mkpath(QFileInfo(link).path()));
      QVERIFY(QFile::link(entry.mid(arrow + 4), link));
      continue;
    }
    // "a/ST6UNST.EXE @65534" splits into the path and one attribute. A path in a non-link entry
    // therefore cannot contain a blank.
    QStringList parts = entry.split(' ', Qt::SkipEmptyParts);
    const QString path = root + "/" + parts.takeFirst();
    Later attributes{path};
    for (const QString& part : parts) {
      // A part that is no number leaves ok false and fails the test with the whole entry as
      // message. Modes are read in base 8, so "0775" means the same as in a chmod command.
      bool ok = false;
      if (part.startsWith('@'))
        attributes.Owner = part.mid(1).toInt(&ok);
      else
        attributes.Mode = part.toInt(&ok, 8);
      QVERIFY2(ok, qPrintable(entry));
    }
    // The closing slash alone decides between folder and file. Parent folders are made on demand,
    // and a folder that already exists is no error.
    if (path.endsWith('/')) {
      QVERIFY(QDir().mkpath(path));
    } else {
      QVERIFY(QDir().mkpath(QFileInfo(path).path()));
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("#!/bin/sh\nexit 0\n");
      file.close();
      // The mode is set explicitly, so the umask of the user running the tests has no influence on
      // it.
      QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    }
    later.push_back(attributes);
  }
  // A folder is listed before its contents, as in "a/ 0777", "a/ST6UNST.EXE". Walking backwards
  // changes the contents while the folder above can still be entered.
  for (auto it = later.rbegin(); it != later.rend(); ++it) {  // the deepest first
    const QByteArray path = QFile::encodeName(it->Path);
    // The owner comes before the mode, because a change of owner can clear set-id bits. The same
    // number serves as user and group.
    if (it->Owner >= 0) QVERIFY(::chown(path.constData(), uid_t(it->Owner), gid_t(it->Owner)) == 0);
    if (it->Mode >= 0) QVERIFY(::chmod(path.constData(), mode_t(it->Mode)) == 0);
  }
}

// Makes results comparable with the rows, which cannot know the random name of the temporary
// folder. Nothing found stays an empty string.
QString Relative(const QString& root, const QString& found) {
  if (found.isEmpty()) return {};
  return QDir(root).relativeFilePath(found);
}

// Names are appended unchanged, so "proc/" keeps its trailing slash and reaches the search in that
// form.
QStringList Under(const QString& root, const QStringList& names) {
  QStringList paths;
  for (const QString& name : names) paths << root + "/" + name;
  return paths;
}

// A folder for one tree in a place the safety checks accept; fails the test without one.
#define SAFE_TREE(tree)                                                                   \
  const std::unique_ptr<QTemporaryDir> tree##Holder = testing::SafeScratch();             \
  QVERIFY2(tree##Holder != nullptr, "no folder that only this user may change was found"); \
  QTemporaryDir& tree = *tree##Holder

}  // namespace

// The trees are real folders on disk. Most come from SAFE_TREE, because the search passes over
// files in places that others may change. The holder it declares removes the tree when the test
// function returns.
class TreeSearchTest : public QObject {
  Q_OBJECT

 private slots:
  // In the ordering rows the expected file is not the first one created, so a search that merely
  // returned entries in creation order would fail.
  void findsTheFirstMatchDepthFirst_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("found");  // relative to the root; empty: nothing
    QTest::newRow("at the root") << QStringList{"a/ST6UNST.EXE", "ST6UNST.EXE"} << "ST6UNST.EXE";
    QTest::newRow("a folder's own file before its subfolders")
        << QStringList{"a/a/ST6UNST.EXE", "a/ST6UNST.EXE"} << "a/ST6UNST.EXE";
    // A search level by level would meet "b/ST6UNST.EXE" at depth one before the file three
    // folders down in "a".
    QTest::newRow("depth first, not level by level")
        << QStringList{"b/ST6UNST.EXE", "a/x/y/ST6UNST.EXE"} << "a/x/y/ST6UNST.EXE";
    QTest::newRow("siblings in name order") << QStringList{"c/ST6UNST.EXE", "b/ST6UNST.EXE", "d/ST6UNST.EXE"}
                                            << "b/ST6UNST.EXE";
    QTest::newRow("letter case ignored") << QStringList{"a/st6unst.exe"} << "a/st6unst.exe";
    QTest::newRow("similar names are no match")
        << QStringList{"ST6UNST.EXE.bak", "xST6UNST.EXE", "a/ST6UNST.LOG", "a/ST6UNST"} << "";
    QTest::newRow("a folder of that name is no match") << QStringList{"ST6UNST.EXE/readme"} << "";
    QTest::newRow("empty tree") << QStringList{} << "";
    // The target is an ordinary executable file, so only the link itself can be the reason for
    // finding nothing.
    QTest::newRow("a link to the file is not the file")
        << QStringList{"data/payload", "a/ST6UNST.EXE -> ../data/payload"} << "";
    // "a" sorts before "real", so a search that followed the link would answer
    // "a/link/ST6UNST.EXE".
    QTest::newRow("links to folders are not followed")
        << QStringList{"real/ST6UNST.EXE", "a/link -> ../real"} << "real/ST6UNST.EXE";
    // Both links lead back to the root. Following them would go round in "a" and not get on to
    // "z".
    QTest::newRow("a link loop ends") << QStringList{"a/loop -> ..", "a/b/up -> ../..", "z/ST6UNST.EXE"}
                                      << "z/ST6UNST.EXE";
    // Builds "d0/d1/" and so on to "d59/", with the closing slash that lets the file name be
    // appended directly.
    QString path;
    for (int level = 0; level < 60; ++level) path += QString("d%1/").arg(level);
    QTest::newRow("sixty levels deep") << QStringList{path + "ST6UNST.EXE"} << path + "ST6UNST.EXE";
  }
  void findsTheFirstMatchDepthFirst() {
    QFETCH(QStringList, entries);
    QFETCH(QString, found);
    SAFE_TREE(tree);
    MakeTree(tree.path(), entries);
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path(), "ST6UNST.EXE", {})), found);
  }

  // The folders sort as dev, proc, sys, z. With nothing skipped the match in "dev" wins, and the
  // one in "z" is reached only when the three before it are left out.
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
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"dev/ST6UNST.EXE", "proc/1/ST6UNST.EXE", "sys/x/ST6UNST.EXE", "z/ST6UNST.EXE"});
    TreeSearchOptions options;
    // Skipped folders are given as full paths below the temporary root, not as bare names.
    options.SkippedFolders = Under(tree.path(), skipped);
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path(), "ST6UNST.EXE", options)), found);
  }

  void passesOverUnreadableFolders() {
    if (::geteuid() == 0) QSKIP("the superuser reads every folder");
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"a/ST6UNST.EXE", "b/ST6UNST.EXE"});
    // With no permissions left the folder "a", which comes first, cannot be listed, and the search
    // has to go on to "b".
    QVERIFY(QFile::setPermissions(tree.path() + "/a", QFileDevice::Permissions()));
    const QString found = SearchTree(tree.path(), "ST6UNST.EXE", {});
    // The permissions are restored before the comparison, because a failing QCOMPARE returns at
    // once and the temporary tree could then not be removed.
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
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"a/", "b/", "c/ST6UNST.EXE"});
    int asked = 0;
    TreeSearchOptions options;
    // With 3 allowed, the questions for root, a and b get false and the fourth gets true, so "c"
    // is not read. With 4 allowed, "c" is read as well and the file is found.
    options.ShouldStop = [&] { return asked++ >= foldersAllowed; };
    const QString result = SearchTree(tree.path(), "ST6UNST.EXE", options);
    QCOMPARE(result.isEmpty(), !found);
    QVERIFY(asked <= foldersAllowed + 1);  // nothing more is read once it was told to stop
  }

  void passesOverPlantedFiles_data() {
    // Every tree also holds the safe uninstaller "z/safe/ST6UNST.EXE", which comes last in name
    // order: the search must pass over the planted one before it and choose the safe one.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("asRoot");  // needs the superuser to give a file to another user
    QTest::newRow("sticky folder anyone may write to, as /tmp")
        << QStringList{"a/ 1777", "a/ST6UNST.EXE"} << false;
    QTest::newRow("folder anyone may write to") << QStringList{"a/ 0777", "a/ST6UNST.EXE"} << false;
    QTest::newRow("folder the group may write to") << QStringList{"a/ 0775", "a/ST6UNST.EXE"} << false;
    // The file and its two nearest folders are fine here. Only "a", two levels above the file's
    // own folder, is open to others, so the check must go all the way up.
    QTest::newRow("unsafe folder further up")
        << QStringList{"a/ 0757", "a/b/c/", "a/b/c/ST6UNST.EXE"} << false;
    QTest::newRow("file the group may change") << QStringList{"a/ST6UNST.EXE 0775"} << false;
    QTest::newRow("file anyone may change") << QStringList{"a/ST6UNST.EXE 0757"} << false;
    QTest::newRow("file that is not executable") << QStringList{"a/ST6UNST.EXE 0644"} << false;
    QTest::newRow("link to the safe uninstaller") << QStringList{"a/ST6UNST.EXE -> ../z/safe/ST6UNST.EXE"} << false;
    QTest::newRow("link to rm") << QStringList{"a/st6unst.exe -> /bin/rm"} << false;
    // The link stands for a whole folder. Following it would give "a/ST6UNST.EXE" instead of the
    // path below "z".
    QTest::newRow("link to a folder holding one") << QStringList{"a -> z/safe"} << false;
    QTest::newRow("file of another user") << QStringList{"a/ST6UNST.EXE @65534"} << true;
    QTest::newRow("folder of another user") << QStringList{"a/ @65534", "a/ST6UNST.EXE"} << true;
    // Only "home" gets the other owner, while "bob" and the file stay with the superuser. Whoever
    // owns a folder can replace what lies in it.
    QTest::newRow("another user's folder further up")
        << QStringList{"home/ @65534", "home/bob/", "home/bob/ST6UNST.EXE"} << true;
  }
  void passesOverPlantedFiles() {
    QFETCH(QStringList, entries);
    QFETCH(bool, asRoot);
    // QSKIP leaves out the current row only, so the rows without a change of owner still run for a
    // normal user.
    if (asRoot && ::geteuid() != 0) QSKIP("only the superuser can give files to another user");
    SAFE_TREE(tree);
    MakeTree(tree.path(), entries + QStringList{"z/safe/ST6UNST.EXE"});
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path(), "ST6UNST.EXE", {})), QStringLiteral("z/safe/ST6UNST.EXE"));
  }

  void findsNothingBelowTheSystemsTemporaryFolder() {
    // Anyone may write to /tmp, so nothing below it is started, however safe it looks itself.
    QTemporaryDir tree(QStringLiteral("/tmp/quorvel-search-XXXXXX"));
    // The folder itself is created for its owner only, so the refusal has to come from "/tmp"
    // above it.
    QVERIFY(tree.isValid());
    MakeTree(tree.path(), {"ST6UNST.EXE", "a/ST6UNST.EXE"});
    QCOMPARE(SearchTree(tree.path(), "ST6UNST.EXE", {}), QString());
    // Checks the reason as well as the empty result, which could also come from a search that
    // simply missed the files.
    QVERIFY(UninstallerProblem(tree.filePath("ST6UNST.EXE")).contains("\"/tmp\" can be changed by other users"));
  }

  void boundsTheReadOfEachFolder() {
    // A folder of many entries is no reason to hang: the stop is asked in the middle of its read.
    SAFE_TREE(tree);
    QStringList entries;
    for (int i = 0; i < 5000; ++i) entries << QString("many/f%1").arg(i);
    entries << "many/ST6UNST.EXE";
    MakeTree(tree.path(), entries);
    int asked = 0;
    TreeSearchOptions options;
    // The first two questions get false and the third gets true. There are only two folders, so a
    // search that asked once per folder would ask twice and find the file.
    options.ShouldStop = [&] { return asked++ >= 2; };  // root and "many" may start, no more
    QCOMPARE(SearchTree(tree.path(), "ST6UNST.EXE", options), QString());
    // Exactly 3 also shows that the search does not ask again after it was told to stop.
    QCOMPARE(asked, 3);
    // And a folder is read no further than its bound.
    TreeSearchOptions bounded;
    // "many" holds 5001 entries, far above this bound.
    bounded.MaxEntriesPerFolder = 100;
    QCOMPARE(SearchTree(tree.path() + "/many", "ST6UNST.EXE", bounded), QString());
    // The same folder with default options yields the file, so the empty result before it was due
    // to the bound and not to the tree.
    QCOMPARE(Relative(tree.path(), SearchTree(tree.path() + "/many", "ST6UNST.EXE", {})),
             QStringLiteral("many/ST6UNST.EXE"));
  }

  void otherUsersHomesLeaveOutOwnAndRoot() {
    const QStringList homes = OtherUsersHomes();
    QVERIFY(!homes.contains("/"));
    // The own home is cleaned first, so that a trailing slash or a doubled separator cannot hide a
    // match.
    QVERIFY(!homes.contains(QDir::cleanPath(QDir::homePath())));
    for (const QString& home : homes) QVERIFY2(QDir::isAbsolutePath(home), qPrintable(home));
    // For the superuser "/root" is normally the own home and so left out, which is why only other
    // users expect it here.
    if (::geteuid() != 0 && QDir("/root").exists()) QVERIFY(homes.contains("/root"));
  }

  void platformSearchMapsTheDriveAndSkipsPseudoFolders_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("found");
    QTest::newRow("c:\\") << "c:\\" << "z/ST6UNST.EXE";
    QTest::newRow("C:\\") << "C:\\" << "z/ST6UNST.EXE";
    // Only the drive name is mapped to DriveRoot. Another path is searched where it points, with
    // TREE standing for the temporary folder until the test body knows its path.
    QTest::newRow("another root as given") << "TREE/z" << "z/ST6UNST.EXE";
    QTest::newRow("a root that does not exist") << "TREE/none" << "";
  }
  void platformSearchMapsTheDriveAndSkipsPseudoFolders() {
    QFETCH(QString, root);
    QFETCH(QString, found);
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"dev/ST6UNST.EXE", "proc/ST6UNST.EXE", "sys/ST6UNST.EXE", "z/ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    // Without these the answer would be "dev/ST6UNST.EXE", which sorts first.
    options.SkippedFolders = Under(tree.path(), {"proc", "sys", "dev"});
    LinuxUninstallPlatform platform(options);
    root.replace("TREE", tree.path());
    QCOMPARE(Relative(tree.path(), platform.SearchTreeForFile(root, "ST6UNST.EXE")), found);
  }

  void platformSearchGivesUpAtItsLimit() {
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    // The file lies directly in the root, so even the very first folder must not be read once the
    // time is used up.
    options.SearchLimit = std::chrono::milliseconds(0);  // used up before the first folder
    QCOMPARE(LinuxUninstallPlatform(options).SearchTreeForFile("c:\\", "ST6UNST.EXE"), QString());
    // The same tree with ample time gives the file, which shows that the limit alone caused the
    // empty answer.
    options.SearchLimit = std::chrono::minutes(10);
    QCOMPARE(LinuxUninstallPlatform(options).SearchTreeForFile("c:\\", "ST6UNST.EXE"),
             tree.path() + "/ST6UNST.EXE");
  }

  void platformSearchLetsQueuedWorkRun() {
    // The windows keep painting during a search: work queued for the event loop runs before
    // the search returns.
    SAFE_TREE(tree);
    MakeTree(tree.path(), {"a/b/", "c/ST6UNST.EXE"});
    LinuxUninstallPlatform::Options options;
    options.DriveRoot = tree.path();
    LinuxUninstallPlatform platform(options);
    bool searching = true;
    bool ranWhileSearching = false;
    // Declared after the two flags, so it is destroyed before them. That drops a call still in the
    // queue before the variables it refers to are gone.
    QObject context;
    // The call copies the value of "searching" at the moment it runs. It records true only if the
    // search itself processes events, since the flag is cleared right after the search returns. A
    // call that never ran leaves false.
    QMetaObject::invokeMethod(&context, [&] { ranWhileSearching = searching; }, Qt::QueuedConnection);
    const QString found = platform.SearchTreeForFile("c:\\", "ST6UNST.EXE");
    searching = false;
    QCOMPARE(found, tree.path() + "/c/ST6UNST.EXE");
    QVERIFY(ranWhileSearching);
  }
};

// The generated main creates the application object whose event queue the last test relies on.
QTEST_MAIN(TreeSearchTest)
#include "tst_uninstall_tree_search.moc"
