// The typical road of a user without a mouse, driven by key events only: load a pattern file,
// set the network up, train, Test Recall, save the report; and what makes it possible: the
// focus mark from the start, Tab into an option group landing on the checked option, Up/Down
// stepping an up-down control, Enter pressing the focused button, the tab order following the
// page.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/network_state.h"
#include "frame/controls.h"
#include "frame/dialogs.h"
#include "frame/keyboard.h"
#include "frame/page.h"
#include "pages/app.h"
#include "page_test_support.h"

using namespace quorvel;
using quorvel::testing::Child;

namespace {

constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

QWidget* Focused() { return QApplication::focusWidget(); }

// Presses Tab (or Shift+Tab) on the focused control until `target` has the focus; false when
// it is not reached within one round of the window's tab stops.
bool TabTo(QWidget* target, bool backwards = false) {
  for (int i = 0; i < 80; ++i) {
    if (Focused() == target) return true;
    QWidget* from = Focused() != nullptr ? Focused() : target->window();
    QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
  }
  return Focused() == target;
}

// The controls a Tab round of `window` visits, in order, starting from its focused control.
QList<QWidget*> TabRound(QWidget* window) {
  QList<QWidget*> round;
  for (int i = 0; i < 80; ++i) {
    QWidget* w = Focused();
    if (w == nullptr || w->window() != window || round.contains(w)) break;
    round << w;
    QTest::keyClick(w, Qt::Key_Tab);
  }
  return round;
}

bool ActivatePage(QWidget* page) {
  page->activateWindow();
  return QTest::qWaitForWindowActive(page);
}

}  // namespace

class TestKeyboardRoad : public QObject {
  Q_OBJECT

 private:
  QString home_;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;

  // The load-file page by keys: Tab to the file list, Space chooses xor.net (the item under the
  // focus mark; Enter before a choice reads nothing), Enter reads it, Enter on the next-page
  // button goes on to the setup page.
  void LoadXorByKeys() {
    QWidget* load = app_->Open(PageId::LoadFile);
    QVERIFY(ActivatePage(load));
    auto* files = Child<QListWidget>(load, "File1");
    QVERIFY(TabTo(files));
    QTRY_VERIFY(files->count() == 1);
    QTest::keyClick(files, Qt::Key_Space);
    QCOMPARE(files->currentItem()->text(), QString("xor.net"));
    QTest::keyClick(files, Qt::Key_Return);
    QCOMPARE(state_->NumPatterns, 4);
    auto* next = Child<QPushButton>(load, "NextPage");
    QVERIFY(next->isVisible());
    QVERIFY(TabTo(next));
    QTest::keyClick(next, Qt::Key_Return);  // Enter presses the focused button
    QVERIFY(app_->Find(PageId::Multilayer) != nullptr);
  }

 private slots:
  void init() {
    home_ = QDir::currentPath();
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    QFile file(folder_->filePath("xor.net"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kXor);
    file.close();
    // The load-file and save pages start in the current folder.
    QVERIFY(QDir::setCurrent(folder_->path()));
    state_ = std::make_unique<NetworkState>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    RegisterAllPages(*app_);
  }

  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QDir::setCurrent(home_);
  }

  void theRoadByKeysAlone() {
    LoadXorByKeys();
    if (QTest::currentTestFailed()) return;

    // Setup: three hidden units with the Up key, then Start Training with Space.
    QWidget* setup = app_->Find(PageId::Multilayer);
    QVERIFY(setup != nullptr);
    QVERIFY(ActivatePage(setup));
    auto* hidden = Child<QLineEdit>(setup, "HiddenUnitsBox");
    QVERIFY(TabTo(hidden));
    const int before = hidden->text().toInt();
    QTest::keyClick(hidden, Qt::Key_Up);
    QCOMPARE(hidden->text().toInt(), before + 1);
    QTest::keyClick(hidden, Qt::Key_Down);
    QTest::keyClick(hidden, Qt::Key_Up);
    QCOMPARE(hidden->text().toInt(), before + 1);
    auto* start = Child<QPushButton>(setup, "StartTraining");
    QVERIFY(TabTo(start));
    QTest::keyClick(start, Qt::Key_Space);
    auto* recall = Child<QPushButton>(setup, "TestRecall");
    QTRY_VERIFY_WITH_TIMEOUT(recall->isVisible(), 60000);
    QCOMPARE(state_->NumHidden, before + 1);
    QVERIFY(state_->EpochsDone > 0);

    // Test Recall with Enter; on the menu, the save item with the arrows and Enter.
    QVERIFY(TabTo(recall));
    QTest::keyClick(recall, Qt::Key_Enter);
    QWidget* menu = app_->Find(PageId::TestMultilayer);
    QVERIFY(menu != nullptr);
    QVERIFY(ActivatePage(menu));
    auto* tests = Child<QListWidget>(menu, "TestList");
    QVERIFY(TabTo(tests));
    QTest::keyClick(tests, Qt::Key_Home);
    for (int i = 0; i < tests->count() && tests->currentItem()->text() != "Save Summary As A Text File"; ++i)
      QTest::keyClick(tests, Qt::Key_Down);
    QCOMPARE(tests->currentItem()->text(), QString("Save Summary As A Text File"));
    QTest::keyClick(tests, Qt::Key_Return);

    // Save: a new file name through its button (the input box answers "road.txt"), then Save.
    QWidget* save = app_->Find(PageId::SaveResults);
    QVERIFY(save != nullptr);
    QVERIFY(ActivatePage(save));
    dialogs_->InputAnswers.push_back(QString("road.txt"));
    auto* name = Child<QPushButton>(save, "FileButton");
    QVERIFY(TabTo(name));
    QTest::keyClick(name, Qt::Key_Space);
    auto* saveFile = Child<QPushButton>(save, "SaveFile");
    QVERIFY(TabTo(saveFile, true));
    QTest::keyClick(saveFile, Qt::Key_Return);
    QFile report(folder_->filePath("road.txt"));
    QVERIFY2(report.open(QIODevice::ReadOnly), qPrintable(report.fileName()));
    QVERIFY(report.size() > 0);
  }

  void theExplorePageByKeys() {
    LoadXorByKeys();
    if (QTest::currentTestFailed()) return;
    QWidget* setup = app_->Find(PageId::Multilayer);
    QVERIFY(setup != nullptr && ActivatePage(setup));
    auto* explore = Child<QPushButton>(setup, "ExploreButton");
    QVERIFY(TabTo(explore));
    QTest::keyClick(explore, Qt::Key_Return);
    QWidget* page = app_->Find(PageId::Explore);
    QVERIFY(page != nullptr && ActivatePage(page));
    // Ctrl+Tab walks the views; Tab reaches every choice and button of the side panel.
    auto* views = page->findChild<QTabWidget*>("Views");
    QVERIFY(views != nullptr);
    QVERIFY(TabTo(views->tabBar()));
    const int first = views->currentIndex();
    QTest::keyClick(views->tabBar(), Qt::Key_Right);
    QCOMPARE(views->currentIndex(), (first + 1) % views->count());
    QTest::keyClick(Focused(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(views->currentIndex(), (first + 2) % views->count());
    const QList<QWidget*> round = TabRound(page);
    for (QPushButton* button : page->findChildren<QPushButton*>())
      if (button->isVisible() && button->isEnabled()) QVERIFY2(round.contains(button), qPrintable(button->text()));
    // Space presses the focused button, whatever the page does with Space elsewhere.
    auto* copy = page->findChild<QPushButton*>("CopyPicture");
    if (copy == nullptr)
      for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == "Copy Picture") copy = button;
    QVERIFY(copy != nullptr);
    QVERIFY(TabTo(copy));
    bool pressed = false;
    connect(copy, &QPushButton::clicked, this, [&pressed] { pressed = true; });
    QTest::keyClick(copy, Qt::Key_Space);
    QVERIFY(pressed);
  }

  void tabIntoAnOptionGroupLandsOnTheCheckedOption() {
    state_->NumOutputs = 1;
    QWidget* setup = app_->Open(PageId::Multilayer);
    QVERIFY(ActivatePage(setup));
    // The unit types: whichever is checked is the group's one Tab stop.
    QList<QRadioButton*> types;
    for (QRadioButton* r : setup->findChildren<QRadioButton*>())
      if (r->objectName().startsWith("OptionDelta")) types << r;
    QVERIFY(types.size() >= 2);
    QRadioButton* checked = nullptr;
    for (QRadioButton* r : types)
      if (r->isChecked()) checked = r;
    QVERIFY(checked != nullptr);
    const QList<QWidget*> round = TabRound(setup);
    QVERIFY(round.contains(checked));
    for (QRadioButton* r : types)
      if (r != checked) QVERIFY2(!round.contains(r), qPrintable(r->objectName()));
    // An arrow key moves the choice (as a click does) and the Tab stop with it.
    QVERIFY(TabTo(checked));
    const qsizetype at = types.indexOf(checked);
    QTest::keyClick(checked, at + 1 < types.size() ? Qt::Key_Down : Qt::Key_Up);
    QRadioButton* now = types[at + 1 < types.size() ? at + 1 : at - 1];
    QVERIFY(now->isChecked());
    QCOMPARE(Focused(), static_cast<QWidget*>(now));
    QVERIFY(TabRound(setup).contains(now));
    QVERIFY(!TabRound(setup).contains(checked));
  }

  void exploreFollowsTheEpochBoxItStandsBeside() {
    QWidget* setup = app_->Open(PageId::Multilayer);
    QVERIFY(ActivatePage(setup));
    auto* sweeps = Child<QLineEdit>(setup, "SweepsBox");
    QVERIFY(TabTo(sweeps));
    QTest::keyClick(sweeps, Qt::Key_Tab);
    QCOMPARE(Focused(), static_cast<QWidget*>(Child<QPushButton>(setup, "ExploreButton")));
  }

  void theFocusIsMarkedFromTheStart() {
    QWidget* load = app_->Open(PageId::LoadFile);
    QVERIFY(ActivatePage(load));
    QWidget* focused = Focused();
    QVERIFY(focused != nullptr && focused->window() == load);
    auto* ring = load->findChild<FocusRing*>();
    QVERIFY(ring != nullptr);
    QTRY_VERIFY(ring->isVisible());
    QCOMPARE(ring->Target(), focused);
    // The ring lies around the control, outside it, and is drawn in its colour at least
    // FocusRing::kWidth pixels wide on every side.
    const QRect around(focused->mapTo(load, QPoint(0, 0)), focused->size());
    QVERIFY(QRect(ring->mapTo(load, QPoint(0, 0)), ring->size()).contains(around.adjusted(-2, -2, 2, 2)));
    const QImage shot = load->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    auto colourAt = [&](QPoint p) { return shot.pixelColor(QPointF(p * ratio).toPoint()); };
    const QPoint mid = around.center();
    for (int k = 1; k <= FocusRing::kWidth; ++k) {
      const int out = FocusRing::kGap + k;
      for (const QPoint p : {QPoint(around.left() - out, mid.y()), QPoint(around.right() + out, mid.y()),
                             QPoint(mid.x(), around.top() - out), QPoint(mid.x(), around.bottom() + out)})
        QCOMPARE(colourAt(p), FocusRing::kColour);
    }
    // Moving on moves the mark.
    QWidget* from = focused;
    QTest::keyClick(from, Qt::Key_Tab);
    QVERIFY(Focused() != from);
    QCOMPARE(ring->Target(), Focused());
  }
};

QTEST_MAIN(TestKeyboardRoad)
#include "tst_keyboard_road.moc"
