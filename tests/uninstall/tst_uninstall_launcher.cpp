// The launcher's flow with a fake platform and the real windows, driven by clicks and keys.

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "tests/uninstall/safe_scratch.h"
#include "uninstall/fake_platform.h"
#include "uninstall/file_controls.h"
#include "uninstall/launcher.h"
#include "uninstall/look.h"
#include "uninstall/messages.h"
#include "uninstall/public.h"
#include "uninstall/windows.h"

using namespace uninstall;

namespace {

// Drives the launcher by clicks and keys and checks what it starts, which message boxes it shows
// and which windows it leaves. Most tests build a Rig, put files on its fake platform and only
// then click Yes, because that click runs the search, and a file put later would not be seen.
// Results are read back from the state they share: the platform's recorded starts and file tests,
// the boxes' texts and the launcher's window pointers. The tests of the safety checks use the
// Linux platform instead, with the start replaced by a record, so nothing is really run.
const QString kLogMissing = QStringLiteral(
    "The installation log file is not in the expected location.\rUninstall cannot run.\r"
    "Please try using the add/remove programs option in the control panel.");
// Also the beginning of the longer message for a refused uninstaller: those tests append "\r", the
// quoted path and the reason to it, so a change here changes their expected text too.
const QString kNotLocated = QStringLiteral(
    "A necessary executable file cannot be found.\rUninstall cannot run.\r"
    "Please try using the add/remove programs option in the control panel.");
const QString kFailure = QStringLiteral(
    "Error - Uninstall cannot run.\rPlease try using the add/remove programs option in the control panel.");

// The data tables carry these values as int and cast them back, which spares registering the enum
// with Qt's meta-type system for QFETCH.
enum class ExeWhere { SystemFolder, Nowhere };

// One launcher on a fake platform, its boxes recorded, started as the program starts.
struct Rig {
  // The platform and the boxes are declared before the launcher because it is built on them and
  // goes on using them; members are destroyed in reverse order, so both outlive it.
  FakeUninstallPlatform platform;
  RecordingMessageBoxes boxes;
  std::unique_ptr<Launcher> launcher;
  std::unique_ptr<QSignalSpy> endedSpy;

  // Run() is already called here, so a test gets a launcher waiting at its start window and still
  // has time to put files before ClickYes().
  Rig(const QString& ownFolder = "/opt/app", const QString& systemFolder = "/sys32") {
    platform.OwnFolderPath = ownFolder;
    platform.SystemFolderPath = systemFolder;
    launcher = std::make_unique<Launcher>(platform, boxes);
    // The spy is attached before Run(), so an end signalled as early as Run() would be counted as
    // well.
    endedSpy = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::ended);
    launcher->Run();
  }
  ~Rig() {
    // The launcher goes first, then the deletions its windows have posted are carried out by hand,
    // since no event loop runs here to do it. Both happen while the platform and the boxes still
    // exist.
    launcher.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Uses JoinPath because the folder may be "/" or end in a slash: plain joining with "/" would
  // turn "/" into "//ST6UNST.LOG".
  QString LogPath() const { return JoinPath(platform.OwnFolderPath, "ST6UNST.LOG"); }
  void PutLog() { platform.ExistingFiles.insert(LogPath()); }
  // With Nowhere nothing is added, so a table-driven test can pass either value without a branch
  // of its own.
  void PutExe(ExeWhere where) {
    if (where == ExeWhere::SystemFolder) platform.ExistingFiles.insert(JoinPath(platform.SystemFolderPath, "ST6UNST.EXE"));
  }
  void ClickYes() {
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper; the
    // calling test runs on.
    QVERIFY(launcher->StartWindow() != nullptr);
    QTest::mouseClick(launcher->StartWindow()->Yes(), Qt::LeftButton);
  }
  QString Label2() const { return launcher->UninstallWindow()->Label2()->text(); }
  // Asks whether the windows are gone, not whether they are hidden: a window that exists but is
  // invisible, as the uninstall window is while the not-found page is open, makes this false.
  bool AllUnloaded() const {
    return !launcher->StartWindow() && !launcher->UninstallWindow() && !launcher->NotFoundWindow();
  }
};

// A folder tree for the NotFound window's lists: entries ending in "/" are folders.
void MakeTree(const QString& root, const QStringList& entries) {
  // For "bin/ST6UNST.EXE" the folder "bin" is made first and then an empty file in it; for
  // "bin/ST6UNST.EXE/" the whole path becomes a folder. Names and places are what the lists look
  // at, so the files need no content.
  for (const QString& entry : entries) {
    const QString path = root + "/" + entry;
    if (entry.endsWith('/')) {
      QVERIFY(QDir().mkpath(path));
    } else {
      QVERIFY(QDir().mkpath(QFileInfo(path).path()));
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }
}

// Double-clicks an entry of a list, as the user would.
void DoubleClick(QListWidget* list, QListWidgetItem* entry) {
  list->doItemsLayout();  // the view lays out new entries only when it next paints
  list->scrollToItem(entry);
  // The rectangle is in the viewport's coordinates, which is why the clicks go to the viewport and
  // not to the list. It is read once, before the first click, so the entry is not touched again
  // after a handler has had the chance to refill the list.
  const QPoint at = list->visualItemRect(entry).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Double-clicks the folder list's entry for `path`.
void OpenFolder(DirList* list, const QString& path) {
  // Compares the full path kept in the entry's user data, not the text shown, so `path` must match
  // it exactly, without a trailing slash.
  for (int row = 0; row < list->count(); ++row) {
    QListWidgetItem* entry = list->item(row);
    if (entry->data(Qt::UserRole).toString() != path) continue;
    DoubleClick(list, entry);
    // Leaves at once: the double-click can refill the list or close the whole page, so neither the
    // entry nor the row count may be used afterwards.
    return;
  }
  QFAIL(qPrintable("no folder entry for " + path));
}

}  // namespace

class LauncherTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallFonts(); }

  void startsAtOnceWhenLogAndUninstallerArePresent_data() {
    QTest::addColumn<QString>("ownFolder");
    QTest::addColumn<QString>("systemFolder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("log");
    QTest::newRow("plain") << "/opt/app" << "/sys32" << "/sys32/ST6UNST.EXE" << "/opt/app/ST6UNST.LOG";
    // A root folder already ends in the separator, so the expected paths have one slash, not two.
    QTest::newRow("folders at the root") << "/" << "/" << "/ST6UNST.EXE" << "/ST6UNST.LOG";
    QTest::newRow("trailing slash") << "/opt/app/" << "/sys32/" << "/sys32/ST6UNST.EXE" << "/opt/app/ST6UNST.LOG";
    // The folder's name contains " -n " and quotes; the test still expects exactly two arguments,
    // "-n" and the whole log path, so nothing may split or quote the path on the way.
    QTest::newRow("blanks and quotes stay one argument")
        << "/opt/it's \"odd\" -n app" << "/my sys" << "/my sys/ST6UNST.EXE"
        << "/opt/it's \"odd\" -n app/ST6UNST.LOG";
  }
  void startsAtOnceWhenLogAndUninstallerArePresent() {
    QFETCH(QString, ownFolder);
    QFETCH(QString, systemFolder);
    QFETCH(QString, program);
    QFETCH(QString, log);
    Rig rig(ownFolder, systemFolder);
    rig.PutLog();
    rig.PutExe(ExeWhere::SystemFolder);
    QString statusAtStart;
    bool shownAtStart = false;
    // The windows are gone by the time ClickYes() returns, so the label and the visibility have to
    // be taken at the moment of the start. The hook must therefore be set before the click.
    rig.platform.OnStart = [&] {
      statusAtStart = rig.Label2();
      shownAtStart = rig.launcher->UninstallWindow()->isVisible();
    };
    rig.ClickYes();

    QCOMPARE(rig.platform.Starts.size(), std::size_t{1});
    QCOMPARE(rig.platform.Starts[0].Program, program);
    QCOMPARE(rig.platform.Starts[0].Arguments, (QStringList{"-n", log}));
    QCOMPARE(statusAtStart, QStringLiteral("File found.  Running Uninstallation..."));
    QVERIFY(shownAtStart);
    QVERIFY(rig.boxes.Texts.empty());
    QVERIFY(rig.launcher->Ended());
    // One signal exactly: an end reported twice would fail here, though Ended() would look the
    // same.
    QCOMPARE(rig.endedSpy->count(), 1);
    QVERIFY(rig.AllUnloaded());
  }

  void logMissingStartsNothing_data() {
    QTest::addColumn<int>("where");
    QTest::newRow("uninstaller in the system folder") << int(ExeWhere::SystemFolder);
    QTest::newRow("uninstaller nowhere") << int(ExeWhere::Nowhere);
  }
  void logMissingStartsNothing() {
    QFETCH(int, where);
    Rig rig;
    rig.PutExe(ExeWhere(where));
    rig.platform.ExistingFiles.insert("/sys32/ST6UNST.LOG");  // a log, but not beside the launcher
    rig.ClickYes();

    QCOMPARE(rig.boxes.Texts, std::vector<QString>{kLogMissing});
    QVERIFY(rig.platform.Starts.empty());
    // The single entry shows that the search stops at the missing log: the system folder is not
    // asked for the uninstaller, nor for the log that lies there.
    QCOMPARE(rig.platform.FileTests, QStringList{"/opt/app/ST6UNST.LOG"});
    QVERIFY(rig.launcher->Ended());
    QVERIFY(rig.AllUnloaded());
  }

  void notFoundPageOpensWhenTheUninstallerIsNowhere() {
    Rig rig;
    rig.PutLog();
    rig.ClickYes();

    NotFound* page = rig.launcher->NotFoundWindow();
    QVERIFY(page != nullptr);
    QVERIFY(page->isVisible());
    // The uninstall window is kept but hidden behind the page, because it is shown again with its
    // message when the page is left without a result.
    QVERIFY(rig.launcher->UninstallWindow() != nullptr);
    QVERIFY(!rig.launcher->UninstallWindow()->isVisible());
    QVERIFY(rig.launcher->StartWindow() == nullptr);
    // QCOMPARE wants the same type on both sides, hence qint16{1} and not a plain 1.
    QCOMPARE(rig.launcher->Shared().LocatePageOpened, qint16{1});
    QCOMPARE(page->File1()->Pattern(), QStringLiteral("ST6UNST.EXE"));
    QCOMPARE(page->ExecutableText()->text(), QStringLiteral("File not found."));
    // Only the installation's own folder was looked at.
    QCOMPARE(rig.platform.FileTests, (QStringList{"/opt/app/ST6UNST.LOG", "/sys32/ST6UNST.EXE"}));
    QVERIFY(rig.platform.Starts.empty());
    QVERIFY(rig.boxes.Texts.empty());
    QVERIFY(!rig.launcher->Ended());
  }

  // The rows pin down the match: the whole name counts, upper and lower case do not matter, and
  // only a file qualifies, not a folder of that name.
  void openingTheFolderThatHoldsItStartsIt_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("started");  // relative to the tree; empty: nothing started
    QTest::newRow("exact name") << QStringList{"bin/ST6UNST.EXE", "bin/other.txt"} << "bin/ST6UNST.EXE";
    QTest::newRow("lower case") << QStringList{"bin/st6unst.exe"} << "bin/st6unst.exe";
    QTest::newRow("mixed case") << QStringList{"bin/St6Unst.Exe"} << "bin/St6Unst.Exe";
    QTest::newRow("similar names only")
        << QStringList{"bin/ST6UNST.EXE.old", "bin/xST6UNST.EXE", "bin/ST6UNST.LOG"} << "";
    QTest::newRow("a folder of that name") << QStringList{"bin/ST6UNST.EXE/"} << "";
  }
  void openingTheFolderThatHoldsItStartsIt() {
    QFETCH(QStringList, entries);
    QFETCH(QString, started);
    // Two roots are needed because the page begins with the first one selected: the Down key then
    // makes a real change of drive, from the empty folder to the tree.
    QTemporaryDir empty, tree;
    MakeTree(tree.path(), entries);
    MakeTree(tree.path(), {"ST6UNST.EXE.txt"});  // the drive's root holds no uninstaller
    Rig rig;
    rig.platform.DriveRoots = {empty.path(), tree.path()};
    rig.PutLog();
    rig.ClickYes();
    NotFound* page = rig.launcher->NotFoundWindow();
    QVERIFY(page != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page));

    QTest::keyClick(page->Drive1(), Qt::Key_Down);
    QCOMPARE(page->Dir1()->Path(), tree.path());
    QCOMPARE(page->File1()->Path(), tree.path());
    QVERIFY(rig.launcher->NotFoundWindow() != nullptr);  // nothing here to accept
    OpenFolder(page->Dir1(), tree.path() + "/bin");

    if (started.isEmpty()) {
      QVERIFY(rig.launcher->NotFoundWindow() != nullptr);
      QCOMPARE(page->Dir1()->Path(), tree.path() + "/bin");
      QCOMPARE(page->File1()->count(), 0);
      QVERIFY(rig.platform.Starts.empty());
      QVERIFY(!rig.launcher->Ended());
      return;
    }
    // From here on `page` must not be used: accepting the uninstaller has closed it. The branch
    // above may use it because there the page is still open.
    QCOMPARE(rig.platform.Starts.size(), std::size_t{1});
    // The program is started under its spelling on disk: for the row "lower case" that is
    // "bin/st6unst.exe", not the upper-case pattern. On a file system that tells case apart, the
    // pattern's name would not exist.
    QCOMPARE(rig.platform.Starts[0].Program, tree.path() + "/" + started);
    QCOMPARE(rig.platform.Starts[0].Arguments, (QStringList{"-n", "/opt/app/ST6UNST.LOG"}));
    QCOMPARE(rig.launcher->Shared().ExeLocated, qint16{1});
    QVERIFY(rig.boxes.Texts.empty());
    QVERIFY(rig.launcher->Ended());
    QVERIFY(rig.AllUnloaded());
  }

  void refusesAnUninstallerThatIsNotSafe() {
    // One that someone else could have planted or changed is neither started nor replaced by
    // another found elsewhere: the box says which check it failed, and the program ends.
    Rig rig;
    rig.PutLog();
    rig.PutExe(ExeWhere::SystemFolder);
    // The platform's reason has no full stop; the expected message below puts the quoted path
    // before it and "." after it.
    rig.platform.Problems["/sys32/ST6UNST.EXE"] = "the folder \"/sys32\" can be changed by other users";
    QString statusAtMessage;
    rig.boxes.OnShow = [&] { statusAtMessage = rig.Label2(); };
    rig.ClickYes();

    QCOMPARE(rig.boxes.Texts,
             std::vector<QString>{kNotLocated + "\r\"/sys32/ST6UNST.EXE\" is not started: the folder \"/sys32\" can be "
                                                 "changed by other users."});
    QCOMPARE(statusAtMessage, QStringLiteral("File Not Found."));
    QVERIFY(rig.platform.Starts.empty());
    QVERIFY(rig.launcher->NotFoundWindow() == nullptr);
    QVERIFY(rig.launcher->Ended());
    QVERIFY(rig.AllUnloaded());
  }

  void installationInAFolderOthersMayChangeRunsNothing() {
    // The real platform on real files: an installation below the system's temporary folder,
    // with a safe uninstaller elsewhere on the disk. Neither is started.
    QTemporaryDir installed(QDir::tempPath() + "/quorvel-installed-XXXXXX");
    QVERIFY(installed.isValid());
    struct stat tmp {};
    QVERIFY(::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) == 0);
    // The test depends on others having write permission: mode 1777 contains the bit 0002 and the
    // test runs, while 0755 does not and it is skipped, since the refusal expected below would
    // have no cause.
    if ((tmp.st_mode & S_IWOTH) == 0) QSKIP("the system's temporary folder is not open to everyone here");
    const std::unique_ptr<QTemporaryDir> elsewhere = testing::SafeScratch();
    QVERIFY2(elsewhere != nullptr, "no folder that only this user may change was found");
    MakeTree(installed.path(), {"ST6UNST.LOG", "ST6UNST.EXE"});
    MakeTree(elsewhere->path(), {"ST6UNST.EXE"});
    // Both files get mode 0700, so their own permissions give no ground for a refusal and the
    // folder above them is what decides.
    for (const QString& exe : {installed.path() + "/ST6UNST.EXE", elsewhere->path() + "/ST6UNST.EXE"})
      QVERIFY(QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QDir::setCurrent(elsewhere->path()));  // the current folder counts for nothing

    // Only the start is replaced; the file tests and safety checks stay those of the real
    // platform. It reports success, so a start made by mistake would show up in the list and not
    // as a failure message.
    struct Platform : LinuxUninstallPlatform {
      using LinuxUninstallPlatform::LinuxUninstallPlatform;
      QStringList Started;
      bool StartMinimized(const QString& program, const QStringList&) override {
        Started << program;
        return true;
      }
    };
    LinuxUninstallPlatform::Options options;
    options.OwnFolder = installed.path();
    Platform platform(options);
    RecordingMessageBoxes boxes;
    Launcher launcher(platform, boxes);
    launcher.Run();
    QTest::mouseClick(launcher.StartWindow()->Yes(), Qt::LeftButton);
    // Leaves the scratch folder before it is removed at the end of the test; later tests would
    // otherwise run in a current folder that no longer exists. No check that could return early
    // stands between the two changes.
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(platform.Started.isEmpty());
    QCOMPARE(boxes.Texts.size(), std::size_t{1});
    // The folder named is the temporary folder itself, not the installation's: QTemporaryDir makes
    // its own folder private, so the fault is found further up the chain.
    const QString expected = kNotLocated + "\r\"" + installed.path() + "/ST6UNST.EXE\" is not started: the folder \"" +
                             QDir::tempPath() + "\" can be changed by other users.";
    QCOMPARE(boxes.Texts[0], expected);
    QVERIFY(launcher.Ended());
  }

  void notFoundRefusesAPlantedUninstaller() {
    // The real checks on a real tree: the user's own choice of a folder that others may change
    // is refused with a message that says why; a safe folder is then accepted.
    struct Platform : LinuxUninstallPlatform {
      QStringList Roots;
      std::vector<FakeUninstallPlatform::Started> Starts;
      QString SystemFolder() override { return {}; }
      // Only the log exists for this platform, so the uninstaller is not found at first and the
      // not-found page opens. The safety check is not overridden and works on the real tree.
      bool FileExists(const QString& path) override { return path == "/opt/app/ST6UNST.LOG"; }
      QString OwnFolder() override { return "/opt/app"; }
      QStringList Drives() override { return Roots; }
      bool StartMinimized(const QString& program, const QStringList& arguments) override {
        Starts.push_back({program, arguments});
        return true;
      }
    } platform;
    // The tree itself has to lie in a safe place: below a temporary folder open to everyone,
    // "good" would be refused for its parent as well and the second half could not succeed.
    const std::unique_ptr<QTemporaryDir> empty = testing::SafeScratch(), tree = testing::SafeScratch();
    QVERIFY2(empty && tree, "no folder that only this user may change was found");
    MakeTree(tree->path(), {"open/ST6UNST.EXE", "good/ST6UNST.EXE"});
    for (const QString& name : QStringList{"open/ST6UNST.EXE", "good/ST6UNST.EXE"})
      QVERIFY(QFile::setPermissions(tree->path() + "/" + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Gives the folder mode 0707. The file inside stays 0700, so the folder alone is the reason
    // for the refusal.
    QVERIFY(QFile::setPermissions(tree->path() + "/open", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                               QFileDevice::ExeOther | QFileDevice::ReadOther));
    platform.Roots = {empty->path(), tree->path()};
    RecordingMessageBoxes boxes;
    Launcher launcher(platform, boxes);
    launcher.Run();
    QTest::mouseClick(launcher.StartWindow()->Yes(), Qt::LeftButton);
    NotFound* page = launcher.NotFoundWindow();
    QVERIFY(page != nullptr);
    QTest::keyClick(page->Drive1(), Qt::Key_Down);
    OpenFolder(page->Dir1(), tree->path() + "/open");

    QCOMPARE(boxes.Texts.size(), std::size_t{1});
    QVERIFY2(boxes.Texts[0].startsWith("The file \"" + tree->path() + "/open/ST6UNST.EXE\" is not started: the folder \"" +
                                       tree->path() + "/open\" can be changed by other users."),
             qPrintable(boxes.Texts[0]));
    QVERIFY(platform.Starts.empty());
    // The same page is still open after the refusal, so the user can choose again; the next step
    // relies on it.
    QCOMPARE(launcher.NotFoundWindow(), page);
    QCOMPARE(launcher.Shared().ExeLocated, qint16{0});

    // Sets the path directly because the list now stands in "open"; the change of folder alone is
    // enough to have the uninstaller there checked and started.
    page->Dir1()->SetPath(tree->path() + "/good");
    QCOMPARE(platform.Starts.size(), std::size_t{1});
    QCOMPARE(platform.Starts[0].Program, tree->path() + "/good/ST6UNST.EXE");
    QVERIFY(launcher.Ended());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void fileListKeysChooseAndTheEmptyPartKeeps() {
    // In the file list a move by the keys chooses, as a click does, and Enter acts on the chosen
    // file as a double-click; a click below the files keeps the chosen one.
    const std::unique_ptr<QTemporaryDir> folder = testing::SafeScratch();
    QVERIFY(folder != nullptr);
    MakeTree(folder->path(), {"a.exe", "b.exe", "c.exe"});
    FileList files;
    // Tall enough for three rows with empty space below them, which the clicks further down need.
    files.resize(200, 300);
    files.SetPattern("*.exe");
    files.SetPath(folder->path());
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QSignalSpy clicks(&files, &FileList::Click), doubles(&files, &FileList::DblClick);
    files.doItemsLayout();
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(files.item(0)).center());
    QCOMPARE(files.FileName(files.currentRow()), QStringLiteral("a.exe"));
    QTest::keyClick(&files, Qt::Key_Down);
    QCOMPARE(files.FileName(files.currentRow()), QStringLiteral("b.exe"));
    // One click from the mouse and one from the Down key.
    QCOMPARE(clicks.count(), 2);
    QTest::keyClick(&files, Qt::Key_Return);
    QCOMPARE(doubles.count(), 1);

    const QPoint below(20, files.viewport()->height() - 5);
    // Makes sure the point really lies below the last file; on a row the following clicks would
    // prove nothing.
    QVERIFY(!files.indexAt(below).isValid());
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(files.FileName(files.currentRow()), QStringLiteral("b.exe"));
    QCOMPARE(files.selectedItems().size(), 1);
    QCOMPARE(files.selectedItems()[0]->text(), QStringLiteral("b.exe"));
    // Still the one from the Return key: the double-click on the empty part added none.
    QCOMPARE(doubles.count(), 1);
  }

  void continueGivesTheNotLocatedMessage_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Continue") << false;
    QTest::newRow("close box") << true;
  }
  void continueGivesTheNotLocatedMessage() {
    QFETCH(bool, byCloseBox);
    Rig rig;
    rig.PutLog();
    rig.ClickYes();
    NotFound* page = rig.launcher->NotFoundWindow();
    QVERIFY(page != nullptr);
    QString statusAtMessage;
    bool uninstallShown = false, notFoundGone = false;
    // Taken while the box is up, since all windows are gone afterwards: the not-found page must
    // already have closed and the uninstall window must be back with its new status.
    rig.boxes.OnShow = [&] {
      statusAtMessage = rig.Label2();
      uninstallShown = rig.launcher->UninstallWindow()->isVisible();
      notFoundGone = rig.launcher->NotFoundWindow() == nullptr;
    };
    if (byCloseBox)
      QVERIFY(page->close());
    else
      QTest::mouseClick(page->Continue(), Qt::LeftButton);

    QCOMPARE(rig.boxes.Texts, std::vector<QString>{kNotLocated});
    QCOMPARE(statusAtMessage, QStringLiteral("File Not Found."));
    QVERIFY(uninstallShown);
    QVERIFY(notFoundGone);
    QCOMPARE(rig.launcher->Shared().ExeLocated, qint16{0});
    QVERIFY(rig.platform.Starts.empty());
    QVERIFY(rig.launcher->Ended());
    QVERIFY(rig.AllUnloaded());
  }

  void doubleClickedFileNameIsShown() {
    // The lists start at the current folder; a folder they start in is not checked, so its
    // uninstaller is only shown when double-clicked, not taken.
    QTemporaryDir here;
    MakeTree(here.path(), {"ST6UNST.EXE"});
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    Rig rig;
    rig.PutLog();
    rig.ClickYes();
    // The current folder matters only while the page is being made, during the click. It is put
    // back before the first check that could leave the test early.
    QVERIFY(QDir::setCurrent(before));
    NotFound* page = rig.launcher->NotFoundWindow();
    QVERIFY(page != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QCOMPARE(page->File1()->count(), 1);
    QCOMPARE(page->ExecutableText()->text(), QStringLiteral("File not found."));

    FileList* files = page->File1();
    DoubleClick(files, files->item(0));
    QCOMPARE(page->ExecutableText()->text(), QStringLiteral("ST6UNST.EXE"));
    QVERIFY(rig.launcher->NotFoundWindow() != nullptr);
    QVERIFY(rig.platform.Starts.empty());
  }

  void unreadableDriveKeepsTheLists() {
    QTemporaryDir empty, tree;
    MakeTree(tree.path(), {"a/", "b/"});
    Rig rig;
    rig.platform.DriveRoots = {empty.path(), tree.path(), tree.path() + "/not-mounted"};
    rig.PutLog();
    rig.ClickYes();
    NotFound* page = rig.launcher->NotFoundWindow();
    QVERIFY(page != nullptr);
    QTest::keyClick(page->Drive1(), Qt::Key_Down);
    QCOMPARE(page->Dir1()->Path(), tree.path());
    // Remembered so that the failed change of drive below can be shown to have left the folder
    // list filled as it was.
    const int folderEntries = page->Dir1()->count();

    QTest::keyClick(page->Drive1(), Qt::Key_Down);
    QCOMPARE(rig.boxes.Texts.size(), std::size_t{1});
    QVERIFY(rig.boxes.Texts[0].contains(tree.path() + "/not-mounted"));
    // The drive box itself goes back to the last readable drive, so it agrees with the two lists.
    QCOMPARE(page->Drive1()->Drive(), tree.path());
    QCOMPARE(page->Dir1()->Path(), tree.path());
    QCOMPARE(page->Dir1()->count(), folderEntries);
    QCOMPARE(page->File1()->Path(), tree.path());
    QVERIFY(rig.launcher->NotFoundWindow() != nullptr);
    QVERIFY(!rig.launcher->Ended());

    // The page still works: another drive can be chosen.
    QTest::keyClick(page->Drive1(), Qt::Key_Up);
    // Up leads from the second drive to the first; had the box stayed on the third, unreadable
    // one, the same key would have led to the second.
    QCOMPARE(page->Dir1()->Path(), empty.path());
  }

  void cancelEndsWithoutDoingAnything_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
  }
  void cancelEndsWithoutDoingAnything() {
    QFETCH(bool, byCloseBox);
    Rig rig;
    rig.PutLog();
    // With the log and the uninstaller both in place, Yes would start it, so an empty list of
    // starts is due to the cancelling and not to a missing file.
    rig.PutExe(ExeWhere::SystemFolder);
    if (byCloseBox)
      QVERIFY(rig.launcher->StartWindow()->close());
    else
      QTest::mouseClick(rig.launcher->StartWindow()->Cancel(), Qt::LeftButton);
    QVERIFY(rig.launcher->Ended());
    QCOMPARE(rig.endedSpy->count(), 1);
    QVERIFY(rig.AllUnloaded());
    QVERIFY(rig.platform.Starts.empty());
    // Not even a look at the files: the search begins with Yes.
    QVERIFY(rig.platform.FileTests.isEmpty());
    QVERIFY(rig.boxes.Texts.empty());
  }

  void failingStartGivesTheFailureMessage_data() {
    QTest::addColumn<int>("where");
    QTest::newRow("from the system folder") << int(ExeWhere::SystemFolder);
    QTest::newRow("located on the not-found page") << int(ExeWhere::Nowhere);
  }
  void failingStartGivesTheFailureMessage() {
    QFETCH(int, where);
    QTemporaryDir empty, tree;
    MakeTree(tree.path(), {"ST6UNST.EXE"});
    Rig rig;
    rig.platform.DriveRoots = {empty.path(), tree.path()};
    // The attempt is still recorded, so the test can tell a start that failed from one that was
    // not tried.
    rig.platform.StartSucceeds = false;
    rig.PutLog();
    rig.PutExe(ExeWhere(where));
    rig.ClickYes();
    if (ExeWhere(where) == ExeWhere::Nowhere) {
      NotFound* page = rig.launcher->NotFoundWindow();
      QVERIFY(page != nullptr);
      QTest::keyClick(page->Drive1(), Qt::Key_Down);  // the drive's root holds the uninstaller
      QCOMPARE(rig.platform.Starts.size(), std::size_t{1});
      QCOMPARE(rig.platform.Starts[0].Program, tree.path() + "/ST6UNST.EXE");
    }
    // One attempt only: after a failure the launcher neither tries again nor goes on searching,
    // but shows the failure message and ends.
    QCOMPARE(rig.platform.Starts.size(), std::size_t{1});
    QCOMPARE(rig.boxes.Texts, std::vector<QString>{kFailure});
    QVERIFY(rig.launcher->Ended());
    QCOMPARE(rig.endedSpy->count(), 1);
    QVERIFY(rig.AllUnloaded());
  }
};

QTEST_MAIN(LauncherTest)
#include "tst_uninstall_launcher.moc"
