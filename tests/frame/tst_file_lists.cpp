// The drive, folder and file lists on a small folder tree made for each test.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "frame/file_lists.h"

using quorvel::DirList;
using quorvel::DriveList;
using quorvel::FileList;

namespace {

// tree/ with pattern files in mixed case, other files, a hidden file and folders.
struct Tree {
  // Of these names only And.NET, b.net and xor.net count as visible matches for *.net, and the
  // tests rely on them being rows 0, 1 and 2. "net" has no dot and .hidden.net is hidden.
  Tree() {
    QDir d(dir.path());
    for (const char* name : {"xor.net", "And.NET", "b.net", "notes.txt", "net", ".hidden.net"}) {
      QFile f(d.filePath(name));
      f.open(QIODevice::WriteOnly);
      f.write("1 1 1 0\n");
    }
    // folder.net fits the file pattern but is a folder, so it must be missing from the file list
    // and present in the folder list; .cache must show in neither.
    for (const char* name : {"sub", "Alpha", ".cache", "folder.net"}) d.mkdir(name);
  }
  // Cleaned so that it can be compared as plain text with the paths the lists report.
  QString Path() const { return QDir::cleanPath(dir.path()); }
  // Removes the folder from disk when the Tree goes; lists declared after the Tree are destroyed
  // before that.
  QTemporaryDir dir;
};

// Trimming keeps any indentation of the entries out of the comparisons.
QStringList Texts(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text().trimmed();
  return out;
}

// The first match from the top wins, and null means there is none. In a folder list the ancestors
// come before the subfolders.
QListWidgetItem* Find(const QListWidget& list, const QString& text) {
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->text().trimmed() == text) return list.item(i);
  return nullptr;
}

// The point is worked out before the first click, so the item is not touched again if the list
// refills. Mouse events go to the viewport, whose coordinates visualItemRect uses.
void DoubleClick(QListWidget& list, QListWidgetItem* item) {
  const QPoint at = list.visualItemRect(item).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Each test builds its own tree and lists, so the process-wide current folder is the one thing
// they share.
class TestFileLists : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs init and cleanup around every test and data row, also after a failed check, so a
  // current folder moved into a temporary tree is put back.
  void init() { savedCurrent_ = QDir::currentPath(); }
  void cleanup() { QDir::setCurrent(savedCurrent_); }

  void fileListMatchesPatternCaseInsensitively() {
    Tree t;
    FileList files({"*.net"});
    files.SetPath(t.Path());
    QCOMPARE(Texts(files), (QStringList{"And.NET", "b.net", "xor.net"}));
    QCOMPARE(files.FileName(), QString());
    // Filling the list chooses nothing: no name, and index -1.
    QCOMPARE(files.ListIndex(), -1);
  }

  void fileListEmptyFolder() {
    Tree t;
    FileList files({"*.net"});
    files.SetPath(QDir(t.Path()).filePath("sub"));
    QCOMPARE(files.count(), 0);
    // With no file chosen the path is empty, not the bare folder.
    QCOMPARE(files.FilePath(), QString());
  }

  void listsStartAtCurrentFolder() {
    Tree t;
    // This must come before the lists are made, since they take their folder when constructed.
    QVERIFY(QDir::setCurrent(t.Path()));
    FileList files({"*.net"});
    DirList dirs;
    DriveList drives;
    // Compared with currentPath() and not t.Path(), because the system may report the folder with
    // symbolic links resolved.
    QCOMPARE(files.Path(), QDir::currentPath());
    QCOMPARE(dirs.Path(), QDir::currentPath());
    QCOMPARE(files.count(), 3);
    QVERIFY(QDir::currentPath().startsWith(drives.Drive()));
  }

  // A single click chooses (Click); a double-click or Enter asks to open (DblClick).
  void fileListClicks() {
    Tree t;
    FileList files({"*.net"});
    files.SetPath(t.Path());
    files.resize(200, 200);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QSignalSpy click(&files, &FileList::Click);
    QSignalSpy dbl(&files, &FileList::DblClick);
    QListWidgetItem* item = Find(files, "b.net");
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(item).center());
    QCOMPARE(click.count(), 1);
    QCOMPARE(dbl.count(), 0);
    QCOMPARE(files.FileName(), QString("b.net"));
    QCOMPARE(files.ListIndex(), 1);
    QCOMPARE(files.FilePath(), QDir::toNativeSeparators(QDir(t.Path()).filePath("b.net")));
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(item).center());
    QCOMPARE(dbl.count(), 1);
    QTest::keyClick(&files, Qt::Key_Return);
    QCOMPARE(dbl.count(), 2);
  }

  // Moving the choice with the keyboard is a click: Click() follows, FileName() is the new
  // file. A key that leaves the choice where it is gives no Click.
  void fileListKeyboardIsAClick_data() {
    // Every row starts at b.net, the middle of three files, so a move up ends at And.NET and a
    // move down at xor.net.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Down") << int(Qt::Key_Down) << QString("xor.net") << 1;
    QTest::newRow("Up") << int(Qt::Key_Up) << QString("And.NET") << 1;
    QTest::newRow("End") << int(Qt::Key_End) << QString("xor.net") << 1;
    QTest::newRow("Home") << int(Qt::Key_Home) << QString("And.NET") << 1;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << QString("xor.net") << 1;
    QTest::newRow("typed initial") << int(Qt::Key_X) << QString("xor.net") << 1;
    QTest::newRow("Right, no move") << int(Qt::Key_Right) << QString("b.net") << 0;
  }
  void fileListKeyboardIsAClick() {
    QFETCH(int, key);
    Tree t;
    FileList files({"*.net"});
    files.SetPath(t.Path());
    files.resize(200, 200);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(Find(files, "b.net")).center());
    // Made after the mouse click that chooses b.net, so that click is not counted with the key's.
    QSignalSpy click(&files, &FileList::Click);
    QTest::keyClick(&files, static_cast<Qt::Key>(key));
    QTEST(files.FileName(), "chosen");
    QTEST(static_cast<int>(click.count()), "clicks");
  }

  // A click on the empty part of the list keeps the chosen file and says nothing.
  void fileListEmptyClickKeepsChoice() {
    Tree t;
    FileList files({"*.net"});
    files.SetPath(t.Path());
    files.resize(200, 200);
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(Find(files, "b.net")).center());
    QSignalSpy click(&files, &FileList::Click);
    QSignalSpy dbl(&files, &FileList::DblClick);
    // 30 pixels below the last file, where the viewport has no item.
    const QPoint empty(50, files.visualItemRect(Find(files, "xor.net")).bottom() + 30);
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(files.FileName(), QString("b.net"));
    QCOMPARE(click.count(), 0);
    QCOMPARE(dbl.count(), 0);
  }

  // Ancestors from the root down, then the visible subfolders; opening one moves there.
  void dirListShowsChainAndSubfolders() {
    Tree t;
    DirList dirs;
    QSignalSpy change(&dirs, &DirList::Change);
    dirs.SetPath(t.Path());
    QCOMPARE(change.count(), 1);
    QCOMPARE(dirs.Path(), t.Path());

    QStringList chain;
    // Walks up from the folder, putting each name in front, so /tmp/abc gives "/", "tmp", "abc".
    // The root has an empty fileName(), hence its absolute path.
    for (QDir d(t.Path());; d.cdUp()) {
      chain.prepend(d.isRoot() ? d.absolutePath() : QFileInfo(d.absolutePath()).fileName());
      if (d.isRoot()) break;
    }
    QCOMPARE(Texts(dirs), (chain + QStringList{"Alpha", "folder.net", "sub"}));
    // The open folder's own entry is the current one, not the root or a subfolder.
    QCOMPARE(dirs.currentItem()->text().trimmed(), chain.last());

    dirs.SetPath(t.Path() + "/./sub/..");  // the same folder: no Change
    QCOMPARE(change.count(), 1);
    // A missing folder is refused: the path stays and no Change is sent.
    dirs.SetPath(QDir(t.Path()).filePath("no such folder"));
    QCOMPARE(dirs.Path(), t.Path());
    QCOMPARE(change.count(), 1);
  }

  void dirListOpensByDoubleClickAndEnter() {
    Tree t;
    DirList dirs;
    dirs.SetPath(t.Path());
    dirs.resize(300, 400);
    dirs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dirs));
    QSignalSpy change(&dirs, &DirList::Change);
    DoubleClick(dirs, Find(dirs, "sub"));
    QCOMPARE(dirs.Path(), QDir(t.Path()).filePath("sub"));
    QCOMPARE(change.count(), 1);
    // sub has no subfolders, so its own entry ends the list.
    QCOMPARE(Texts(dirs).last(), QString("sub"));

    // Enter on the parent's entry goes back up.
    const QString parentName = QFileInfo(t.Path()).fileName();
    // Only makes the entry current; the total of 2 below shows that Enter alone sends the Change.
    dirs.setCurrentItem(Find(dirs, parentName));
    QTest::keyClick(&dirs, Qt::Key_Return);
    QCOMPARE(dirs.Path(), t.Path());
    QCOMPARE(change.count(), 2);
  }

  void driveListHoldsHomeAndRoot() {
    DriveList drives;
    QStringList roots;
    for (int i = 0; i < drives.count(); ++i) roots << drives.itemData(i).toString();
    QVERIFY(roots.contains(QDir::cleanPath(QDir::homePath())));
    QVERIFY(roots.contains("/"));
    // removeDuplicates() returns how many entries it dropped, so 0 means each root is listed once.
    QCOMPARE(roots.removeDuplicates(), 0);
    for (const QString& r : roots) {
      QVERIFY2(!r.startsWith("/proc") && !r.startsWith("/sys") && !r.startsWith("/dev"), qPrintable(r));
    }
    // The drive chosen for a folder is the one with the longest root that holds it.
    drives.SetDriveFor("/");
    QCOMPARE(drives.Drive(), QString("/"));
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString deeper = home + "/some/deeper/folder";
    drives.SetDriveFor(deeper);
    QVERIFY(deeper.startsWith(drives.Drive()));
    // Rules out "/" as the answer: for a home of /home/u the drive must have at least 7
    // characters.
    QVERIFY(drives.Drive().size() >= home.size());
  }

 private:
  QString savedCurrent_;
};

QTEST_MAIN(TestFileLists)
#include "tst_file_lists.moc"
