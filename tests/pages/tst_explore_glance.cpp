// Read at a glance: the SSE axis ends at a round number close above the largest value, the
// epoch axis can be logarithmic and a drag zooms into epochs, the decision surface has round
// ticks and markers whose shape tells the target, a zero weight is grey, and the repeated-runs
// histogram runs from 0 to the epoch limit and says which runs did not reach all hits in it.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest>
#include <algorithm>

#include "explore/explore.h"
#include "explore/explore_runs.h"
#include "explore/explore_views.h"
#include "explore/full_screen.h"
#include "explore/pace.h"
#include "pages/multilayer.h"
#include "explore_fixture.h"
#include "page_test_support.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

const char* const kXor = "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0";

bool Bluish(QRgb c) { return qBlue(c) > qRed(c) + 8; }
bool Orangish(QRgb c) { return qRed(c) > qBlue(c) + 8; }

}  // namespace

class ExploreGlanceTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void sseAxisTop_data();
  void sseAxisTop();
  void surfaceTicks_data();
  void surfaceTicks();
  void zeroWeightIsNeutral();
  void curveLogEpochsAndZoom();
  void epochLabelsUnderTheirTicks_data();
  void epochLabelsUnderTheirTicks();
  void markersTellTheTarget();
  void histogramToTheEpochLimit();
  void fullScreenFollowsTheView();
};

void ExploreGlanceTest::sseAxisTop_data() {
  QTest::addColumn<double>("largest");
  QTest::addColumn<double>("top");
  QTest::newRow("a maximum of 1 ends at 1, not 1.5") << 1.0 << 1.0;
  QTest::newRow("just above 1") << 1.03 << 1.2;
  QTest::newRow("0.37") << 0.37 << 0.4;
  QTest::newRow("1234") << 1234.0 << 1400.0;
  QTest::newRow("tiny") << 3.2e-5 << 3.5e-5;
}

void ExploreGlanceTest::sseAxisTop() {
  QFETCH(double, largest);
  QFETCH(double, top);
  double step = 0;
  const double got = ErrorCurve::RoundAxisTop(largest, &step);
  QVERIFY2(std::abs(got - top) <= top * 1e-9, qPrintable(QString::number(got, 'g', 17)));
  QVERIFY(got >= largest);
  QVERIFY(std::lround(got / step) <= 10);
}

void ExploreGlanceTest::surfaceTicks_data() {
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<QString>("ticks");
  QTest::newRow("the range that showed only -1.06788 and 1.06788") << -1.06788 << 1.06788 << "-1 -0.5 0 0.5 1";
  QTest::newRow("0..1 with margins") << -0.1 << 1.1 << "0 0.2 0.4 0.6 0.8 1";
  QTest::newRow("large inputs") << 12.0 << 480.0 << "100 200 300 400";
}

void ExploreGlanceTest::surfaceTicks() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(QString, ticks);
  QStringList got;
  for (double t : DecisionSurface::Ticks(low, high)) got << QString::number(t, 'g', 10);
  QCOMPARE(got.join(' '), ticks);
}

void ExploreGlanceTest::zeroWeightIsNeutral() {
  QCOMPARE(WeightColour(0.0), kExploreNoActivity);
  QCOMPARE(WeightColour(-0.0), kExploreNoActivity);
  QCOMPARE(WeightColour(1e-300), kExploreHigh);
  QCOMPARE(WeightColour(-1e-300), kExploreLow);
}

// A logarithmic epoch axis gives each decade the same width; a drag across the curve shows only
// the epochs dragged over, and a double-click shows them all again.
void ExploreGlanceTest::curveLogEpochsAndZoom() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Type(Child<QLineEdit>(setup, "SweepsBox"), "1000");
  Type(Child<QLineEdit>(setup, "MinErrorBox"), "0");
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, 1000);
  page->ShowView(Explore::ViewId::Curve);
  ErrorCurve* curve = page->Curve();
  Child<QCheckBox>(page, "LogEpochs")->click();
  QVERIFY(curve->LogarithmicEpochs());
  curve->grab();
  const QRectF area = ErrorCurve::PlotArea(curve->size());
  // Epochs 1, 10, 100, 1000 at 0, 1/3, 2/3 and all of the width.
  for (int k = 0; k <= 3; ++k)
    QVERIFY2(std::abs(curve->EpochAtX(area.left() + k * area.width() / 3) - std::pow(10.0, k)) < 1e-6 * std::pow(10.0, k),
             qPrintable(QString::number(curve->EpochAtX(area.left() + k * area.width() / 3))));
  Child<QCheckBox>(page, "LogEpochs")->click();
  curve->grab();
  const int y = static_cast<int>(area.center().y());
  const QPoint from(static_cast<int>(area.left() + area.width() / 4), y);
  const QPoint to(static_cast<int>(area.left() + area.width() * 3 / 4), y);
  QTest::mousePress(curve, Qt::LeftButton, {}, from);
  QTest::mouseMove(curve, to);
  QTest::mouseRelease(curve, Qt::LeftButton, {}, to);
  QVERIFY(curve->Zoomed().has_value());
  QVERIFY2(std::abs(curve->Zoomed()->first - 250) < 3 && std::abs(curve->Zoomed()->second - 750) < 3,
           qPrintable(QString("%1..%2").arg(curve->Zoomed()->first).arg(curve->Zoomed()->second)));
  curve->grab();
  QVERIFY(std::abs(curve->EpochAtX(area.left()) - curve->Zoomed()->first) < 1e-9);
  QTest::mouseDClick(curve, Qt::LeftButton, {}, from);
  QVERIFY(!curve->Zoomed().has_value());
  // A click is no drag: nothing is zoomed.
  QTest::mouseClick(curve, Qt::LeftButton, {}, from);
  QVERIFY(!curve->Zoomed().has_value());
}

void ExploreGlanceTest::epochLabelsUnderTheirTicks_data() {
  QTest::addColumn<int>("epochs");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("tickStep");
  // A run that ends a little past its last round tick: that tick lies just inside the plot's
  // right end, where a label pushed to the picture's edge would stand under the run's end.
  QTest::newRow("412 epochs, the view's size") << 412 << 570 << 100;
  QTest::newRow("412 epochs, wider") << 412 << 900 << 100;
  QTest::newRow("1030 epochs") << 1030 << 570 << 500;
  QTest::newRow("400 epochs, a tick at the end") << 400 << 570 << 100;
}

// Every epoch label stands centred under its tick (and inside the picture), the last one too.
void ExploreGlanceTest::epochLabelsUnderTheirTicks() {
  QFETCH(int, epochs);
  QFETCH(int, width);
  QFETCH(int, tickStep);
  NetworkState s;
  const int step = 100;
  for (int e = 0; e <= epochs; e += step) s.SSEHistory[++s.SSEHistoryCount] = SSEEntry{double(e), 2.0 / (1 + e)};
  if (epochs % step != 0) s.SSEHistory[++s.SSEHistoryCount] = SSEEntry{double(epochs), 2.0 / (1 + epochs)};
  s.EpochsDone = epochs;
  s.TotalSSE = 2.0 / (1 + epochs);
  ErrorCurve curve;
  curve.Refresh(s);
  const QSize size(width, 500);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    curve.Render(painter, size);
  }
  const QRectF area = ErrorCurve::PlotArea(size);
  // The labels' ink in the rows under the axis, as runs of inked columns.
  std::vector<std::pair<int, int>> labels;
  for (int x = 0; x < size.width(); ++x) {
    bool ink = false;
    for (int y = static_cast<int>(area.bottom()) + 3; y < static_cast<int>(area.bottom()) + 20 && !ink; ++y)
      ink = qGray(image.pixel(x, y)) < 128;
    if (!ink) continue;
    if (!labels.empty() && x - labels.back().second <= 3) labels.back().second = x;
    else labels.push_back({x, x});
  }
  // The SSE axis's lowest label ends left of the plot; the epoch labels start at its left edge.
  labels.erase(std::remove_if(labels.begin(), labels.end(),
                              [&](const std::pair<int, int>& l) { return l.second < area.left() - 1; }),
               labels.end());
  const int ticks = epochs / tickStep + 1;
  QString runs;
  for (auto& l : labels) runs += QString(" %1-%2").arg(l.first).arg(l.second);
  QVERIFY2(int(labels.size()) == ticks, qPrintable(runs));
  for (int k = 0; k < ticks; ++k) {
    const double tick = area.left() + double(k * tickStep) / epochs * area.width();
    const double centre = (labels[k].first + labels[k].second) / 2.0;
    QVERIFY2(std::abs(centre - tick) <= 3.0, qPrintable(QString("label of epoch %1 centred at %2, its tick at %3")
                                                            .arg(k * tickStep)
                                                            .arg(centre)
                                                            .arg(tick)));
  }
}

// Just inside a marker's corner: a square (target 1) is filled there with the target's colour,
// a circle (target 0) is not, whatever the surface's colour around it.
void ExploreGlanceTest::markersTellTheTarget() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  DecisionSurface* surface = page->Surface();
  const QImage shot = surface->grab().toImage();
  const double targets[4] = {0, 1, 1, 0};
  const QPointF at[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int p = 0; p < 4; ++p) {
    const QPointF centre = surface->PixelFor(surface->size(), at[p].x(), at[p].y());
    // The pixels whose centres lie nearest.
    auto pixel = [&shot](QPointF q) { return shot.pixel(static_cast<int>(std::floor(q.x())), static_cast<int>(std::floor(q.y()))); };
    const QRgb middle = pixel(centre);
    const QRgb corner = pixel(centre + QPointF(4.0, 4.0));
    if (targets[p] == 1) {
      QVERIFY2(Orangish(middle) && Orangish(corner), qPrintable(QString("pattern %1").arg(p + 1)));
    } else {
      QVERIFY2(Bluish(middle), qPrintable(QString("pattern %1").arg(p + 1)));
      QVERIFY2(!Bluish(corner), qPrintable(QString("pattern %1: a filled corner").arg(p + 1)));
    }
  }
}

void ExploreGlanceTest::histogramToTheEpochLimit() {
  RepeatedRunsView view;
  view.SetEpochLimit(1000);
  std::vector<RepeatedRunOutcome> outcomes;
  for (int k = 0; k < 5; ++k) outcomes.push_back({static_cast<std::uint64_t>(k), true, true, 100 + 10 * k, 0.01});
  outcomes.push_back({9, true, false, 1000, 0.9});
  view.SetOutcomes(outcomes);
  std::vector<double> edges;
  const std::vector<int> bins = view.Histogram(&edges);
  QCOMPARE(edges.back(), 1000.0);
  QCOMPARE(bins.at(1), 5);  // 100..140 in the second twelfth of 0..1000
  const QStringList lines = view.SummaryLines();
  QVERIFY2(lines.join('\n').contains("1 runs did not reach all hits within " + QLocale().toString(1000) + " epochs"), qPrintable(lines.join('\n')));
  QVERIFY(!lines.join('\n').contains("stuck"));
}

// F11 shows the view on show full screen and closes it again.
void ExploreGlanceTest::fullScreenFollowsTheView() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  page->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(page));
  QTest::keyClick(page, Qt::Key_F11);
  QVERIFY(page->FullScreen()->isVisible());
  QCOMPARE(page->FullScreen()->Shown(), static_cast<const ExploreView*>(page->Surface()));
  // On the projector, Space still pauses and resumes the run.
  QVERIFY(!page->Pace()->Paused());
  QTest::keyClick(page->FullScreen(), Qt::Key_Space);
  QVERIFY(page->Pace()->Paused());
  QTest::keyClick(page->FullScreen(), Qt::Key_Space);
  QVERIFY(!page->Pace()->Paused());
  QVERIFY(page->FullScreen()->isVisible());
  QTest::keyClick(page->FullScreen(), Qt::Key_F11);
  QVERIFY(!page->FullScreen()->isVisible());
}

QTEST_MAIN(ExploreGlanceTest)
#include "tst_explore_glance.moc"
