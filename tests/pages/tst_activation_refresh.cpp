// The setup page's and the menu's activation refresh on a desktop: a refused Continue Training
// shows a real message box; closing it, and the window manager activating the page again, must
// leave the status panel with the last run's figures and colours. The same holds for the menu's
// own box: closing it records nothing again.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "pages/multilayer.h"
#include "pages/test_multilayer.h"

using namespace quorvel;

namespace {

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// Closes the next message box from a timer with its OK button and keeps its text.
class BoxCloser {
 public:
  BoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      Text = box->text();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    timer_.start();
  }
  QString Text;

 private:
  QTimer timer_;
};

// The window manager gives the focus back to a window: no window of the program is active for
// a moment, then this one is.
void WindowManagerActivates(QWidget* window) {
  QApplication::setActiveWindow(nullptr);
  QApplication::setActiveWindow(window);
}

struct Panel {
  QStringList Texts;
  QList<QColor> Colours;
  bool operator==(const Panel&) const = default;
};

Panel Read(QWidget* page) {
  Panel p;
  for (int i = 1; i <= 5; ++i) {
    auto* box = page->findChild<QLabel*>(QString("Picture1_%1").arg(i));
    p.Texts << box->text();
    p.Colours << box->palette().color(QPalette::Window);
  }
  return p;
}

void Type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
}

}  // namespace

class TestActivationRefresh : public QObject {
  Q_OBJECT
 private:
  NetworkState state_;
  QtDialogs dialogs_;
  std::unique_ptr<App> app_;

 private slots:
  void init() {
    state_ = NetworkState();
    QVERIFY(ReadPatternText(state_, kXor, "xor.net"));
    state_.PatternFileName = "xor.net";
    state_.FreshStart = true;
    state_.Random.SetSeedSource([] { return std::uint64_t{20240611}; });
    app_ = std::make_unique<App>(state_, dialogs_);
    RegisterAllPages(*app_);
    app_->ExitHandler = [] {};
  }
  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  void refusedContinueKeepsThePanel() {
    QWidget* page = app_->Open(PageId::Multilayer);
    QVERIFY(QTest::qWaitForWindowActive(page));
    // Two printouts, so the change in SSE is shown in its colour.
    Type(page->findChild<QLineEdit*>("SweepsBox"), "200");
    QTest::mouseClick(page->findChild<QPushButton*>("StartTraining"), Qt::LeftButton);
    QTRY_VERIFY(page->findChild<QPushButton*>("Continue")->isVisible());
    const Panel after = Read(page);
    QVERIFY(after.Texts[2].startsWith("Change in SSE: "));
    QVERIFY(after.Colours[2] != page->palette().color(QPalette::Button));

    // Continue with a learning rate the run refuses: a real box says so and is closed.
    Type(page->findChild<QLineEdit*>("LRateBox"), "-1");
    BoxCloser closer;
    QTest::mouseClick(page->findChild<QPushButton*>("Continue"), Qt::LeftButton);
    QVERIFY(!closer.Text.isEmpty());
    QCOMPARE(state_.FreshStart, false);
    QCOMPARE(Read(page), after);
    WindowManagerActivates(page);
    QCOMPARE(QApplication::activeWindow(), page);
    QCOMPARE(Read(page), after);

    // Coming from another page of the program still refreshes: with FreshStart cleared the
    // panel shows the last figures, without the change in SSE.
    QWidget* menu = app_->Open(PageId::TestMultilayer);
    QVERIFY(QTest::qWaitForWindowActive(menu));
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    QCOMPARE(Read(page).Texts[2], QString());
  }

  // The menu's own box: closing it records nothing again.
  void menuBoxRecordsNothing() {
    QWidget* page = app_->Open(PageId::Multilayer);
    QVERIFY(QTest::qWaitForWindowActive(page));
    QTest::mouseClick(page->findChild<QPushButton*>("StartTraining"), Qt::LeftButton);
    QTRY_VERIFY(page->findChild<QPushButton*>("TestRecall")->isVisible());
    auto* menu = qobject_cast<TestMultilayer*>(app_->Open(PageId::TestMultilayer));
    QVERIFY(QTest::qWaitForWindowActive(menu));
    const double recorded = state_.TotalSSE;
    // A figure changed behind the menu's back shows whether the menu recorded again.
    state_.TotalSSE = -1.0;
    menu->TestList()->clearSelection();
    BoxCloser closer;
    QTest::keyClick(menu->TestList(), Qt::Key_Return);
    QCOMPARE(closer.Text, QString("No method for continuing has been selected!"));
    WindowManagerActivates(menu);
    QCOMPARE(state_.TotalSSE, -1.0);
    // Back from the setup page, the menu records again.
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    menu->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(menu));
    QCOMPARE(state_.TotalSSE, recorded);
  }
};

QTEST_MAIN(TestActivationRefresh)
#include "tst_activation_refresh.moc"
