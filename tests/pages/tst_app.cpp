// The page host: opening creates a page once and brings it to the front, closing unloads it
// (also from its own handler), and the next opening starts from the design state.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "engine/network_state.h"
#include "frame/dialogs.h"
#include "pages/app.h"

using namespace quorvel;

namespace {

// A page with a text box (its contents show whether it was created anew) and a button whose
// handler closes the page itself.
class StubPage : public QWidget {
 public:
  StubPage(App& app, PageId id, bool deleteOnClose) : QWidget(nullptr, Qt::Window) {
    if (deleteOnClose) setAttribute(Qt::WA_DeleteOnClose);
    resize(200, 100);
    box = new QLineEdit("design", this);
    closeButton = new QPushButton("Close", this);
    closeButton->move(0, 40);
    connect(closeButton, &QPushButton::clicked, this, [&app, id] { app.Close(id); });
  }
  QLineEdit* box;
  QPushButton* closeButton;
};

}  // namespace

class TestApp : public QObject {
  Q_OBJECT
 private:
  NetworkState state_;
  ScriptedDialogs dialogs_;
  int created_[kPageCount] = {};

  void RegisterStub(App& app, PageId id, bool deleteOnClose = true) {
    app.Register(id, [this, id, deleteOnClose](App& a) -> QWidget* {
      ++created_[static_cast<int>(id)];
      return new StubPage(a, id, deleteOnClose);
    });
  }
  int Created(PageId id) const { return created_[static_cast<int>(id)]; }

 private slots:
  void init() { std::fill(std::begin(created_), std::end(created_), 0); }

  void unregisteredPageIsNotOpened() {
    App app(state_, dialogs_);
    QVERIFY(app.Open(PageId::JitterPlot) == nullptr);
    QVERIFY(!app.IsOpen(PageId::JitterPlot));
  }

  // An open page is shown again with its contents kept, not created twice.
  void openKeepsContents() {
    App app(state_, dialogs_);
    RegisterStub(app, PageId::ProbeNetwork);
    auto* page = static_cast<StubPage*>(app.Open(PageId::ProbeNetwork));
    QVERIFY(page != nullptr);
    QVERIFY(page->isVisible());
    page->box->setText("typed");
    page->hide();
    QCOMPARE(app.Open(PageId::ProbeNetwork), page);
    QVERIFY(page->isVisible());
    QCOMPARE(page->box->text(), QString("typed"));
    QCOMPARE(Created(PageId::ProbeNetwork), 1);
    QCOMPARE(app.FindAs<QWidget>(PageId::ProbeNetwork), page);
    app.Close(PageId::ProbeNetwork);
  }

  // Opening a page that is already open makes it the active window again.
  void openBringsToFront() {
    App app(state_, dialogs_);
    RegisterStub(app, PageId::Multilayer);
    RegisterStub(app, PageId::TestMultilayer);
    QWidget* first = app.Open(PageId::Multilayer);
    QVERIFY(QTest::qWaitForWindowActive(first));
    QWidget* second = app.Open(PageId::TestMultilayer);
    QVERIFY(QTest::qWaitForWindowActive(second));
    QCOMPARE(app.Open(PageId::Multilayer), first);
    QTRY_COMPARE(QApplication::activeWindow(), first);
    app.Close(PageId::Multilayer);
    app.Close(PageId::TestMultilayer);
  }

  // Closing unloads: Find forgets the page at once, the widget goes when control returns to
  // the event loop, and the next opening creates it anew from its design state.
  void closeUnloads_data() {
    QTest::addColumn<bool>("deleteOnClose");
    QTest::addColumn<bool>("fromOwnHandler");
    QTest::newRow("page deletes itself on close") << true << false;
    QTest::newRow("plain window") << false << false;
    QTest::newRow("closed from its own button") << true << true;
    QTest::newRow("plain window, own button") << false << true;
  }
  void closeUnloads() {
    QFETCH(bool, deleteOnClose);
    QFETCH(bool, fromOwnHandler);
    App app(state_, dialogs_);
    RegisterStub(app, PageId::SaveResults, deleteOnClose);
    auto* page = static_cast<StubPage*>(app.Open(PageId::SaveResults));
    QVERIFY(QTest::qWaitForWindowExposed(page));
    page->box->setText("typed");
    QPointer<QWidget> watch = page;
    if (fromOwnHandler) {
      QTest::mouseClick(page->closeButton, Qt::LeftButton);
    } else {
      app.Close(PageId::SaveResults);
    }
    QVERIFY(!app.IsOpen(PageId::SaveResults));
    QVERIFY(!watch.isNull());  // still there inside the handler's event
    QVERIFY(!watch->isVisible());
    QTRY_VERIFY(watch.isNull());
    auto* again = static_cast<StubPage*>(app.Open(PageId::SaveResults));
    QCOMPARE(again->box->text(), QString("design"));
    QCOMPARE(Created(PageId::SaveResults), 2);
    app.Close(PageId::SaveResults);
    app.Close(PageId::SaveResults);  // closing an unloaded page does nothing
  }

  // A page the user closes with its window's close box is unloaded too.
  void userCloseUnloads() {
    App app(state_, dialogs_);
    RegisterStub(app, PageId::PlotSSEdata);
    QWidget* page = app.Open(PageId::PlotSSEdata);
    QPointer<QWidget> watch = page;
    page->close();
    QTRY_VERIFY(watch.isNull());
    QVERIFY(!app.IsOpen(PageId::PlotSSEdata));
    QVERIFY(app.Open(PageId::PlotSSEdata) != nullptr);
    QCOMPARE(Created(PageId::PlotSSEdata), 2);
    app.Close(PageId::PlotSSEdata);
  }

  // Exit ends the program through its handler and asks no page to close.
  void exitClosesNothing() {
    App app(state_, dialogs_);
    RegisterStub(app, PageId::LoadFile);
    int exits = 0;
    app.ExitHandler = [&exits] { ++exits; };
    QWidget* page = app.Open(PageId::LoadFile);
    app.Exit();
    QCOMPARE(exits, 1);
    QVERIFY(page->isVisible());
    QCOMPARE(app.Find(PageId::LoadFile), page);
    app.Close(PageId::LoadFile);
  }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
