// Scrolling on every page of the trainer: the user shrinks a page, scrolls it to its far end
// and makes the window large again; every control is back in its place and reachable. Arrows
// move the page ten screen pixels and the track a page, on every page alike.

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <map>

#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/keyboard.h"
#include "frame/page.h"
#include "frame/twips.h"
#include "pages/app.h"

using namespace quorvel;

Q_DECLARE_METATYPE(PageId)

namespace {

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// The controls the frame moves: the page's direct children but its bars, corner and windows.
std::map<QWidget*, QPoint> ControlPlaces(Page* page) {
  std::map<QWidget*, QPoint> places;
  for (QObject* child : page->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w->isWindow() || w == page->Frame().Corner() || qobject_cast<QScrollBar*>(w)) continue;
    if (qobject_cast<FocusRing*>(w)) continue;  // the focus mark, which follows the focused control
    places[w] = w->pos();
  }
  return places;
}

}  // namespace

class TestPageScrolling : public QObject {
  Q_OBJECT
 private:
  NetworkState state_;
  ScriptedDialogs dialogs_;
  App* app_ = nullptr;

 private slots:
  // A trained exclusive-or network, so that every analysis page has something to show.
  void initTestCase() {
    app_ = new App(state_, dialogs_);
    RegisterAllPages(*app_);
    app_->ExitHandler = [] {};
    QVERIFY(ReadPatternText(state_, kXor, "xor.net"));
    state_.PatternFileName = "xor.net";
    state_.FreshStart = true;
    state_.Random.SetSeedSource([] { return std::uint64_t{7}; });
    QWidget* setup = app_->Open(PageId::Multilayer);
    QVERIFY(setup != nullptr);
    QTest::mouseClick(setup->findChild<QPushButton*>("StartTraining"), Qt::LeftButton);
    QTRY_VERIFY(setup->findChild<QPushButton*>("TestRecall")->isVisible());
  }
  void cleanupTestCase() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app_;
  }

  void pages_data() {
    QTest::addColumn<PageId>("id");
    QTest::newRow("LoadFile") << PageId::LoadFile;
    QTest::newRow("Multilayer") << PageId::Multilayer;
    QTest::newRow("WeightStart") << PageId::WeightStart;
    QTest::newRow("BiasStart") << PageId::BiasStart;
    QTest::newRow("Generalize") << PageId::Generalize;
    QTest::newRow("TestMultilayer") << PageId::TestMultilayer;
    QTest::newRow("SaveResults") << PageId::SaveResults;
    QTest::newRow("ProbeNetwork") << PageId::ProbeNetwork;
    QTest::newRow("PlotSSEdata") << PageId::PlotSSEdata;
    QTest::newRow("JitterPlot") << PageId::JitterPlot;
  }

  // Shrink, scroll to the far end, enlarge: the bars go, their values are 0 and every control
  // stands where the page put it. Shrunk again, the bars start from the design places.
  void enlargingBringsControlsBack_data() { pages_data(); }
  void enlargingBringsControlsBack() {
    QFETCH(PageId, id);
    auto* page = qobject_cast<Page*>(app_->Open(id));
    QVERIFY(page != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    const PageFrame::Design& design = page->Frame().DesignSize();
    const QSize client(Px(design.WidthTwips - kBorderWidthTwips), Px(design.HeightTwips - kBorderHeightTwips));
    page->resize(client);
    QTRY_COMPARE(page->size(), client);
    const auto places = ControlPlaces(page);
    QVERIFY(!places.empty());

    page->resize(client / 2);
    QTRY_COMPARE(page->size(), client / 2);
    QScrollBar* hor = page->Frame().HorFormScroll();
    QScrollBar* ver = page->Frame().VerFormScroll();
    QVERIFY(hor->isVisible() && ver->isVisible());
    hor->setValue(hor->maximum());
    ver->setValue(ver->maximum());
    const QPoint shift(Px(hor->maximum()), Px(ver->maximum()));
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at - shift);

    page->resize(client + QSize(40, 40));
    QTRY_COMPARE(page->size(), client + QSize(40, 40));
    QVERIFY(!hor->isVisible() && !ver->isVisible());
    QCOMPARE(hor->value(), 0);
    QCOMPARE(ver->value(), 0);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at);

    page->resize(client / 2);
    QTRY_COMPARE(page->size(), client / 2);
    QCOMPARE(hor->value(), 0);
    QCOMPARE(ver->value(), 0);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at);
    page->resize(client);
  }

  // An arrow moves the controls ten screen pixels, a click on the track one page (what the bar
  // shows), on every page.
  void arrowAndTrack_data() { pages_data(); }
  void arrowAndTrack() {
    QFETCH(PageId, id);
    auto* page = qobject_cast<Page*>(app_->Open(id));
    QVERIFY(page != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    const PageFrame::Design& design = page->Frame().DesignSize();
    const QSize client(Px(design.WidthTwips - kBorderWidthTwips), Px(design.HeightTwips - kBorderHeightTwips));
    page->resize(client);
    QTRY_COMPARE(page->size(), client);
    const auto places = ControlPlaces(page);
    page->resize(client / 3);
    QTRY_COMPARE(page->size(), client / 3);

    QScrollBar* ver = page->Frame().VerFormScroll();
    QCOMPARE(ver->value(), 0);
    QCOMPARE(ver->singleStep(), 150);
    QCOMPARE(ver->pageStep(), Twips(ver->height()));
    QTest::mouseClick(ver, Qt::LeftButton, {}, QPoint(ver->width() / 2, ver->height() - 4));
    QCOMPARE(ver->value(), 150);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at - QPoint(0, 10));
    QTest::mouseClick(ver, Qt::LeftButton, {}, QPoint(ver->width() / 2, ver->height() - 30));
    const int paged = std::min(ver->maximum(), 150 + Twips(ver->height()));
    QCOMPARE(ver->value(), paged);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at - QPoint(0, Px(paged)));

    QScrollBar* hor = page->Frame().HorFormScroll();
    QCOMPARE(hor->singleStep(), 150);
    QCOMPARE(hor->pageStep(), Twips(hor->width()));
    QTest::mouseClick(hor, Qt::LeftButton, {}, QPoint(hor->width() - 4, hor->height() / 2));
    QCOMPARE(hor->value(), 150);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at - QPoint(10, Px(paged)));
    page->resize(client);
    QTRY_COMPARE(page->size(), client);
    for (const auto& [w, at] : places) QCOMPARE(w->pos(), at);
  }
};

QTEST_MAIN(TestPageScrolling)
#include "tst_page_scrolling.moc"
