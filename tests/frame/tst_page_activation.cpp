// When a page runs its activation refresh: the first time it becomes active, and whenever the
// user comes to it from another window of the program, but not when its own box closes (real
// boxes, closed from a timer), nor when the window manager hands the activation back to it.

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "frame/dialogs.h"
#include "frame/page.h"

using quorvel::DialogAnswer;
using quorvel::MessageButtons;
using quorvel::MessageIcon;
using quorvel::Page;
using quorvel::PageFrame;

namespace {

class CountingPage : public Page {
 public:
  explicit CountingPage(const char* name) : Page(name, name, PageFrame::Design{4620, 3405}) {}
  int Refreshes = 0;

 protected:
  void OnActivate() override { ++Refreshes; }
};

// Answers the next modal box from a timer, as a user would: OK on a message box, Cancel on an
// input box.
void AnswerNextBox() {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
      input->reject();
    }
    timer->deleteLater();
  });
  timer->start();
}

// What the window manager does when focus comes back to a window: the window system reports
// it as active again, after a moment in which no window of the program was.
void WindowManagerActivates(QWidget* window) {
  QApplication::setActiveWindow(nullptr);
  QApplication::setActiveWindow(window);
}

bool ShowActive(QWidget* w) {
  w->show();
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

}  // namespace

class TestPageActivation : public QObject {
  Q_OBJECT
 private slots:
  void firstActivationRefreshes() {
    CountingPage page("Page");
    QCOMPARE(page.Refreshes, 0);
    QVERIFY(ShowActive(&page));
    QCOMPARE(page.Refreshes, 1);
  }

  // The page's own boxes, real ones: when they close and the page is active again, also after
  // the window manager's own activation, nothing is refreshed.
  void ownBoxRefreshesNothing_data() {
    QTest::addColumn<bool>("inputBox");
    QTest::newRow("message box") << false;
    QTest::newRow("input box") << true;
  }
  void ownBoxRefreshesNothing() {
    QFETCH(bool, inputBox);
    CountingPage page("Page");
    QVERIFY(ShowActive(&page));
    QCOMPARE(page.Refreshes, 1);
    quorvel::QtDialogs dialogs;
    AnswerNextBox();
    if (inputBox)
      dialogs.Input(&page, "Enter name of file to save:", "Name File", QString());
    else
      dialogs.Message(&page, "Refused", QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    QCOMPARE(page.Refreshes, 1);
    WindowManagerActivates(&page);
    QCOMPARE(QApplication::activeWindow(), &page);
    QCOMPARE(page.Refreshes, 1);
  }

  // Coming from another page, or any other window of the program, refreshes; so does coming
  // back from a box another page opened.
  void anotherWindowRefreshes_data() {
    QTest::addColumn<bool>("otherIsPage");
    QTest::newRow("another page") << true;
    QTest::newRow("another window") << false;
  }
  void anotherWindowRefreshes() {
    QFETCH(bool, otherIsPage);
    CountingPage page("Page");
    QVERIFY(ShowActive(&page));
    std::unique_ptr<QWidget> other;
    if (otherIsPage)
      other = std::make_unique<CountingPage>("Other");
    else
      other = std::make_unique<QWidget>(nullptr, Qt::Window);
    QVERIFY(ShowActive(other.get()));
    QVERIFY(ShowActive(&page));
    QCOMPARE(page.Refreshes, 2);
    // The other window's box closes, and the user goes on to the page.
    QVERIFY(ShowActive(other.get()));
    quorvel::QtDialogs dialogs;
    AnswerNextBox();
    dialogs.Message(other.get(), "Refused", QString(), MessageIcon::Exclamation, MessageButtons::Ok,
                    DialogAnswer::Ok);
    QVERIFY(ShowActive(&page));
    QCOMPARE(page.Refreshes, 3);
  }
};

QTEST_MAIN(TestPageActivation)
#include "tst_page_activation.moc"
