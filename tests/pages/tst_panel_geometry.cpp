// The setup page's status panel as the user sees it: two columns inside the panel's frame of
// lines, epochs, total SSE and change in SSE on the left from top to bottom, the progress bar,
// hits and misses on the right row by row beside them; after a run each figure is read where
// its place is on screen, not by the box's name.

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "pages/multilayer.h"

using namespace quorvel;

namespace {

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

struct Fixture {
  NetworkState state;
  ScriptedDialogs dialogs;
  App app{state, dialogs};

  Fixture() {
    if (!ReadPatternText(state, kXor, "xor.net")) qFatal("fixture pattern file refused");
    state.PatternFileName = "xor.net";
    state.FreshStart = true;
    state.Random.SetSeedSource([] { return std::uint64_t{20240611}; });
    app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
  }
  ~Fixture() {
    app.Close(PageId::Multilayer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

QRect Place(QWidget* page, const QString& name) {
  auto* w = page->findChild<QWidget*>(name);
  if (w == nullptr) qFatal("no control named %s", qPrintable(name));
  return w->geometry();
}

QRect Box(QWidget* page, int index) { return Place(page, QString("Picture1_%1").arg(index)); }

// The status box whose place on the page holds `point`.
QLabel* BoxAt(QWidget* page, QPoint point) {
  for (int i = 1; i <= 5; ++i) {
    auto* box = page->findChild<QLabel*>(QString("Picture1_%1").arg(i));
    if (box->geometry().contains(point)) return box;
  }
  return nullptr;
}

}  // namespace

class TestPanelGeometry : public QObject {
  Q_OBJECT
 private slots:
  void twoColumnsInsideTheFrame() {
    Fixture f;
    QWidget* page = f.app.Open(PageId::Multilayer);
    QVERIFY(QTest::qWaitForWindowExposed(page));

    const QRect epochs = Box(page, 1), sse = Box(page, 2), change = Box(page, 3), hits = Box(page, 4),
                misses = Box(page, 5);
    const QRect progress = Place(page, "EpochProgress");

    // Left column, top to bottom, one below the other without overlap.
    QCOMPARE(sse.left(), epochs.left());
    QCOMPARE(change.left(), epochs.left());
    QVERIFY(epochs.bottom() < sse.top());
    QVERIFY(sse.bottom() < change.top());
    // Right column, wholly right of the left one.
    QCOMPARE(hits.left(), progress.left());
    QCOMPARE(misses.left(), progress.left());
    QVERIFY(epochs.right() < progress.left());
    QVERIFY(sse.right() < hits.left());
    // Row by row beside the left column: the progress bar in the epochs row, hits beside the
    // total SSE, misses beside the change in SSE.
    QVERIFY(progress.top() >= epochs.top() && progress.bottom() <= epochs.bottom());
    QCOMPARE(hits.top(), sse.top());
    QCOMPARE(hits.height(), sse.height());
    QCOMPARE(misses.top(), change.top());
    QCOMPARE(misses.height(), change.height());

    // The frame of lines around the panel holds all six, and the dividing line runs between
    // the columns.
    const QRect top = Place(page, "Line7_0"), bottom = Place(page, "Line7_1"), left = Place(page, "Line7_2"),
                right = Place(page, "Line7_3"), divider = Place(page, "Line6");
    for (const QRect& r : {epochs, sse, change, hits, misses, progress}) {
      QVERIFY(r.top() > top.bottom());
      QVERIFY(r.bottom() < bottom.top());
      QVERIFY(r.left() > left.right());
      QVERIFY(r.right() < right.left());
    }
    QVERIFY(divider.left() > epochs.right() && divider.right() < progress.left());
    QVERIFY(divider.top() >= top.bottom() && divider.bottom() <= bottom.top());
  }

  // After a run each figure stands where the panel's layout puts it.
  void figuresInTheirPlaces() {
    Fixture f;
    QWidget* page = f.app.Open(PageId::Multilayer);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    auto* start = page->findChild<QPushButton*>("StartTraining");
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY(page->findChild<QPushButton*>("TestRecall")->isVisible());

    const QRect epochs = Box(page, 1), sse = Box(page, 2), change = Box(page, 3), hits = Box(page, 4);
    const int leftX = epochs.center().x();
    const int rightX = hits.center().x();
    struct Where {
      QPoint At;
      const char* Starts;
    };
    const Where places[] = {{{leftX, epochs.center().y()}, "Epochs: "},
                            {{leftX, sse.center().y()}, "Total SSE: "},
                            {{leftX, change.center().y()}, "Change in SSE: "},
                            {{rightX, sse.center().y()}, "  Hits: "},
                            {{rightX, change.center().y()}, "Misses: "}};
    for (const Where& w : places) {
      QLabel* box = BoxAt(page, w.At);
      QVERIFY2(box != nullptr, w.Starts);
      QVERIFY2(box->text().startsWith(QString::fromLatin1(w.Starts)), qPrintable(box->text()));
    }
  }
};

QTEST_MAIN(TestPanelGeometry)
#include "tst_panel_geometry.moc"
