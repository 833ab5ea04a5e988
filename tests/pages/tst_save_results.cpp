// The save-results page: the file-name rules, the overwrite question, saves that fail without
// losing the old file, new folders, the section boxes and the report's locale texts.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

#include "engine/date_text.h"
#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "pages/app.h"
#include "pages/save_results.h"
#include "tests/qt_test_files.h"

using namespace quorvel;

namespace {

using quorvel::testing::Contents;
using quorvel::testing::WriteFile;

// Tests look for this line to tell a written report from a file's older contents. Report lines end
// with two carriage returns and a line feed, so the comparison has to be made on raw bytes.
const char* const kReportFirstLine = "Multilayer Perceptron Training Program\r\r\n";
const char* const kOverwrite = "File already exists -- overwrite it?";

// A small trained network whose report has every section.
void BuildNetwork(NetworkState& s) {
  // After the first four numbers come the inputs as four pairs, 00 01 10 11, and then the four
  // targets 0 1 1 0.
  const PatternFileResult read = ReadPatternText(s, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net");
  QVERIFY2(read.Ok, read.Message.c_str());
  s.PatternFileName = "xor.net";
  s.NetworkType = std::string(kIntDev);
  // The order matters: the patterns are read first, then the network is allocated, and only then
  // are weights written into it.
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  ApplyNetworkType(s);
  // Unit indices start at 1. The weights (1,1) and (2,2) get 1.5, while (1,2) and (2,1) get -0.5;
  // fixed values keep the network the same in every test.
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = i == h ? 1.5 : -0.5;
  s.HiddenOutputWeights(1, 1) = 2.0;
  s.HiddenOutputWeights(2, 1) = -2.0;
  s.LearningRate = 0.5;
  s.HitCriterion = 0.1;
  s.WeightStartSign = "Both";
  s.ThresholdStartSign = "Pos";
  s.EpochsDone = 120;
  // The one history entry sits at index 1, in step with the count of 1, so the section on the SSE
  // has a sweep to show.
  s.SSEHistoryCount = 1;
  s.SSEHistory[1] = {0.0, 1.25};
  // Comes last because the responses follow from the patterns, the network type and the weights
  // set above.
  RecordNetworkResponses(s);
}

// The state keeps the results path as bytes in the file system's encoding, so expected paths are
// converted the same way before they are compared.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Keeps every file this process writes below `bytes` while it lives (root ignores permissions,
// but not this limit); writes beyond it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Ignored before the limit is lowered, because the signal's default action would end the test
    // process at the first write that is too long.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old limits and lowers only the soft one. The hard limit stays as it was, so
    // a process without special rights can raise the soft limit again in the destructor.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the limit is lifted before the signal handler returns, so
  // at no moment is the low limit in force with the old handler.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

// Each test runs in an empty temporary folder of its own, with a newly built network, scripted
// dialogs and an App that knows only the save page. A test queues its answers in InputAnswers or
// MessageAnswers before the click that asks for them. It then checks what the dialogs recorded,
// the path held in the state, the page's label and the bytes on disk.
class TstSaveResults : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Tests close the page's window, often the only one open; without this setting that would ask
    // the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    home_ = QDir::currentPath();
  }
  void cleanupTestCase() { QDir::setCurrent(home_); }

  void init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    // The canonical path has its symbolic links resolved, as QDir::currentPath() reports it. Tests
    // compare the two directly, which would fail if the temporary folder were reached through a
    // link.
    dir_ = QDir(tmp_->path()).canonicalPath();
    QVERIFY(QDir::setCurrent(dir_));  // the lists start in the program's current folder
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    // The state and the dialogs are handed over by reference, so both are made before the App.
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->Register(PageId::SaveResults, [](App& a) -> QWidget* { return new SaveResults(a); });
  }

  // The order matters. The page is closed and its deferred deletion delivered by hand before the
  // App goes, and the process leaves the temporary folder before that is removed. The locale is
  // reset here and not in the test that changes it, because a failed check returns from the test
  // early.
  void cleanup() {
    app_->Close(PageId::SaveResults);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QDir::setCurrent(home_);
    QLocale::setDefault(QLocale::c());
    tmp_.reset();
  }

  // The row number is the box's index, the same numbering sectionsFollowTheTicks uses. Boxes 1 to
  // 4 start ticked; 0, 5 and 6 do not.
  void checkBoxesStartWithTheirCaptionsAndTicks_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("0") << 0 << "Input Patterns" << false;
    QTest::newRow("1") << 1 << "General Information (Training info etc.)" << true;
    QTest::newRow("2") << 2 << "Network Responses (Output and Hidden)" << true;
    QTest::newRow("3") << 3 << "Network Errors" << true;
    QTest::newRow("4") << 4 << "Connection Weights" << true;
    QTest::newRow("5") << 5 << "Output Patterns" << false;
    QTest::newRow("6") << 6 << "Network SSE As A Function Of Sweeps" << false;
  }

  void checkBoxesStartWithTheirCaptionsAndTicks() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(bool, ticked);
    SaveResults* page = OpenPage();
    QVERIFY(page);
    auto* box = page->findChild<QCheckBox*>(QString("Check1_%1").arg(index));
    QVERIFY(box);
    // The object name and the accessor must lead to the same widget: index 4 is both "Check1_4"
    // and Check1(4).
    QCOMPARE(box, page->Check1(index));
    QCOMPARE(box->text(), caption);
    QCOMPARE(box->isChecked(), ticked);
  }

  // Only a lower-case ".txt" at the end counts as the extension. "RESULTS.TXT" therefore gains a
  // second one, and "txt", too short to end in ".txt", becomes "txt.txt".
  void typedNameGetsTheTxtRule_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "results" << "results.txt";
    QTest::newRow("with .txt") << "results.txt" << "results.txt";
    QTest::newRow("upper-case .TXT") << "RESULTS.TXT" << "RESULTS.TXT.txt";
    QTest::newRow("shorter than four characters") << "txt" << "txt.txt";
    QTest::newRow("with a folder part") << "runs/out" << "runs/out.txt";
  }

  void typedNameGetsTheTxtRule() {
    QFETCH(QString, answer);
    QFETCH(QString, name);
    // Gives the row "runs/out" an existing folder to save into; the other rows do not use it.
    QVERIFY(QDir(dir_).mkdir("runs"));
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(answer);
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);

    QCOMPARE(dialogs_->Inputs.size(), std::size_t(1));
    QCOMPARE(dialogs_->Inputs[0].Prompt, QString("Enter name of file to save:"));
    QCOMPARE(dialogs_->Inputs[0].Title, QString("Name File"));
    QVERIFY(dialogs_->Inputs[0].DefaultText.isEmpty());
    QCOMPARE(page->FileNameLabel()->text(), name);
    // The label shows the short name while the state holds the full path: "runs/out" gives
    // "runs/out.txt" on the label and the same name behind dir_ in the state.
    QCOMPARE(state_->ResultsFileName, Encoded(dir_ + "/" + name));

    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());  // a new name is written without a question
    QVERIFY(Contents(dir_ + "/" + name).startsWith(kReportFirstLine));
    ExpectLabel(page, "The file has been saved!", QColor(0, 255, 0));
  }

  // The files are created out of order and before the page opens, so the expected list shows both
  // that names are sorted and that notes.dat is filtered out.
  void listedFileIsChosenByAClick() {
    WriteFile(dir_ + "/b.txt", "b");
    WriteFile(dir_ + "/a.txt", "a");
    WriteFile(dir_ + "/notes.dat", "not a text file");
    SaveResults* page = OpenPage();
    QVERIFY(page);
    QCOMPARE(ListedFiles(page), QStringList({"a.txt", "b.txt"}));
    ClickFile(page, "b.txt");
    QCOMPARE(page->FileNameLabel()->text(), QString("b.txt"));
    QCOMPARE(state_->ResultsFileName, Encoded(dir_ + "/b.txt"));
  }

  void listsFollowTheDriveAndTheFolder() {
    QVERIFY(QDir(dir_).mkdir("runs"));
    WriteFile(dir_ + "/runs/inner.txt", "x");
    SaveResults* page = OpenPage();
    QVERIFY(page);

    // A double-click on a subfolder opens it, and the file list follows.
    const auto found = page->Dir1()->findItems("runs", Qt::MatchEndsWith);
    QCOMPARE(found.size(), 1);
    // The point is worked out once, before the clicks, because opening the folder changes the list
    // and the found item is not to be used after that.
    const QPoint where = page->Dir1()->visualItemRect(found.first()).center();
    QTest::mouseClick(page->Dir1()->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(page->Dir1()->viewport(), Qt::LeftButton, {}, where);
    QCOMPARE(page->Dir1()->Path(), dir_ + "/runs");
    QCOMPARE(page->File1()->Path(), dir_ + "/runs");
    QCOMPARE(ListedFiles(page), QStringList{"inner.txt"});

    // Choosing another drive with the keys moves both lists to its root.
    DriveList* drives = page->Drive1();
    const int start = drives->currentIndex();
    // The test needs a second drive entry to move to, so it fails on a machine that lists only
    // one.
    QVERIFY(drives->count() > 1);
    // Moves down unless the current entry is the last. With two entries and start 1, 2 < 2 is
    // false, so the Up key goes to entry 0.
    const Qt::Key key = start + 1 < drives->count() ? Qt::Key_Down : Qt::Key_Up;
    drives->setFocus();
    QTest::keyClick(drives, key);
    QVERIFY(drives->currentIndex() != start);
    // cleanPath drops a trailing slash from the drive's path but leaves the root "/" alone, which
    // matches the form Path() returns.
    QCOMPARE(page->Dir1()->Path(), QDir::cleanPath(drives->Drive()));
    QCOMPARE(page->File1()->Path(), page->Dir1()->Path());
  }

  void cancelledNameDropsTheChosenFile_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("empty answer") << false;
  }

  // Asking for a new name gives up the earlier choice even when no name comes back. The label
  // still reads "old.txt", but the state's path is empty, so the save that follows asks nothing,
  // writes nothing and leaves the label uncoloured.
  void cancelledNameDropsTheChosenFile() {
    QFETCH(bool, cancel);
    WriteFile(dir_ + "/old.txt", "old contents");
    SaveResults* page = OpenPage();
    QVERIFY(page);
    ClickFile(page, "old.txt");
    // A cancelled box answers nullopt and an emptied one answers an empty string. The second is
    // wrapped in an optional so that both branches have a common type.
    dialogs_->InputAnswers.push_back(cancel ? std::nullopt : std::optional<QString>(QString()));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);

    QVERIFY(state_->ResultsFileName.empty());
    QCOMPARE(page->FileNameLabel()->text(), QString("old.txt"));
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(Contents(dir_ + "/old.txt"), QByteArray("old contents"));
    QVERIFY(!page->FileNameLabel()->autoFillBackground());
  }

  void overwriteQuestion_data() {
    QTest::addColumn<DialogAnswer>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes") << DialogAnswer::Yes << true;
    QTest::newRow("no") << DialogAnswer::No << false;
  }

  // The click on the list only chooses the file; the question comes at the save. It offers No as
  // its default, and after a No both the file and the label must be as they were.
  void overwriteQuestion() {
    QFETCH(DialogAnswer, answer);
    QFETCH(bool, written);
    WriteFile(dir_ + "/old.txt", "old contents");
    SaveResults* page = OpenPage();
    QVERIFY(page);
    ClickFile(page, "old.txt");
    dialogs_->MessageAnswers.push_back(answer);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);

    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    const auto& asked = dialogs_->Messages[0];
    QCOMPARE(asked.Text, QString(kOverwrite));
    QCOMPARE(asked.Title, QString("Pre-existing Filename"));
    QCOMPARE(asked.Icon, MessageIcon::Question);
    QCOMPARE(asked.Buttons, MessageButtons::YesNo);
    QCOMPARE(asked.Default, DialogAnswer::No);
    if (written) {
      QVERIFY(Contents(dir_ + "/old.txt").startsWith(kReportFirstLine));
      ExpectLabel(page, "The file has been saved!", QColor(0, 255, 0));
    } else {
      QCOMPARE(Contents(dir_ + "/old.txt"), QByteArray("old contents"));
      QCOMPARE(page->FileNameLabel()->text(), QString("old.txt"));
      QVERIFY(!page->FileNameLabel()->autoFillBackground());
    }
  }

  // The question depends on the file being there, not on who wrote it: the page asks even about a
  // file it saved a moment ago. The hand-edited text shows whether the second save touched it.
  void secondSaveOfTheSameNameAsks() {
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(QString("fresh"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    WriteFile(dir_ + "/fresh.txt", "edited by hand");
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);  // the scripted answer is No
    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    QCOMPARE(dialogs_->Messages[0].Text, QString(kOverwrite));
    QCOMPARE(Contents(dir_ + "/fresh.txt"), QByteArray("edited by hand"));
    ExpectLabel(page, "The file has been saved!", QColor(0, 255, 0));  // stays green
  }

  void failedSaveLosesNothing_data() {
    QTest::addColumn<bool>("overwrite");  // over an existing file, or into a folder that is a file
    QTest::newRow("folder is a regular file") << false;
    QTest::newRow("disk limit reached while replacing a file") << true;
  }

  // Both rows fail in ways that hold for root too, whom permissions would not stop: a path that
  // runs through a regular file, and a size limit. Either way the message must name the target,
  // the label turn red and the old file keep its contents.
  void failedSaveLosesNothing() {
    QFETCH(bool, overwrite);
    WriteFile(dir_ + "/old.txt", "old contents");
    SaveResults* page = OpenPage();
    QVERIFY(page);
    QString target;
    if (overwrite) {
      target = dir_ + "/old.txt";
      ClickFile(page, "old.txt");
      dialogs_->MessageAnswers.push_back(DialogAnswer::Yes);
      // "old contents" is 12 bytes, and the report's first line alone takes 41, so the limit falls
      // inside the report. The guard ends with this block, which lifts the limit before the checks
      // and the later save.
      FileSizeLimit limit(64);  // the old file fits, the report does not
      QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    } else {
      target = dir_ + "/old.txt/report.txt";
      dialogs_->InputAnswers.push_back(QString("old.txt/report"));
      QTest::mouseClick(page->FileButton(), Qt::LeftButton);
      QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    }

    const std::size_t questions = overwrite ? 1 : 0;
    // Replacing a file shows two messages, the overwrite question and then the failure; the other
    // row shows the failure alone.
    QCOMPARE(dialogs_->Messages.size(), questions + 1);
    const auto& failure = dialogs_->Messages.back();
    QVERIFY2(failure.Text.contains(target), qPrintable(failure.Text));
    QCOMPARE(failure.Icon, MessageIcon::Exclamation);
    QCOMPARE(failure.Buttons, MessageButtons::Ok);
    ExpectLabel(page, "The file could not be saved.", QColor(255, 0, 0));
    QCOMPARE(Contents(dir_ + "/old.txt"), QByteArray("old contents"));
    // Hidden files are listed as well, so a temporary file left behind under a dotted name would
    // be noticed.
    QCOMPARE(QDir(dir_).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});  // no leftovers

    // The page stays usable: the next save to a good name goes through.
    dialogs_->InputAnswers.push_back(QString("good"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    QVERIFY(Contents(dir_ + "/good.txt").startsWith(kReportFirstLine));
    ExpectLabel(page, "The file has been saved!", QColor(0, 255, 0));
  }

  // Which sections the report holds for a set of ticked boxes (by index), ticked by mouse.
  void sectionsFollowTheTicks_data() {
    // Each digit is the index of a box to be ticked: "05" means boxes 0 and 5 and no others, and
    // an empty string means none.
    QTest::addColumn<QString>("ticks");
    QTest::newRow("none") << "";
    QTest::newRow("the initial four") << "1234";
    QTest::newRow("patterns only") << "05";
    QTest::newRow("history only") << "6";
    QTest::newRow("all") << "0123456";
  }

  void sectionsFollowTheTicks() {
    QFETCH(QString, ticks);
    // Entry i is a text the report must hold exactly when box i is ticked, so the order here has
    // to follow the box indices.
    static const char* const kTitles[7] = {"The set of input patterns was:",
                                           " Network Type: ",
                                           "Network Outputs To Each Input Pattern:",
                                           "Network Response Errors To Each Input Pattern (t - a):",
                                           "Connection weights from hidden units (rows) to output units (columns):",
                                           "The set of desired outputs was:",
                                           "Network SSE as a function of sweeps of training was:"};
    SaveResults* page = OpenPage();
    QVERIFY(page);
    for (int i = 0; i < 7; ++i) {
      const bool want = ticks.contains(QChar('0' + i));
      // Clicks only the boxes whose starting tick differs from the wanted one. For "05" that is 0
      // and 5 to set and 1 to 4 to clear, while 6 is left alone.
      if (page->Check1(i)->isChecked() != want) ClickBox(page->Check1(i));
      QCOMPARE(page->Check1(i)->isChecked(), want);
    }
    dialogs_->InputAnswers.push_back(QString("report"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);

    const QByteArray report = Contents(dir_ + "/report.txt");
    QVERIFY(report.startsWith(kReportFirstLine));
    for (int i = 0; i < 7; ++i)
      QVERIFY2(report.contains(kTitles[i]) == ticks.contains(QChar('0' + i)), kTitles[i]);
    // The header is seven lines long and does not depend on the ticks. Its date and time lines are
    // the ones reportTakesTheUserLocale reads at index 4 and 5.
    if (ticks.isEmpty()) QCOMPARE(report.count("\n"), 7);  // the header alone
  }

  // Numbers take the user's separators; the date and time are the C library's forms of the
  // user's locale, the texts quorvel-train writes for the same moment.
  void reportTakesTheUserLocale() {
    // Set before the page opens and the report is written; cleanup() puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(QString("german"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    // The exact second stamped on the report is not known, so the clock is read on both sides of
    // the save.
    const std::time_t before = std::time(nullptr);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    const std::time_t after = std::time(nullptr);

    const QList<QByteArray> lines = Contents(dir_ + "/german.txt").split('\n');
    // Guards the fixed indices below, which would run past the end of a missing or short file.
    QVERIFY(lines.size() > 8);
    const QByteArray date = lines[4].chopped(2);  // minus CR CR
    const QByteArray time = lines[5].chopped(2);
    bool matched = false;
    // Tries each second from before to after. If the save began at second 100 and ended at 101,
    // both are tried. Date and time must match for the same t, so a mixed pair from two sides of
    // midnight is not accepted.
    for (std::time_t t = before; t <= after && !matched; ++t)
      matched = date == "Date Of Analysis: " + QByteArray::fromStdString(ReportDateText(t)) &&
                time == "Time Of Analysis: " + QByteArray::fromStdString(ReportTimeText(t));
    QVERIFY2(matched, (date + " / " + time).constData());
    QVERIFY(lines.contains("Learning rate: 0,5\r\r"));
  }

  void newDirectoryBecomesTheCurrentFolder() {
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(QString("runs"));
    QTest::mouseClick(page->DirButton(), Qt::LeftButton);

    QCOMPARE(dialogs_->Inputs[0].Prompt, QString("Enter name of directory:"));
    QCOMPARE(dialogs_->Inputs[0].Title, QString("Create Directory"));
    QVERIFY(dialogs_->Messages.empty());
    const QString runs = dir_ + "/runs";
    QVERIFY(QFileInfo(runs).isDir());
    // Making a folder also moves the process's current folder, besides both lists on the page.
    // cleanup() changes back.
    QCOMPARE(QDir::currentPath(), runs);
    QCOMPARE(page->Dir1()->Path(), runs);
    QCOMPARE(page->File1()->Path(), runs);
    QCOMPARE(page->File1()->count(), 0);

    // A name typed now goes into the new folder.
    dialogs_->InputAnswers.push_back(QString("inside"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    QCOMPARE(state_->ResultsFileName, Encoded(runs + "/inside.txt"));
  }

  void directoryThatCannotBeMade_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("exists already") << "taken" << "exists already";
    // The system's own wording of the reason, in the user's language.
    QTest::newRow("under a regular file") << "plain.txt/sub" << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    // With the parent missing the answer is an error, so the page makes one level of folder at a
    // time and does not fill in the ones above it.
    QTest::newRow("parent missing") << "missing/sub" << QString::fromLocal8Bit(std::strerror(ENOENT));
  }

  void directoryThatCannotBeMade() {
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir_).mkdir("taken"));
    WriteFile(dir_ + "/plain.txt", "plain");
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(answer);
    QTest::mouseClick(page->DirButton(), Qt::LeftButton);

    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    const auto& shown = dialogs_->Messages[0];
    // The message shows the full path, not just the text typed.
    QVERIFY2(shown.Text.contains(dir_ + "/" + answer), qPrintable(shown.Text));
    QVERIFY2(shown.Text.contains(reason), qPrintable(shown.Text));
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    // A failed attempt must move nothing: the current folder and both lists stay where they were,
    // and plain.txt is still listed.
    QCOMPARE(QDir::currentPath(), dir_);
    QCOMPARE(page->Dir1()->Path(), dir_);
    QCOMPARE(page->File1()->Path(), dir_);
    QCOMPARE(ListedFiles(page), QStringList{"plain.txt"});
  }

  // The two clicks take the queued answers in turn, first a cancel and then an empty name. The
  // temporary folder starts out empty, so any entry found at the end would have been made by the
  // page.
  void cancelledDirectoryMakesNothing() {
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(std::nullopt);
    dialogs_->InputAnswers.push_back(QString());
    QTest::mouseClick(page->DirButton(), Qt::LeftButton);
    QTest::mouseClick(page->DirButton(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  }

  // The chosen path lives in the state and outlasts the page, whereas the label and the ticks
  // belong to the page and start afresh. The reopened page therefore saves to kept.txt although
  // its label is empty.
  void reopenedPageKeepsTheLastPath() {
    SaveResults* page = OpenPage();
    QVERIFY(page);
    dialogs_->InputAnswers.push_back(QString("kept"));
    QTest::mouseClick(page->FileButton(), Qt::LeftButton);
    ClickBox(page->Check1(6));
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    QTest::mouseClick(page->CloseButton(), Qt::LeftButton);
    QVERIFY(!app_->IsOpen(PageId::SaveResults));
    QCOMPARE(state_->ResultsFileName, Encoded(dir_ + "/kept.txt"));

    page = OpenPage();
    QVERIFY(page);
    QVERIFY(page->FileNameLabel()->text().isEmpty());
    QVERIFY(!page->Check1(6)->isChecked());  // the ticks start again from the design
    dialogs_->MessageAnswers.push_back(DialogAnswer::Yes);
    QTest::mouseClick(page->SaveFile(), Qt::LeftButton);
    // One message in all: the first save created the file without asking, and only the second
    // found it there.
    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    QCOMPARE(dialogs_->Messages[0].Text, QString(kOverwrite));
    ExpectLabel(page, "The file has been saved!", QColor(0, 255, 0));
  }

  // The separator is added even when the folder already ends in one, so the root gives "//a.txt",
  // which Linux reads as "/a.txt".
  void joinAlwaysAddsTheSeparator_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << "/home/user" << "a.txt" << "/home/user/a.txt";
    QTest::newRow("root") << "/" << "a.txt" << "//a.txt";
    QTest::newRow("name with a folder part") << "/data" << "runs/b.txt" << "/data/runs/b.txt";
  }

  void joinAlwaysAddsTheSeparator() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(JoinWithSeparator(folder, name), path);
  }

 private:
  // Returns null when the page has the wrong type or its window does not appear in time, so
  // callers check the result first. The wait is there because the simulated clicks and keys need a
  // window that is shown.
  SaveResults* OpenPage() {
    auto* page = qobject_cast<SaveResults*>(app_->Open(PageId::SaveResults));
    if (page == nullptr || !QTest::qWaitForWindowExposed(page)) return nullptr;
    return page;
  }
  static QStringList ListedFiles(SaveResults* page) {
    QStringList names;
    for (int i = 0; i < page->File1()->count(); ++i) names << page->File1()->item(i)->text();
    return names;
  }
  // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not to the
  // list itself. A failed check here returns from this helper only; the calling test carries on.
  static void ClickFile(SaveResults* page, const QString& name) {
    const auto found = page->File1()->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    QTest::mouseClick(page->File1()->viewport(), Qt::LeftButton, {},
                      page->File1()->visualItemRect(found.first()).center());
  }
  // Clicks the box's tick square, as a user does.
  static void ClickBox(QCheckBox* box) {
    // Half the height in from the left lands on the tick square: (10, 10) for a box 20 pixels
    // high. The middle of the widget could lie beyond the end of a short caption, where a click
    // does not toggle the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
  }
  // Checks the fill flag as well as the colour, because the label's own background is painted only
  // when the flag is set; the palette colour alone would not show that the user sees it.
  static void ExpectLabel(SaveResults* page, const QString& text, const QColor& background) {
    QCOMPARE(page->FileNameLabel()->text(), text);
    QVERIFY(page->FileNameLabel()->autoFillBackground());
    QCOMPARE(page->FileNameLabel()->palette().color(QPalette::Window), background);
  }

  QString home_;
  QString dir_;
  // Members are destroyed in reverse order, so the App goes before the dialogs and the state it
  // was given, and the temporary folder goes last.
  std::unique_ptr<QTemporaryDir> tmp_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
};

// Supplies a main() that creates the QApplication the widgets need. The test class is declared in
// a source file, so its generated moc code is included right after.
QTEST_MAIN(TstSaveResults)
#include "tst_save_results.moc"
