// The generalisation file page: the head check on double-click, the read that keeps the trained
// network, the refusals, files picked by a single click, and files that cannot be read.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "pages/app.h"
#include "pages/generalize.h"

using namespace quorvel;

namespace {

// The fixtures live in tests/data/after, found from this file's own folder.
const QString kFixtures = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../data/after";

// The double-click check and the refused read use different texts, so the recorded messages tell
// which of the two steps spoke, and in what order.
const char* const kMismatchOnCheck = "New file does not have the same number of inputs or outputs as the old!";
const char* const kMismatchOnRead =
    "New file not input because it does not have the same number of inputs or outputs as the old!";
const char* const kNoFileChosen = "No file name has been selected!";

// A trained network: two inputs, three hidden units, one output, four patterns of xor.net.
void BuildNetwork(NetworkState& s) {
  // The head gives outputs, hidden units, inputs and patterns in that order: 1 3 2 4. The body
  // then gives four input pairs and, after them, the four targets.
  const PatternFileResult read = ReadPatternText(s, "1 3 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net");
  QVERIFY2(read.Ok, read.Message.c_str());
  s.PatternFileName = "xor.net";
  s.NetworkType = std::string(kHybrid2);
  AllocateNetwork(s);
  ApplyNetworkType(s);
  // The weights differ from one another in size and alternate in sign with h, so a lost, swapped
  // or reset weight shows up in a snapshot. Input 1 gets 0.75, -1.25, 1.75 and input 2 gets 2.25,
  // -2.75, 3.25.
  double w = 0.25;
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 3; ++h) s.InputHiddenWeights(i, h) = (w += 0.5) * (h % 2 ? 1 : -1);
  for (int h = 1; h <= 3; ++h) {
    s.HiddenOutputWeights(h, 1) = 1.5 - h;
    s.HiddenUnits[h].Threshold = 0.1 * h;
  }
  s.OutputUnits[1].Threshold = -0.75;
  // These two values make a read visible: a successful one must turn them into false and 0, while
  // a refused or failed one must leave them at true and 57.
  s.FreshStart = true;
  s.EpochsDone = 57;
}

// What must survive a read: the network, and what changes with a new pattern set.
struct NetworkSnapshot {
  int NumHidden = 0;
  std::vector<double> Values;
  std::vector<std::string> Types;
  // The doubles are compared exactly on purpose: an untouched network keeps the same values, so no
  // tolerance is needed. The vectors must also agree in length.
  bool operator==(const NetworkSnapshot&) const = default;
};

// Flattens the network in a fixed order, so two snapshots can be compared element by element. With
// 2 inputs and 3 hidden units that makes 6 + 6 + 1 = 13 values and 4 unit types. Indices start at
// 1, and reading output 1 alone is enough because the test network has a single output.
NetworkSnapshot Network(const NetworkState& s) {
  NetworkSnapshot n;
  n.NumHidden = s.NumHidden;
  for (int i = 1; i <= s.NumInputs; ++i)
    for (int h = 1; h <= s.NumHidden; ++h) n.Values.push_back(s.InputHiddenWeights(i, h));
  for (int h = 1; h <= s.NumHidden; ++h) {
    n.Values.push_back(s.HiddenOutputWeights(h, 1));
    n.Values.push_back(s.HiddenUnits[h].Threshold);
    n.Types.push_back(s.HiddenUnits[h].UnitType);
  }
  n.Values.push_back(s.OutputUnits[1].Threshold);
  n.Types.push_back(s.OutputUnits[1].UnitType);
  return n;
}

struct PatternSnapshot {
  std::string FileName;
  int NumPatterns = 0;
  std::vector<double> Values;
  bool FreshStart = false;
  int EpochsDone = 0;
  bool operator==(const PatternSnapshot&) const = default;
};

// Copies the values out of the state, so a snapshot taken before an action is unaffected by it.
// For xor.net that is 4 patterns of 2 inputs and 1 target, 12 values in all.
PatternSnapshot Patterns(const NetworkState& s) {
  // The initialisers follow the order in which the fields are declared, so a new field in
  // PatternSnapshot must be matched here.
  PatternSnapshot p{s.PatternFileName, s.NumPatterns, {}, s.FreshStart, s.EpochsDone};
  for (int k = 1; k <= s.NumPatterns; ++k) {
    for (int i = 1; i <= s.NumInputs; ++i) p.Values.push_back(s.InputPatterns(k, i));
    for (int o = 1; o <= s.NumOutputs; ++o) p.Values.push_back(s.TargetPatterns(k, o));
  }
  return p;
}

}  // namespace

// Drives a real page with mouse events and scripted dialogs. init builds a new network, App and
// page before each test and cleanup takes them down, so no test depends on what another left in
// the state.
class TstGeneralize : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Closing the page between tests closes the last window, which would otherwise ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    home_ = QDir::currentPath();
    // kFixtures was made absolute when the program started, so it stays valid after this change of
    // folder.
    QVERIFY(QDir::setCurrent(kFixtures));  // the page's lists start in the current folder
  }
  void cleanupTestCase() { QDir::setCurrent(home_); }

  void init() {
    // The App is built on the state and the dialogs, so both must exist first. Replacing the old
    // ones here is possible because cleanup has already destroyed the previous App.
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->Register(PageId::Generalize, [](App& a) -> QWidget* { return new Generalize(a); });
    page_ = qobject_cast<Generalize*>(app_->Open(PageId::Generalize));
    QVERIFY(page_);
    // The window has to be shown before the tests compute item positions and send clicks to them.
    QVERIFY(QTest::qWaitForWindowExposed(page_));
  }

  void cleanup() {
    app_->Close(PageId::Generalize);
    // Runs pending deferred deletions now, while the App the page was constructed with still
    // exists; app_ is reset only afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  void startsInTheCurrentFolderWithThePanelHidden() {
    QCOMPARE(page_->File2()->Path(), QDir(kFixtures).absolutePath());
    QVERIFY(!page_->File2()->findItems("fit.net", Qt::MatchExactly).isEmpty());
    for (int i = 0; i <= 4; ++i) QVERIFY(!page_->Label8(i)->isVisible());
    for (int i = 0; i <= 3; ++i) QVERIFY(!page_->OutputText(i)->isVisible());
    QCOMPARE(page_->windowTitle(), QString("Perceptron -- Load A Different File To Test Generalization"));
  }

  void fileListFollowsTheFolderList() {
    const QString data = QDir::cleanPath(kFixtures + "/..");
    const auto found = page_->Dir2()->findItems("data", Qt::MatchEndsWith);
    // Several entries can end in "data", as the match is on the end of the text. The last one is
    // taken, and the Path comparison below confirms that it was the intended folder.
    QVERIFY(!found.isEmpty());
    const QPoint where = page_->Dir2()->visualItemRect(found.last()).center();
    QTest::mouseClick(page_->Dir2()->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(page_->Dir2()->viewport(), Qt::LeftButton, {}, where);
    QCOMPARE(page_->Dir2()->Path(), data);
    QCOMPARE(page_->File2()->Path(), data);
    // fit.net lies in the "after" folder and not in its parent, so its absence shows that the file
    // list was really refilled.
    QVERIFY(page_->File2()->findItems("fit.net", Qt::MatchExactly).isEmpty());
  }

  // The network has 2 inputs and 1 output. One bad file differs from it in the inputs alone (3),
  // the other in the outputs alone (2), so both halves of the comparison are exercised.
  void doubleClickShowsAndChecksTheHead_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("panel");  // file name, outputs, inputs, patterns
    QTest::addColumn<bool>("mismatch");
    QTest::newRow("fitting") << "fit.net" << QStringList{"fit.net", "1", "2", "10"} << false;
    QTest::newRow("three inputs") << "three_inputs.net" << QStringList{"three_inputs.net", "1", "3", "2"} << true;
    QTest::newRow("two outputs") << "two_outputs.net" << QStringList{"two_outputs.net", "2", "2", "2"} << true;
  }

  void doubleClickShowsAndChecksTheHead() {
    QFETCH(QString, file);
    QFETCH(QStringList, panel);
    QFETCH(bool, mismatch);
    // Starting from the opposite value keeps a leftover from passing as a result: for fit.net the
    // flag begins true and must end false.
    state_->NewFileMismatch = !mismatch;  // the check sets the flag either way
    const PatternSnapshot before = Patterns(*state_);

    DoubleClick(file);

    QStringList shown;
    for (int i = 0; i <= 3; ++i) shown << page_->OutputText(i)->text();
    QCOMPARE(shown, panel);
    for (int i = 0; i <= 4; ++i) QVERIFY(page_->Label8(i)->isVisible());
    for (int i = 0; i <= 3; ++i) QVERIFY(page_->OutputText(i)->isVisible());
    QCOMPARE(state_->NewFileMismatch, mismatch);
    QCOMPARE(Messages(), mismatch ? QStringList{kMismatchOnCheck} : QStringList{});
    if (mismatch) ExpectCriticalOkCancel(dialogs_->Messages.front());
    QVERIFY(Patterns(*state_) == before);  // a check reads nothing into the state
    QVERIFY(!state_->SkipHiddenCount);
  }

  // Sequences of double-clicks (d:), single clicks (c:) and presses of "Read The New File" (r).
  void readNewFile_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("reads");
    QTest::newRow("fitting file") << QStringList{"d:fit.net", "r"} << QStringList{} << true;
    QTest::newRow("mismatching file")
        << QStringList{"d:three_inputs.net", "r"} << QStringList{kMismatchOnCheck, kMismatchOnRead} << false;
    // The second check clears the earlier refusal, so the second press reads the file and adds no
    // third message.
    QTest::newRow("refused, then a fitting file")
        << QStringList{"d:three_inputs.net", "r", "d:fit.net", "r"}
        << QStringList{kMismatchOnCheck, kMismatchOnRead} << true;
    QTest::newRow("nothing chosen on the first visit") << QStringList{"r"} << QStringList{kNoFileChosen} << false;
    // A single click shows no message and runs no visible check, yet the read must judge the file
    // now chosen, not the one checked before. This row and the next cover both directions.
    QTest::newRow("mismatch checked, then a fitting file clicked")
        << QStringList{"d:two_outputs.net", "c:fit.net", "r"} << QStringList{kMismatchOnCheck} << true;
    QTest::newRow("fitting file checked, then a mismatching file clicked")
        << QStringList{"d:fit.net", "c:three_inputs.net", "r"} << QStringList{kMismatchOnRead} << false;
    QTest::newRow("mismatching file clicked without any check")
        << QStringList{"c:two_outputs.net", "r"} << QStringList{kMismatchOnRead} << false;
  }

  void readNewFile() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(bool, reads);
    const NetworkSnapshot network = Network(*state_);
    const PatternSnapshot patterns = Patterns(*state_);

    for (const QString& step : steps) {
      if (step == "r") {
        // A successful read closes the page, after which page_ must not be used. In the data rows
        // a press that reads is therefore the last step.
        QVERIFY(app_->IsOpen(PageId::Generalize));
        QTest::mouseClick(page_->ReadNewFileButton(), Qt::LeftButton);
      } else if (step.startsWith("d:")) {
        DoubleClick(step.mid(2));
      } else {
        Click(step.mid(2));
      }
    }

    QCOMPARE(Messages(), messages);
    for (const auto& shown : dialogs_->Messages) ExpectCriticalOkCancel(shown);
    // Each row presses the button at least once, and the flag is expected even when the press is
    // refused or nothing is chosen. A double-click or Exit leaves it false, as other tests check.
    QVERIFY(state_->SkipHiddenCount);
    QVERIFY(Network(*state_) == network);  // the trained network is never touched
    QCOMPARE(app_->IsOpen(PageId::Generalize), !reads);
    if (!reads) {
      QVERIFY(Patterns(*state_) == patterns);
      return;
    }
    QCOMPARE(state_->PatternFileName, std::string("fit.net"));
    QCOMPARE(state_->NumPatterns, 10);
    QCOMPARE(state_->NumHidden, 3);  // the file's count of 2 is discarded
    // Patterns 6 and 10 lie beyond the four of xor.net, so these values must come from the new
    // file.
    QCOMPARE(state_->InputPatterns(6, 2), 0.75);
    QCOMPARE(state_->TargetPatterns(10, 1), 1.0);
    // The response tables must follow the new pattern count: 10 rows, one per pattern, with a
    // column for each of the 3 hidden units kept.
    QCOMPARE(state_->HiddenResponses.LastRow(), 10);
    QCOMPARE(state_->HiddenResponses.LastCol(), 3);
    QCOMPARE(state_->OutputResponses.LastRow(), 10);
    QVERIFY(!state_->FreshStart);
    QCOMPARE(state_->EpochsDone, 0);
  }

  // With the flag already set, the mismatch text comes instead of the one for no file chosen.
  // Compare the readNewFile row that presses the button with the flag clear.
  void staleRefusalWithNothingChosen() {
    state_->NewFileMismatch = true;  // left by a check on an earlier visit
    QTest::mouseClick(page_->ReadNewFileButton(), Qt::LeftButton);
    QCOMPARE(Messages(), QStringList{kMismatchOnRead});
    QVERIFY(app_->IsOpen(PageId::Generalize));
  }

  void unreadableHeadChangesNothing() {
    DoubleClick("fit.net");
    // Fixes a known value, so the later check shows that a head which cannot be read leaves the
    // flag as it was.
    state_->NewFileMismatch = false;
    const PatternSnapshot patterns = Patterns(*state_);

    DoubleClick("bad_head.net");
    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    const QString first = dialogs_->Messages[0].Text;
    QVERIFY2(first.contains("bad_head.net"), qPrintable(first));  // the reader's own text
    ExpectCriticalOkCancel(dialogs_->Messages[0]);
    QCOMPARE(page_->OutputText(0)->text(), QString("fit.net"));  // the panel keeps the last check
    QCOMPARE(page_->OutputText(3)->text(), QString("10"));
    QVERIFY(!state_->NewFileMismatch);

    // bad_head.net is still the chosen file, so pressing the button meets the same error and must
    // report it in the same words.
    QTest::mouseClick(page_->ReadNewFileButton(), Qt::LeftButton);
    QCOMPARE(dialogs_->Messages.size(), std::size_t(2));
    QCOMPARE(dialogs_->Messages[1].Text, first);
    QVERIFY(Patterns(*state_) == patterns);
    QVERIFY(app_->IsOpen(PageId::Generalize));
  }

  // The head passes the check, so the error appears only on the read itself. Nothing from the
  // incomplete file may reach the state: the old patterns, their name and the epoch count all have
  // to remain.
  void fileThatFailsToReadChangesNothing() {
    const NetworkSnapshot network = Network(*state_);
    const PatternSnapshot patterns = Patterns(*state_);
    DoubleClick("short_body.net");  // its head fits
    QVERIFY(dialogs_->Messages.empty());
    QTest::mouseClick(page_->ReadNewFileButton(), Qt::LeftButton);
    QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
    QVERIFY2(dialogs_->Messages[0].Text.contains("short_body.net"), qPrintable(dialogs_->Messages[0].Text));
    ExpectCriticalOkCancel(dialogs_->Messages[0]);
    QVERIFY(Patterns(*state_) == patterns);
    QVERIFY(Network(*state_) == network);
    QVERIFY(app_->IsOpen(PageId::Generalize));
  }

  void exitChangesNothing() {
    DoubleClick("three_inputs.net");
    // Drops the mismatch message from the double-click, so the empty list below speaks for Exit
    // alone.
    dialogs_->Messages.clear();
    const PatternSnapshot patterns = Patterns(*state_);
    QTest::mouseClick(page_->ExitButton(), Qt::LeftButton);
    QVERIFY(!app_->IsOpen(PageId::Generalize));
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(!state_->SkipHiddenCount);
    // The flag outlives the page, which is how a later visit can begin with it set, as in
    // staleRefusalWithNothingChosen.
    QVERIFY(state_->NewFileMismatch);
    QVERIFY(Patterns(*state_) == patterns);
  }

 private:
  QListWidgetItem* Item(const QString& file) {
    const auto found = page_->File2()->findItems(file, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  void Click(const QString& file) {
    QListWidgetItem* item = Item(file);
    // A fixture missing from the list fails the test with its file name, and the return keeps a
    // null item from being used.
    QVERIFY2(item, qPrintable(file));
    // Item rectangles are in viewport coordinates, so the event goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(page_->File2()->viewport(), Qt::LeftButton, {}, page_->File2()->visualItemRect(item).center());
    QCOMPARE(page_->File2()->FileName(), file);
  }
  void DoubleClick(const QString& file) {
    QListWidgetItem* item = Item(file);
    QVERIFY2(item, qPrintable(file));
    const QPoint where = page_->File2()->visualItemRect(item).center();
    // A plain click comes first, as with a real mouse, so the item is already chosen when the
    // double-click arrives.
    QTest::mouseClick(page_->File2()->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(page_->File2()->viewport(), Qt::LeftButton, {}, where);
  }
  // Returns the texts in the order shown since init, or since a test last cleared the list, so
  // comparisons check order and number as well as wording.
  QStringList Messages() const {
    QStringList texts;
    for (const auto& shown : dialogs_->Messages) texts << shown.Text;
    return texts;
  }
  static void ExpectCriticalOkCancel(const ScriptedDialogs::Shown& shown) {
    QCOMPARE(shown.Icon, MessageIcon::Critical);
    QCOMPARE(shown.Buttons, MessageButtons::OkCancel);
    QVERIFY(shown.Title.isEmpty());  // the application's title
  }

  QString home_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
  // A plain pointer that does not own the page. It is valid from init until the page closes, and
  // init sets it again for the next test.
  Generalize* page_ = nullptr;
};

QTEST_MAIN(TstGeneralize)
#include "tst_generalize.moc"
