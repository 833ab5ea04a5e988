// The post-training menu: its two lists and what each item does, the no-selection message, the
// exit button, and the recording of the network's responses on load and on every activation.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <cmath>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/page.h"
#include "pages/app.h"
#include "pages/test_multilayer.h"

using namespace quorvel;

namespace {

// Two inputs, three sigmoid hidden units, one sigmoid output, the four patterns of exclusive-or.
void BuildNetwork(NetworkState& s) {
  // The header gives outputs, hidden units, inputs and patterns. Then come the inputs, pattern by
  // pattern, (0,0) (0,1) (1,0) (1,1), and the targets 0 1 1 0.
  const PatternFileResult read = ReadPatternText(s, "1 3 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net");
  // In a helper such as this one a failed check leaves the helper alone, not the test that called
  // it.
  QVERIFY2(read.Ok, read.Message.c_str());
  s.NetworkType = std::string(kIntDev);
  // Comes after the reading, which supplies the sizes, and before the weights, which are written
  // into the allocated arrays. Units and patterns count from 1.
  AllocateNetwork(s);
  ApplyNetworkType(s);
  s.HitCriterion = 0.2;
  s.InputHiddenWeights(1, 1) = 2.0;
  s.InputHiddenWeights(2, 1) = -1.0;
  s.InputHiddenWeights(1, 2) = -1.5;
  s.InputHiddenWeights(2, 2) = 1.0;
  s.HiddenUnits[1].Threshold = 0.5;
  s.HiddenUnits[2].Threshold = 0.0;
  s.HiddenUnits[3].Threshold = -1.0;  // no input weights: its activity is the same for every pattern
  s.HiddenOutputWeights(1, 1) = 4.0;
  s.HiddenOutputWeights(2, 1) = -3.0;
  s.HiddenOutputWeights(3, 1) = 0.5;
  s.OutputUnits[1].Threshold = -1.25;
}

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The figures worked out by hand from the weights above, independently of the engine.
struct Expected {
  // One element larger than needed in each dimension, so that patterns 1 to 4 and hidden units 1
  // to 3 index directly. Index 0 stays unused.
  double Output[5]{};
  double Hidden[5][4]{};
  double TotalSSE = 0.0;
  int Hits = 0;
};

// Reads the weights, thresholds and patterns as they are at the call, so it can be repeated after
// a change. For the first pattern (0,0) of the starting network the hidden activities are 0.622,
// 0.5 and 0.269. The net input is 4 × 0.622 - 3 × 0.5 + 0.5 × 0.269 = 1.124, and with the
// threshold of -1.25 the output is 0.469.
Expected WorkOut(const NetworkState& s) {
  Expected e;
  for (int p = 1; p <= 4; ++p) {
    const double x1 = s.InputPatterns(p, 1), x2 = s.InputPatterns(p, 2);
    double net = 0.0;
    for (int h = 1; h <= 3; ++h) {
      e.Hidden[p][h] = Sigmoid(x1 * s.InputHiddenWeights(1, h) + x2 * s.InputHiddenWeights(2, h) +
                               s.HiddenUnits[h].Threshold);
      net += e.Hidden[p][h] * s.HiddenOutputWeights(h, 1);
    }
    e.Output[p] = Sigmoid(net + s.OutputUnits[1].Threshold);
    const double error = s.TargetPatterns(p, 1) - e.Output[p];
    e.TotalSSE += error * error;
    // The criterion is compared with the squared error, so 0.2 accepts errors below about 0.447.
    // The first pattern, with target 0 and output 0.469, has a squared error of 0.2196 and just
    // misses.
    if (error * error < s.HitCriterion) ++e.Hits;
  }
  return e;
}

void CompareRecorded(const NetworkState& s, const Expected& e) {
  for (int p = 1; p <= 4; ++p) {
    // The small tolerance allows for rounding when the engine adds the same terms in another
    // order.
    QVERIFY2(std::abs(s.OutputResponses(p, 1) - e.Output[p]) < 1e-12, qPrintable(QString("output of pattern %1").arg(p)));
    for (int h = 1; h <= 3; ++h)
      QVERIFY2(std::abs(s.HiddenResponses(p, h) - e.Hidden[p][h]) < 1e-12,
               qPrintable(QString("hidden unit %1 of pattern %2").arg(h).arg(p)));
  }
  QVERIFY(std::abs(s.TotalSSE - e.TotalSSE) < 1e-12);
  QCOMPARE(int(s.Hits), e.Hits);
}

// Builds a real Page, so that the App can open and close it like the page it replaces. The exit
// test compares this name with the page's object name.
QWidget* StubPage(const char* name) {
  return new Page(name, QString("stub ") + name, PageFrame::Design{9000, 7000});
}

const char* const kNothingSelected = "No method for continuing has been selected!";

// Pages that the menu's items open or close, as a set of bits.
int Bit(PageId id) { return 1 << static_cast<int>(id); }

}  // namespace

// Runs the real menu among stub pages. Double clicks and keys act on the menu's lists, and the
// effects are read from FreshStart, the set of open pages and the collected messages. The
// recording test compares the figures in the state with those that WorkOut calculates separately.
class TstTestMultilayer : public QObject {
  Q_OBJECT

 private slots:
  // Pages are closed throughout these tests. Without this, closing the last window would ask the
  // application to quit and could disturb later waits on events.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Runs before each test and each table row, so changes to the weights or FreshStart do not carry
  // over.
  void init() {
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    // Does nothing, so that the test process survives the exit button and the pages left open can
    // be examined.
    app_->ExitHandler = [] {};
    app_->Register(PageId::TestMultilayer, [](App& a) -> QWidget* { return new TestMultilayer(a); });
    for (PageId id : {PageId::Multilayer, PageId::LoadFile, PageId::Generalize, PageId::SaveResults,
                      PageId::ProbeNetwork, PageId::PlotSSEdata, PageId::JitterPlot}) {
      // Indexed by the value of PageId, so the order must match the enum. Names for pages not
      // registered in this loop are there to keep the positions right.
      static const char* const kNames[] = {"LoadFile",    "Multilayer",   "WeightStart", "BiasStart",
                                           "Generalize",  "TestMultilayer", "SaveResults", "ProbeNetwork",
                                           "PlotSSEdata", "JitterPlot"};
      const char* name = kNames[static_cast<int>(id)];
      app_->Register(id, [name](App&) { return StubPage(name); });
    }
  }

  // The pages go first, with their deferred deletes, while the App still exists. The App goes
  // before the next init replaces the state and dialogs it was built on.
  void cleanup() {
    for (int i = 0; i < kPageCount; ++i) app_->Close(static_cast<PageId>(i));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  void listsHoldTheirItemsInOrder() {
    auto* menu = OpenMenu();
    QVERIFY(menu);
    const QStringList analysis = {"Probe Network Responses To Selected Patterns", "Save Summary As A Text File",
                                  "Plot SSE By Sweeps", "Plot Jittered Density Plots Of Hidden Units"};
    const QStringList going = {"Reset Weights And Train Again", "Keep Current Weights And Continue Training",
                               "Train A New Network On A New Problem", "Test Current Network On A New Problem"};
    QCOMPARE(Items(menu->TestList()), analysis);
    QCOMPARE(Items(menu->ContinueList()), going);
    QCOMPARE(menu->windowTitle(), QString("Testing The Multilayer Perceptron -- Marvish Neural Network Code"));
    QCOMPARE(menu->ExitButton()->text(), QString("Exit Program"));
    QCOMPARE(menu->findChild<QLabel*>("Label1")->text(), QString("Or...."));
  }

  void doubleClickCarriesOutTheItem_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("freshBefore");
    QTest::addColumn<bool>("freshAfter");
    QTest::addColumn<int>("openAfter");  // pages open afterwards besides the menu's own bit
    QTest::addColumn<bool>("menuStays");
    QTest::addColumn<bool>("message");

    // The setup page is opened before the menu in each row, so its bit disappearing from the
    // result means that the item closed it.
    const int setup = Bit(PageId::Multilayer);
    // The analysis items open their page and leave FreshStart and the menu alone.
    QTest::newRow("probe") << "TestList" << 0 << true << true << (setup | Bit(PageId::ProbeNetwork)) << true << false;
    QTest::newRow("save") << "TestList" << 1 << false << false << (setup | Bit(PageId::SaveResults)) << true << false;
    QTest::newRow("sse chart") << "TestList" << 2 << true << true << (setup | Bit(PageId::PlotSSEdata)) << true
                               << false;
    QTest::newRow("jitter plot") << "TestList" << 3 << false << false << (setup | Bit(PageId::JitterPlot)) << true
                                 << false;
    QTest::newRow("analysis, nothing chosen") << "TestList" << -1 << true << true << setup << true << true;
    // The continuation items steer the next run through FreshStart only.
    QTest::newRow("reset and train again") << "ContinueList" << 0 << false << true << setup << false << false;
    QTest::newRow("keep weights and continue") << "ContinueList" << 1 << true << false << setup << false << false;
    // This item closes both the menu and the setup page and opens the load page. Two rows, with
    // FreshStart set and cleared, show that it leaves the flag as it was.
    QTest::newRow("new network, new problem, fresh set")
        << "ContinueList" << 2 << true << true << Bit(PageId::LoadFile) << false << false;
    QTest::newRow("new network, new problem, fresh cleared")
        << "ContinueList" << 2 << false << false << Bit(PageId::LoadFile) << false << false;
    // The one continuation item that keeps the menu open. It clears FreshStart and adds its page
    // beside the setup page.
    QTest::newRow("test on a new problem")
        << "ContinueList" << 3 << true << false << (setup | Bit(PageId::Generalize)) << true << false;
    QTest::newRow("continuing, nothing chosen") << "ContinueList" << -1 << false << false << setup << true << true;
  }

  void doubleClickCarriesOutTheItem() {
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(bool, freshBefore);
    QFETCH(bool, freshAfter);
    QFETCH(int, openAfter);
    QFETCH(bool, menuStays);
    QFETCH(bool, message);

    QVERIFY(app_->Open(PageId::Multilayer));
    auto* menu = OpenMenu();
    QVERIFY(menu);
    // Set after the menu has opened, so that the comparison below measures the item alone.
    state_->FreshStart = freshBefore;
    auto* box = menu->findChild<MenuList*>(list);
    QVERIFY(box);
    DoubleClickRow(box, row);

    QCOMPARE(state_->FreshStart, freshAfter);
    QCOMPARE(app_->IsOpen(PageId::TestMultilayer), menuStays);
    // The menu's own bit is masked out because the previous line has already checked it.
    QCOMPARE(OpenPages() & ~Bit(PageId::TestMultilayer), openAfter);
    if (message) {
      QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
      const auto& shown = dialogs_->Messages.front();
      QCOMPARE(shown.Text, QString(kNothingSelected));
      QVERIFY(shown.Title.isEmpty());  // the application's title
      QCOMPARE(shown.Icon, MessageIcon::None);
      QCOMPARE(shown.Buttons, MessageButtons::Ok);
    } else {
      QVERIFY(dialogs_->Messages.empty());
    }
  }

  void enterChoosesTheSelectedItem() {
    auto* menu = OpenMenu();
    QVERIFY(menu);
    // Row 3 clears the flag, so it has to start as true for the effect to show.
    state_->FreshStart = true;
    menu->ContinueList()->setCurrentRow(3);
    menu->ContinueList()->setFocus();
    QTest::keyClick(menu->ContinueList(), Qt::Key_Return);
    QVERIFY(app_->IsOpen(PageId::Generalize));
    QVERIFY(!state_->FreshStart);
  }

  void analysisPageNotBuiltOpensNothing() {
    // An App on the same state and dialogs that knows no page but the menu, so the analysis items
    // have nothing to open.
    App bare(*state_, *dialogs_);
    bare.Register(PageId::TestMultilayer, [](App& a) -> QWidget* { return new TestMultilayer(a); });
    auto* menu = qobject_cast<TestMultilayer*>(bare.Open(PageId::TestMultilayer));
    QVERIFY(menu);
    for (int row : {0, 2, 3}) DoubleClickRow(menu->TestList(), row);
    QVERIFY(bare.IsOpen(PageId::TestMultilayer));
    QVERIFY(dialogs_->Messages.empty());
    // This App is local, so its page is closed and deleted before it goes out of scope.
    bare.Close(PageId::TestMultilayer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void openAnalysisPageKeepsItsContents() {
    auto* menu = OpenMenu();
    QVERIFY(menu);
    DoubleClickRow(menu->TestList(), 1);
    QWidget* save = app_->Find(PageId::SaveResults);
    QVERIFY(save);
    // The mark shows that the page was kept: a page closed and built again could occupy the same
    // address, but it would not carry the property.
    save->setProperty("marked", 42);
    menu->activateWindow();
    DoubleClickRow(menu->TestList(), 1);
    QCOMPARE(app_->Find(PageId::SaveResults), save);
    QCOMPARE(save->property("marked").toInt(), 42);
  }

  void exitProgramClosesSetupThenMenu() {
    QStringList closed;
    QWidget* setup = app_->Open(PageId::Multilayer);
    QWidget* probe = app_->Open(PageId::ProbeNetwork);
    auto* menu = OpenMenu();
    QVERIFY(setup && probe && menu);
    // Notes the order in which the two pages announce their unloading. The cast gives both list
    // elements the same type, as the loop needs.
    for (QWidget* page : {setup, static_cast<QWidget*>(menu)})
      connect(qobject_cast<Page*>(page), &Page::Unloading, this, [&closed, page] { closed << page->objectName(); });
    QTest::mouseClick(menu->ExitButton(), Qt::LeftButton);
    QCOMPARE(closed, QStringList({"Multilayer", "TestMultilayer"}));
    QCOMPARE(OpenPages(), Bit(PageId::ProbeNetwork));  // analysis pages stay open
  }

  void recordsResponsesOnLoadAndOnEveryActivation() {
    state_->TotalSSE = 99.0;  // stale figures from an earlier run
    // Neither stale figure can pass by chance: four patterns with one output between 0 and 1 give
    // a total below 4 and at most 4 hits.
    state_->Hits = 77;
    auto* menu = OpenMenu();
    QVERIFY(menu);
    const Expected first = WorkOut(*state_);
    CompareRecorded(*state_, first);

    // Another page comes to the front, the weights change, the menu is activated again.
    QWidget* setup = app_->Open(PageId::Multilayer);
    QVERIFY(setup);
    // The menu must lose the activation first. Otherwise activating it below would change nothing
    // and trigger no recording.
    QTRY_VERIFY(setup->isActiveWindow());
    state_->HiddenOutputWeights(1, 1) = -2.0;
    state_->HiddenOutputWeights(3, 1) = 3.0;
    state_->InputHiddenWeights(2, 2) = 2.5;
    const Expected changed = WorkOut(*state_);
    // Makes sure that the new weights alter the total noticeably, so that leftover figures from
    // the first recording could not pass the comparison.
    QVERIFY(std::abs(changed.TotalSSE - first.TotalSSE) > 0.01);
    menu->activateWindow();
    QTRY_VERIFY(menu->isActiveWindow());
    CompareRecorded(*state_, changed);

    // A new pattern set (as the generalisation page leaves it) is recorded on the next activation.
    setup->activateWindow();
    QTRY_VERIFY(setup->isActiveWindow());
    state_->SkipHiddenCount = true;
    // Holds the same four input pairs in reverse order with inverted targets. The header asks for
    // 9 hidden units, but with SkipHiddenCount set the network must keep its 3, as the column
    // check below confirms.
    const PatternFileResult read = ReadPatternText(*state_, "1 9 2 4  1 1 1 0 0 1 0 0  1 0 0 1", "swapped.net");
    QVERIFY2(read.Ok, read.Message.c_str());
    QCOMPARE(state_->HiddenResponses.LastCol(), 3);
    menu->activateWindow();
    QTRY_VERIFY(menu->isActiveWindow());
    const Expected swapped = WorkOut(*state_);
    QVERIFY(std::abs(swapped.TotalSSE - changed.TotalSSE) > 0.01);
    CompareRecorded(*state_, swapped);
  }

 private:
  // Waits until the window is on screen, so that item positions are settled before mouse events
  // are aimed at them. Returns null on failure, which the callers check.
  TestMultilayer* OpenMenu() {
    auto* menu = qobject_cast<TestMultilayer*>(app_->Open(PageId::TestMultilayer));
    if (menu == nullptr) return nullptr;
    if (!QTest::qWaitForWindowExposed(menu)) return nullptr;
    return menu;
  }

  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }

  // Double-clicks the row's item, or the empty space below the last item for row -1.
  static void DoubleClickRow(QListWidget* list, int row) {
    QPoint where;
    // visualItemRect gives viewport coordinates, which is why the double click goes to the
    // viewport and not to the list itself.
    if (row >= 0) {
      where = list->visualItemRect(list->item(row)).center();
    } else {
      const QRect last = list->visualItemRect(list->item(list->count() - 1));
      where = QPoint(last.center().x(), last.bottom() + 8);
      // Confirms that the point, 8 pixels below the last item, is inside the list and on no item.
      // If not, the helper returns without clicking.
      QVERIFY(list->viewport()->rect().contains(where));
      QVERIFY(list->itemAt(where) == nullptr);
    }
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
  }

  int OpenPages() const {
    int bits = 0;
    for (int i = 0; i < kPageCount; ++i)
      if (app_->IsOpen(static_cast<PageId>(i))) bits |= 1 << i;
    return bits;
  }

  // Declared so that the App is destroyed first, before the dialogs and the state it was given.
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
};

QTEST_MAIN(TstTestMultilayer)
#include "tst_test_multilayer.moc"
