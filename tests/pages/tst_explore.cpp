// The Explore page: its entry points in free space, a decision surface whose boundary lies where
// it is worked out by hand, a diagram whose widths and colours follow the weights, the views
// following a run live (and costing nothing when hidden or closed), a state left bit-identical,
// the seed setting, repeated runs whose stuck seeds repeat on the setup page, and the pictures
// and tables it hands out.

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <sstream>

#include "engine/pattern_file.h"
#include "engine/repeated_runs.h"
#include "engine/thread_start.h"
#include "frame/dialogs.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "explore/explore.h"
#include "explore/explore_export.h"
#include "explore/explore_runs.h"
#include "explore/explore_views.h"
#include "pages/multilayer.h"
#include "pages/test_multilayer.h"
#include "explore_fixture.h"
#include "tests/pages/page_test_support.h"

using namespace quorvel;

namespace {

template <class T>
T* Child(QWidget* page, const char* name) {
  T* child = page->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qWarning("no control %s", name);
  return child;
}

void Type(QLineEdit* box, const QString& text) {
  box->selectAll();
  box->del();
  QTest::keyClicks(box, text);
}

// Every field of the state that any page reads, to full precision (bits of every double).
std::string Snapshot(const NetworkState& s) {
  std::ostringstream out;
  auto bits = [&out](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    out << b << ' ';
  };
  auto matrix = [&](const Matrix& m) {
    out << m.LastRow() << 'x' << m.LastCol() << ':';
    for (int r = 0; r <= m.LastRow(); ++r)
      for (int c = 0; c <= m.LastCol(); ++c) bits(m(r, c));
    out << '\n';
  };
  auto units = [&](const std::vector<UnitRecord>& layer) {
    for (const UnitRecord& u : layer) {
      out << u.UnitType << ' ';
      for (double v : {u.NetInput, u.Threshold, u.Activity, u.Target, u.Error}) bits(v);
    }
    out << '\n';
  };
  out << s.NumOutputs << ' ' << s.NumHidden << ' ' << s.NumInputs << ' ' << s.NumPatterns << ' ' << s.NumTargetValues
      << '\n';
  for (const Matrix* m : {&s.InputPatterns, &s.TargetPatterns, &s.HiddenResponses, &s.OutputResponses,
                          &s.InputHiddenWeights, &s.HiddenOutputWeights, &s.InputOutputWeights})
    matrix(*m);
  for (auto v : s.PatternOrder) out << v << ' ';
  units(s.InputUnits);
  units(s.HiddenUnits);
  units(s.OutputUnits);
  out << s.DirectConnections << s.NetworkType << s.FreshStart << ' ' << s.EpochsDone << ' ' << s.Hits << ' '
      << s.SSEHistoryCount << ' ' << s.LastStartSeed << ' ' << s.MaxEpochs << ' ' << s.PrintInterval << '\n';
  bits(s.TotalSSE);
  bits(s.LearningRate);
  bits(s.HitCriterion);
  for (const SSEEntry& e : s.SSEHistory) {
    bits(e.Epoch);
    bits(e.SSE);
  }
  return out.str();
}

// The program's pages over one state, as the other Explore tests build them.
using Fixture = quorvel::testing::ExploreFixture;

const char* const kXor = "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0";

// Weights 10 and 10, bias -10: the activity is 0.5 on the line x + y = 1, below 0.5 under it
// and above it over it.
using quorvel::testing::HandSetLine;
using quorvel::testing::RunUntilStopped;

bool Bluish(QRgb c) { return qBlue(c) > qRed(c) + 8; }
bool Orangish(QRgb c) { return qRed(c) > qBlue(c) + 8; }

QString Describe(QRgb c) { return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

}  // namespace

class ExploreTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void entryPointsInFreeSpace_data();
  void entryPointsInFreeSpace();
  void surfaceBoundaryWhereWorkedOut();
  void surfaceHoldsOtherInputsAtPattern();
  void diagramFollowsWeights();
  void diagramOfManyInputsUsesCells();
  void viewsFollowRunLiveAndChoicesStayUsable();
  void hiddenOrClosedPageCostsNothing();
  void stateBitIdenticalAfterEveryUse();
  void seedSetting();
  void repeatedRunsStuckSeedRepeatsOnSetupPage();
  void repeatedRunsBuildTheLayersTheLoadCouldNotBuild();
  void repeatedRunsWithoutAThreadToStartSayWhy();
  void curveOfADivergedRunEndsWhereTheNumbersEnd();
  void picturesReadBack_data();
  void picturesReadBack();
  void tablesReadBack();
  void csvQuoting_data();
  void csvQuoting();
  void failedSaveKeepsOlderFile();
};

void ExploreTest::entryPointsInFreeSpace_data() {
  QTest::addColumn<int>("page");
  QTest::newRow("setup page") << static_cast<int>(PageId::Multilayer);
  QTest::newRow("post-training menu") << static_cast<int>(PageId::TestMultilayer);
}

// The button overlaps no control that the page places, sits inside the client area, scrolls
// with the page, says its shortcut, and both it and the shortcut open the page.
void ExploreTest::entryPointsInFreeSpace() {
  QFETCH(int, page);
  Fixture f;
  QVERIFY(f.Load(kXor));
  QWidget* host = f.app.Open(PageId::Multilayer);
  if (static_cast<PageId>(page) == PageId::TestMultilayer) host = f.app.Open(PageId::TestMultilayer);
  QVERIFY(QTest::qWaitForWindowActive(host));
  auto* button = Child<QPushButton>(host, "ExploreButton");
  QVERIFY(button);
  QVERIFY(button->isVisible());
  QVERIFY(host->rect().contains(button->geometry()));
  for (QWidget* other : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other == button || qobject_cast<QScrollBar*>(other) || other->objectName() == "Corner") continue;
    QVERIFY2(!button->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
  }
  QVERIFY(button->toolTip().contains("Ctrl+Shift+E"));
  QCOMPARE(button->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

  // The shortcut works with the focus in a text box (or the menu's list).
  QWidget* typedIn = host->findChild<QLineEdit*>();
  if (typedIn == nullptr) typedIn = host->findChild<QListWidget*>();
  typedIn->setFocus();
  QTest::keyClick(typedIn, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  QTRY_VERIFY(f.app.IsOpen(PageId::Explore));  // a button's shortcut clicks it after a short flash
  f.app.Close(PageId::Explore);
  QApplication::processEvents();
  // Scrolling a small window moves the button with the page's other controls.
  host->resize(300, 200);
  QApplication::processEvents();
  auto* bar = host->findChild<QScrollBar*>("VerFormScroll");
  QVERIFY(bar && bar->maximum() >= 300);
  const QPoint before = button->pos();
  bar->setValue(300);
  QCOMPARE(button->pos(), before - QPoint(0, Px(300)));
  bar->setValue(0);
  QVERIFY(!f.app.IsOpen(PageId::Explore));
  QTest::mouseClick(button, Qt::LeftButton);
  QVERIFY(f.app.IsOpen(PageId::Explore));
}

void ExploreTest::surfaceBoundaryWhereWorkedOut() {
  Fixture f;
  QVERIFY(f.Load(kXor));
  HandSetLine(f.state);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  DecisionSurface* surface = page->Surface();
  // The patterns' rectangle 0..1 plus a tenth on each side.
  QCOMPARE(surface->Request().XMin, -0.1);
  QCOMPARE(surface->Request().XMax, 1.1);
  const QImage shot = surface->grab().toImage();
  // Pairs either side of the line x + y = 1, away from the four pattern dots.
  struct Side {
    double x, y;
    bool above;
  };
  const Side sides[] = {{0.3, 0.5, false}, {0.7, 0.5, true},  {0.46, 0.5, false}, {0.54, 0.5, true},
                        {0.5, 0.1, false}, {0.5, 0.9, true},  {0.2, 0.75, false}, {0.2, 0.85, true},
                        {0.95, -0.05, false}, {1.05, 0.05, true}};
  for (const Side& s : sides) {
    const QPoint at = surface->PixelFor(surface->size(), s.x, s.y).toPoint();
    const QRgb colour = shot.pixel(at);
    QVERIFY2(s.above ? Orangish(colour) : Bluish(colour),
             qPrintable(QString("(%1, %2) at pixel (%3, %4) is %5").arg(s.x).arg(s.y).arg(at.x()).arg(at.y()).arg(Describe(colour))));
  }
  // The legend runs from blue (activity 0) at the bottom to orange (1) at the top, whatever the
  // colour of the last dot drawn.
  const QRectF area = surface->PlotArea(surface->size());
  const int legendX = static_cast<int>(area.right()) + 30;
  const QRgb top = shot.pixel(legendX, static_cast<int>(area.top()) + 3);
  const QRgb bottom = shot.pixel(legendX, static_cast<int>(area.bottom()) - 3);
  QVERIFY2(Orangish(top) && Bluish(bottom), qPrintable(Describe(top) + " over " + Describe(bottom)));
}

// With three inputs, the third is held at the chosen pattern's value: moving it from 0 to 1
// moves the boundary of a unit that weighs it.
void ExploreTest::surfaceHoldsOtherInputsAtPattern() {
  Fixture f;
  QVERIFY(f.Load("1 0 3 2  0 0 0  1 1 1  0 1"));
  HandSetLine(f.state);
  f.state.InputOutputWeights(3, 1) = -5.0;  // x + y - 0.5 z = 1 is the boundary
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  auto* held = Child<QSpinBox>(page, "PatternBox");
  auto cellAt = [page](double x, double y) {
    const SurfaceRequest& r = page->Surface()->Request();
    const int col = static_cast<int>((x - r.XMin) / (r.XMax - r.XMin) * DecisionSurface::kCells);
    const int row = static_cast<int>((r.YMax - y) / (r.YMax - r.YMin) * DecisionSurface::kCells);
    return page->Surface()->Cells()[static_cast<std::size_t>(row * DecisionSurface::kCells + col)];
  };
  held->setValue(1);  // z = 0: boundary x + y = 1
  QVERIFY(cellAt(0.6, 0.6) > 0.5);
  held->setValue(2);  // z = 1: boundary x + y = 1.5
  QVERIFY(cellAt(0.6, 0.6) < 0.5);
  QVERIFY(cellAt(0.8, 0.8) > 0.5);
}

void ExploreTest::diagramFollowsWeights() {
  Fixture f;
  QVERIFY(f.Load("1 1 2 1  1 0  1"));
  f.state.NetworkType = std::string(kIntDev);
  ApplyNetworkType(f.state);
  f.state.InputHiddenWeights(1, 1) = 2.0;
  f.state.InputHiddenWeights(2, 1) = -1.0;
  f.state.HiddenOutputWeights(1, 1) = 0.5;
  f.state.HiddenUnits[1].Threshold = -0.25;
  f.state.OutputUnits[1].UnitType = std::string(kValue);
  f.state.OutputUnits[1].Threshold = 0.75;
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  NetworkDiagram* diagram = page->Diagram();
  const QImage shot = diagram->grab().toImage();
  diagram->Layout(diagram->size());
  const double widest = NetworkDiagram::kWidestConnection;
  struct Expected {
    NetworkDiagram::LayerId from;
    int fromUnit;
    double width;
    bool positive;
  };
  const Expected expected[] = {{NetworkDiagram::LayerId::Input, 1, widest, true},
                               {NetworkDiagram::LayerId::Input, 2, widest / 2, false},
                               {NetworkDiagram::LayerId::Hidden, 1, widest / 4, true}};
  QCOMPARE(diagram->Connections().size(), std::size_t{3});
  for (const Expected& e : expected) {
    const auto it = std::find_if(diagram->Connections().begin(), diagram->Connections().end(),
                                 [&e](const NetworkDiagram::Connection& c) { return c.FromLayer == e.from && c.From == e.fromUnit; });
    QVERIFY(it != diagram->Connections().end());
    QCOMPARE(it->Width, e.width);
    // The drawn line has the colour of its sign at its middle.
    const QRgb middle = shot.pixel(((it->Start + it->End) / 2).toPoint());
    QVERIFY2(e.positive ? Orangish(middle) : Bluish(middle), qPrintable(Describe(middle)));
    // Hovering it shows its weight.
    QVERIFY(diagram->ToolTipAt((it->Start * 0.3 + it->End * 0.7)).startsWith("Weight from "));
  }
  // Units: the hidden sigmoid unit's activity, net input and bias; the value unit's mean.
  const auto& units = diagram->Units();
  const auto hidden = std::find_if(units.begin(), units.end(), [](const NetworkDiagram::Unit& u) {
    return u.Layer == NetworkDiagram::LayerId::Hidden;
  });
  const QString hiddenTip = diagram->ToolTipAt(hidden->Place.center());
  QVERIFY2(hiddenTip.contains("sigmoid unit") && hiddenTip.contains("net input 2") &&
               hiddenTip.contains("threshold (bias) -0.25") &&
               hiddenTip.contains(QString("activity %1").arg(1.0 / (1.0 + std::exp(-1.75)), 0, 'g', 6)),
           qPrintable(hiddenTip));
  const QString outputTip = diagram->ToolTipAt(units.back().Place.center());
  QVERIFY2(outputTip.contains("value unit") && outputTip.contains("threshold (mean) 0.75"), qPrintable(outputTip));
  // Changing a weight and the pattern shown changes the picture the next time it is refreshed.
  f.state.InputHiddenWeights(2, 1) = -4.0;
  page->RefreshViews();
  diagram->Layout(diagram->size());
  QCOMPARE(diagram->Connections().back().Width, widest);
  QCOMPARE(diagram->Connections().back().Weight, -4.0);
}

void ExploreTest::diagramOfManyInputsUsesCells() {
  Fixture f;
  std::string text = "10 3 784 1 ";
  for (int i = 0; i < 784; ++i) text += (i % 7 == 0 ? "1 " : "0 ");
  for (int o = 0; o < 10; ++o) text += "0 ";
  QVERIFY(f.Load(text.c_str()));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  NetworkDiagram* diagram = page->Diagram();
  QVERIFY(diagram->DrawnAsCells(NetworkDiagram::LayerId::Input));
  QVERIFY(!diagram->DrawnAsCells(NetworkDiagram::LayerId::Hidden));
  QVERIFY(static_cast<int>(diagram->Connections().size()) <= NetworkDiagram::kMostConnections);
  diagram->Layout(diagram->size());
  // The cells fit in the view and do not overlap.
  const QRect inside = diagram->rect();
  QRectF previous;
  for (const auto& u : diagram->Units()) {
    if (u.Layer != NetworkDiagram::LayerId::Input) continue;
    QVERIFY(inside.contains(u.Place.toRect()));
    QVERIFY(!(u.Place & previous).isValid() || (u.Place & previous).width() < 1e-9 || (u.Place & previous).height() < 1e-9);
    previous = u.Place;
  }

  // Of more connections than are drawn, exactly the widest are kept, narrowest first, with many
  // equally wide at the cut and a weight that is no number among them.
  NetworkState& s = f.state;
  AllocateHiddenLayer(s, 5);
  ApplyNetworkType(s);
  QVERIFY(s.NumInputs * s.NumHidden > NetworkDiagram::kMostConnections);
  for (int i = 1; i <= s.NumInputs; ++i)
    for (int h = 1; h <= s.NumHidden; ++h) s.InputHiddenWeights(i, h) = ((i * 31 + h * 7) % 41 - 20) / 20.0;
  s.InputHiddenWeights(5, 1) = std::nan("");
  std::vector<double> all;  // every |w| but the NaN
  for (int i = 1; i <= s.NumInputs; ++i)
    for (int h = 1; h <= s.NumHidden; ++h)
      if (!std::isnan(s.InputHiddenWeights(i, h))) all.push_back(std::abs(s.InputHiddenWeights(i, h)));
  for (int h = 1; h <= s.NumHidden; ++h)
    for (int o = 1; o <= s.NumOutputs; ++o) all.push_back(std::abs(s.HiddenOutputWeights(h, o)));
  page->RefreshViews();
  const auto& kept = diagram->Connections();
  QCOMPARE(static_cast<int>(kept.size()), NetworkDiagram::kMostConnections);
  std::vector<double> keptWeights;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) QVERIFY(kept[k - 1].Width <= kept[k].Width);
    keptWeights.push_back(std::abs(kept[k].Weight));
  }
  std::sort(all.begin(), all.end(), std::greater<>());
  all.resize(kept.size());
  std::sort(keptWeights.begin(), keptWeights.end(), std::greater<>());
  QVERIFY(keptWeights == all);
}

// During a run the views are recomputed again and again, at most about 20 times a second; the
// pattern box takes keys while the setup page's boxes do not; nothing that changes the network
// or saves through a dialog is enabled; the curve ends with the run's stop and why.
void ExploreTest::viewsFollowRunLiveAndChoicesStayUsable() {
  Fixture f;
  QVERIFY(f.Load("1 6 2 4  0 0 0 1 1 0 1 1  0 1 1 0"));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  auto* patternBox = Child<QSpinBox>(page, "PatternBox");
  auto* sweeps = Child<QLineEdit>(setup, "SweepsBox");
  int computedBefore = 0, computedDuring = 0;
  bool saveEnabled = true, runsEnabled = true, seedEnabled = true, loadEnabled = true;
  int patternDuring = 0;
  QString sweepsDuring;
  QElapsedTimer clock;
  std::vector<SSEEntry> curveDuring;
  QTimer::singleShot(150, page, [&] {
    computedBefore = page->ComputeCount();
    clock.start();
  });
  RunUntilStopped(setup, f.state, 2000, [&] {
    computedDuring = page->ComputeCount() - computedBefore;
    QTest::keyClick(patternBox, Qt::Key_Up);
    patternDuring = patternBox->value();
    QTest::keyClicks(sweeps, "9");
    sweepsDuring = sweeps->text();
    saveEnabled = Child<QPushButton>(page, "SavePicture")->isEnabled();
    runsEnabled = Child<QPushButton>(page, "TrainRuns")->isEnabled();
    seedEnabled = Child<QRadioButton>(page, "SeedFixed")->isEnabled();
    loadEnabled = Child<QPushButton>(page, "LoadSeed")->isEnabled();
    curveDuring = page->Curve()->Points();
  });
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  // Paced to the cost of a redraw, which a busy machine makes longer: a few at least.
  QVERIFY2(computedDuring >= 2, qPrintable(QString::number(computedDuring)));
  QVERIFY2(computedDuring <= 1 + seconds * (1000.0 / Explore::kLiveIntervalMs) + 2,
           qPrintable(QString("%1 in %2 s").arg(computedDuring).arg(seconds)));
  QCOMPARE(patternDuring, 2);
  QCOMPARE(sweepsDuring, QString("1000"));
  QVERIFY(!saveEnabled && !runsEnabled && !seedEnabled && !loadEnabled);
  QVERIFY(Child<QPushButton>(page, "SavePicture")->isEnabled());
  // Live points beyond the history: the run printed every epoch.
  QVERIFY(curveDuring.size() >= 2);
  page->ShowView(Explore::ViewId::Curve);
  const std::vector<SSEEntry> after = page->Curve()->Points();
  QCOMPARE(after.back().Epoch, static_cast<double>(f.state.EpochsDone));
  QVERIFY2(page->Curve()->StopNote().contains("by the user"), qPrintable(page->Curve()->StopNote()));
  QCOMPARE(*page->Curve()->StopEpoch(), static_cast<double>(f.state.EpochsDone));
}

void ExploreTest::hiddenOrClosedPageCostsNothing() {
  Fixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Curve);
  page->hide();
  const int before = page->ComputeCount();
  RunUntilStopped(setup, f.state, 400, [] {});
  QCOMPARE(page->ComputeCount(), before);
  QVERIFY(page->Curve()->Points().empty() || page->Curve()->Points().size() <= 1);
  // Shown again, it follows the state at once.
  page->show();
  QVERIFY(page->ComputeCount() > before);
  QVERIFY(!page->Curve()->Points().empty());
  QCOMPARE(page->Curve()->Points().back().Epoch, static_cast<double>(f.state.EpochsDone));
  // Closed, the run goes on as without it.
  f.app.Close(PageId::Explore);
  QApplication::processEvents();
  QVERIFY(!f.app.IsOpen(PageId::Explore));
  Type(Child<QLineEdit>(setup, "SweepsBox"), "50");
  Child<QCheckBox>(setup, "Check1_0")->click();
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, 50);
}

// Every view, every choice, every take-away: the state is the same bits afterwards.
void ExploreTest::stateBitIdenticalAfterEveryUse() {
  Fixture f;
  QVERIFY(f.Load("2 3 3 5  0 0 1  0 1 0  1 0 0  1 1 1  0.5 0.25 0.75  0 1  1 0  1 1  0 0  0.5 0.5"));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QLineEdit>(setup, "SweepsBox")->setText("30");
  Child<QLineEdit>(setup, "PrintSweepsBox")->setText("7");
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  f.app.Open(PageId::TestMultilayer);
  QApplication::processEvents();
  const std::string before = Snapshot(f.state);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QTemporaryDir dir;
  for (int v = 0; v < Explore::kViewCount; ++v) {
    page->ShowView(static_cast<Explore::ViewId>(v));
    for (int p = 1; p <= 5; ++p) Child<QSpinBox>(page, "PatternBox")->setValue(p);
    for (const char* box : {"UnitBox", "XInputBox", "YInputBox"}) {
      auto* combo = Child<QComboBox>(page, box);
      for (int k = 0; k < combo->count(); ++k) combo->setCurrentIndex(k);
    }
    Child<QCheckBox>(page, "LogScale")->click();
    page->grab();
    page->Diagram()->ToolTipAt(QPointF(100, 100));
    QVERIFY(page->SavePictureTo(dir.filePath(QString("v%1.svg").arg(v))));
    QVERIFY(page->SavePictureTo(dir.filePath(QString("v%1.png").arg(v))));
    page->CopyPicture();
    if (!page->View(static_cast<Explore::ViewId>(v))->NumbersCsv().isEmpty())
      QVERIFY(page->SaveNumbersTo(dir.filePath(QString("n%1.csv").arg(v))));
  }
  QVERIFY(page->SaveHistoryTo(dir.filePath("h.csv")));
  QVERIFY(page->SaveResponsesTo(dir.filePath("r.csv")));
  f.app.Close(PageId::Explore);
  QApplication::processEvents();
  QCOMPARE(Snapshot(f.state), before);
}

void ExploreTest::seedSetting() {
  Fixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  auto* clock = Child<QRadioButton>(page, "SeedFromClock");
  auto* fixed = Child<QRadioButton>(page, "SeedFixed");
  auto* box = Child<QLineEdit>(page, "SeedBox");
  auto* last = Child<QLabel>(page, "LastSeedLabel");
  // By default the seed comes from the clock, as the pages always did.
  QVERIFY(clock->isChecked());
  QVERIFY(!f.state.Random.FixedSeed());
  QVERIFY(last->text().contains("none yet"));

  Type(box, "12345");
  QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(6, fixed->height() / 2));
  QCOMPARE(f.state.Random.FixedSeed(), std::optional<std::uint64_t>(12345));
  Child<QLineEdit>(setup, "SweepsBox")->setText("40");
  auto train = [&] {
    QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
    return std::vector<double>{f.state.InputHiddenWeights(1, 1), f.state.InputHiddenWeights(2, 2),
                               f.state.HiddenOutputWeights(1, 1), f.state.TotalSSE};
  };
  const auto first = train();
  QVERIFY(last->text().endsWith("12345"));
  const auto second = train();
  QVERIFY(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)) == 0);

  // A text that is no seed is refused with a message naming the field; the seed stays.
  Type(box, "12x");
  box->editingFinished();
  QCOMPARE(f.dialogs.Messages.size(), std::size_t{1});
  QCOMPARE(f.dialogs.Messages.back().Title, QString("Seed"));
  QCOMPARE(f.state.Random.FixedSeed(), std::optional<std::uint64_t>(12345));
  QCOMPARE(box->text(), QString("12345"));

  // Back to the clock: the seed shown is the one the start used, and with a fixed pattern order
  // (so that only the start values are random) the shown seed repeats the run.
  Child<QRadioButton>(setup, "OptionNotRandom")->click();
  QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(6, clock->height() / 2));
  QVERIFY(!f.state.Random.FixedSeed());
  const auto third = train();
  QVERIFY(last->text().endsWith(QString::number(f.state.LastStartSeed)));
  QVERIFY(f.state.LastStartSeed != 12345);
  // The shown seed repeats that run.
  Type(box, QString::number(f.state.LastStartSeed));
  QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(6, fixed->height() / 2));
  const auto fourth = train();
  QVERIFY(std::memcmp(third.data(), fourth.data(), third.size() * sizeof(double)) == 0);
}

// A batch from a fixed seed gives runs in seed order; a stuck run's seed, loaded, makes the next
// Start Training on the setup page repeat that run to the same epoch and the same total SSE.
void ExploreTest::repeatedRunsStuckSeedRepeatsOnSetupPage() {
  Fixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QLineEdit>(setup, "SweepsBox")->setText("150");  // too few for most sigmoid starts
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Runs);
  Type(Child<QLineEdit>(page, "SeedBox"), "700");
  Child<QRadioButton>(page, "SeedFixed")->click();
  Child<QSpinBox>(page, "RunsBox")->setValue(12);
  const std::string before = Snapshot(f.state);
  QTest::mouseClick(Child<QPushButton>(page, "TrainRuns"), Qt::LeftButton);
  QVERIFY(page->Batch()->Running());
  page->Batch()->Wait();
  QCOMPARE(Snapshot(f.state), before);
  const auto& outcomes = page->Runs()->Outcomes();
  QCOMPARE(outcomes.size(), std::size_t{12});
  for (std::size_t k = 0; k < outcomes.size(); ++k) QCOMPARE(outcomes[k].Seed, 700 + k);
  QCOMPARE(page->Runs()->Summary().ReachedAllHits + static_cast<int>(page->Runs()->Summary().StuckSeeds.size()), 12);
  auto* stuck = Child<QListWidget>(page, "StuckSeeds");
  QVERIFY2(stuck->count() > 0, "no run got stuck in 150 epochs");
  QCOMPARE(stuck->count(), static_cast<int>(page->Runs()->Summary().StuckSeeds.size()));
  std::vector<int> histogram = page->Runs()->Histogram();
  QCOMPARE(std::accumulate(histogram.begin(), histogram.end(), 0), page->Runs()->Summary().ReachedAllHits);

  stuck->setCurrentRow(stuck->count() - 1);
  const std::uint64_t seed = stuck->currentItem()->text().toULongLong();
  const auto outcome = std::find_if(outcomes.begin(), outcomes.end(), [seed](const RepeatedRunOutcome& o) { return o.Seed == seed; });
  QTest::mouseClick(Child<QPushButton>(page, "LoadSeed"), Qt::LeftButton);
  QCOMPARE(f.state.Random.FixedSeed(), std::optional<std::uint64_t>(seed));
  QCOMPARE(Child<QLineEdit>(page, "SeedBox")->text(), QString::number(seed));
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, outcome->Epochs);
  QCOMPARE(f.state.TotalSSE, outcome->FinalSSE);
  QVERIFY(f.state.Hits < f.state.NumTargetValues);
}

// After a load that could not build the network (the layers are of an earlier file, or none),
// the repeated runs build this file's layers in their copies, as Start Training does, and train
// just as they do on a network the load built.
void ExploreTest::repeatedRunsBuildTheLayersTheLoadCouldNotBuild() {
  std::vector<RepeatedRunOutcome> reference;
  for (const bool built : {true, false}) {
    Fixture f;
    QVERIFY(f.Load(kXor));
    auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
    Child<QLineEdit>(setup, "SweepsBox")->setText("300");
    Explore* page = f.OpenExplore();
    QVERIFY(page);
    if (!built) {  // as the setup page's load leaves it when it runs out of memory
      f.state.InputUnits.resize(1);
      f.state.OutputUnits.clear();
      f.state.NetworkBuiltForPatterns = false;
    }
    page->ShowView(Explore::ViewId::Runs);
    Type(Child<QLineEdit>(page, "SeedBox"), "40");
    Child<QRadioButton>(page, "SeedFixed")->click();
    Child<QSpinBox>(page, "RunsBox")->setValue(6);
    QTest::mouseClick(Child<QPushButton>(page, "TrainRuns"), Qt::LeftButton);
    QVERIFY(page->Batch()->Running());
    page->Batch()->Wait();
    QVERIFY(page->Batch()->Failure().empty());
    const std::vector<RepeatedRunOutcome>& outcomes = page->Runs()->Outcomes();
    QCOMPARE(outcomes.size(), std::size_t{6});
    if (built) {
      reference = outcomes;
      continue;
    }
    QCOMPARE(f.state.InputUnits.size(), std::size_t{1});  // the network on show is left as it was
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
      QVERIFY(outcomes[k].Completed);
      QCOMPARE(outcomes[k].Epochs, reference[k].Epochs);
      QCOMPARE(outcomes[k].FinalSSE, reference[k].FinalSSE);
    }
  }
}

// Where the system starts no thread (a limit on threads; root is not held by one, so the test
// makes every start fail), "Train" says why instead of ending the program, the trained network
// on show is kept, and the next batch, with threads again, trains.
void ExploreTest::repeatedRunsWithoutAThreadToStartSayWhy() {
  Fixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QLineEdit>(setup, "SweepsBox")->setText("200");
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  const std::int32_t epochs = f.state.EpochsDone;
  const double sse = f.state.TotalSSE;
  QCOMPARE(epochs, 200);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Runs);
  Child<QSpinBox>(page, "RunsBox")->setValue(4);
  auto* train = Child<QPushButton>(page, "TrainRuns");
  SetThreadStartsFail(true);
  QTest::mouseClick(train, Qt::LeftButton);
  SetThreadStartsFail(false);
  page->Batch()->Wait();
  QCOMPARE(page->Batch()->Failure(), std::string("threads"));
  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  QCOMPARE(f.dialogs.Messages.back().Text,
           QString("The system cannot start another thread for the repeated runs: they cannot be trained now. "
                   "Close other programs and try again."));
  QCOMPARE(f.dialogs.Messages.back().Title, QString("Repeated Runs"));
  QVERIFY(page->Runs()->Outcomes().empty());
  QVERIFY(train->isEnabled());
  QCOMPARE(f.state.EpochsDone, epochs);
  QCOMPARE(f.state.TotalSSE, sse);

  QTest::mouseClick(train, Qt::LeftButton);
  page->Batch()->Wait();
  QVERIFY(page->Batch()->Failure().empty());
  QCOMPARE(page->Runs()->Outcomes().size(), std::size_t{4});
}

// The errors of a diverged run are no numbers from some epoch on: the curve is drawn up to there
// (no "nan" in the picture's coordinates) and its note says why the run ended.
void ExploreTest::curveOfADivergedRunEndsWhereTheNumbersEnd() {
  NetworkState s;
  QVERIFY(ReadPatternText(s, kXor, "xor.net").Ok);
  s.SSEHistoryCount = 3;
  s.SSEHistory[1] = {1.0, 1.0};
  s.SSEHistory[2] = {2.0, 0.5};
  s.SSEHistory[3] = {3.0, std::nan("")};
  s.EpochsDone = 3;
  s.TotalSSE = std::nan("");
  ErrorCurve curve;
  curve.resize(400, 300);
  curve.Refresh(s);
  QVERIFY2(curve.StopNote().contains("diverged"), qPrintable(curve.StopNote()));
  QTemporaryDir dir;
  const QString svg = dir.filePath("curve.svg");
  QVERIFY(!SavePicture(curve, svg).has_value());
  QFile file(svg);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  QVERIFY(text.contains("<polyline"));
  QVERIFY2(!text.contains("nan") && !text.contains("inf"), text.constData());
}

void ExploreTest::picturesReadBack_data() {
  QTest::addColumn<int>("view");
  QTest::addColumn<QString>("element");  // an element the SVG of that view must hold
  // Where set: the stroke widths of the elements drawn in the curve's colour (the curve is one
  // 2-pixel line in SVG, although on the screen it is drawn as two hairlines).
  QTest::addColumn<QString>("curveStrokes");
  QTest::newRow("diagram") << static_cast<int>(Explore::ViewId::Diagram) << "circle" << QString();
  QTest::newRow("surface") << static_cast<int>(Explore::ViewId::Surface) << "image" << QString();
  QTest::newRow("curve") << static_cast<int>(Explore::ViewId::Curve) << "polyline" << "2";
  QTest::newRow("runs") << static_cast<int>(Explore::ViewId::Runs) << "text" << QString();
}

void ExploreTest::picturesReadBack() {
  QFETCH(int, view);
  QFETCH(QString, element);
  QFETCH(QString, curveStrokes);
  Fixture f;
  QVERIFY(f.Load(kXor));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QLineEdit>(setup, "SweepsBox")->setText("60");
  Child<QLineEdit>(setup, "PrintSweepsBox")->setText("10");
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(static_cast<Explore::ViewId>(view));
  const QSize size = page->View(static_cast<Explore::ViewId>(view))->size();
  QTemporaryDir dir;
  const QString png = dir.filePath("picture.png"), svg = dir.filePath("picture.SVG");
  // Through the button, as a user saves.
  quorvel::testing::AnswerPicturesAsPng(page, png);
  QTest::mouseClick(Child<QPushButton>(page, "SavePicture"), Qt::LeftButton);
  QImage image;
  QVERIFY(image.load(png, "PNG"));
  QCOMPARE(image.size(), size);
  QVERIFY(page->SavePictureTo(svg));
  QFile file(svg);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  bool root = false, found = false;
  QStringList names, strokeWidths;
  QString groupStroke, groupWidth;  // the pen of the group being read
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (!root) {
      QCOMPARE(xml.name().toString(), QString("svg"));
      QCOMPARE(xml.attributes().value("viewBox").toString(), QString("0 0 %1 %2").arg(size.width()).arg(size.height()));
      root = true;
    }
    found = found || xml.name().toString() == element;
    if (xml.name().toString() == "g") {
      groupStroke = xml.attributes().value("stroke").toString();
      groupWidth = xml.attributes().value("stroke-width").toString();
    }
    if (xml.name().toString() == element && groupStroke == "#2166ac") strokeWidths << groupWidth;
    names << xml.name().toString();
  }
  QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
  names.removeDuplicates();
  QVERIFY2(found, qPrintable(names.join(' ')));
  if (!curveStrokes.isEmpty()) QCOMPARE(strokeWidths.join(' '), curveStrokes);
  page->CopyPicture();
  QCOMPARE(QApplication::clipboard()->image().size(), size);
  QVERIFY(f.dialogs.Messages.empty());
}

// The CSV tables parse with a decimal point, also where the user's locale writes a comma.
void ExploreTest::tablesReadBack() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Fixture f;
  QVERIFY(f.Load("1 2 2 4  0 0 0 1.5 1 0 1 1  0 1 1 0"));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QLineEdit>(setup, "SweepsBox")->setText("25");
  Child<QLineEdit>(setup, "PrintSweepsBox")->setText("10");
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  f.app.Open(PageId::TestMultilayer);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QTemporaryDir dir;
  QVERIFY(page->SaveHistoryTo(dir.filePath("history.csv")));
  QVERIFY(page->SaveResponsesTo(dir.filePath("responses.csv")));
  QLocale::setDefault(QLocale::c());
  auto rows = [](const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QList<QStringList> table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    for (const QString& line : lines)
      if (!line.isEmpty()) table << line.split(',');
    return table;
  };
  const auto history = rows(dir.filePath("history.csv"));
  QCOMPARE(history.first(), QStringList({"Epoch", "Total SSE"}));
  QCOMPARE(history.size(), f.state.SSEHistoryCount + 1);  // 0, 10, 20, 25
  for (int k = 1; k <= f.state.SSEHistoryCount; ++k) {
    QCOMPARE(history[k][0].toDouble(), f.state.SSEHistory[static_cast<std::size_t>(k)].Epoch);
    QCOMPARE(history[k][1].toDouble(), f.state.SSEHistory[static_cast<std::size_t>(k)].SSE);  // exact round trip
  }
  const auto responses = rows(dir.filePath("responses.csv"));
  QCOMPARE(responses.first(), QStringList({"Pattern", "Input 1", "Input 2", "Target 1", "Output 1", "Hidden 1", "Hidden 2"}));
  QCOMPARE(responses.size(), 5);
  QCOMPARE(responses[2][2], QString("1.5"));
  for (int p = 1; p <= 4; ++p) {
    QCOMPARE(responses[p][4].toDouble(), f.state.OutputResponses(p, 1));
    QCOMPARE(responses[p][6].toDouble(), f.state.HiddenResponses(p, 2));
  }
}

void ExploreTest::csvQuoting_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("written");
  QTest::newRow("plain") << "Total SSE" << "Total SSE";
  QTest::newRow("comma") << "a,b" << "\"a,b\"";
  QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
  QTest::newRow("line break") << "two\r\nlines" << "\"two\r\nlines\"";
  QTest::newRow("empty") << "" << "";
}

void ExploreTest::csvQuoting() {
  QFETCH(QString, field);
  QFETCH(QString, written);
  QCOMPARE(CsvField(field), written);
}

void ExploreTest::failedSaveKeepsOlderFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath("older.csv");
  {
    QFile older(path);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older contents\n");
  }
  // A writer that fails half-way: the older file stays as it was, the message names the file.
  const std::optional<QString> failure = WriteWholeFile(path, [](QIODevice& d) {
    d.write("Epoch,Total SSE\r\n0,");
    return false;
  });
  QVERIFY(failure);
  QVERIFY2(failure->contains("older.csv"), qPrintable(*failure));
  QFile read(path);
  QVERIFY(read.open(QIODevice::ReadOnly));
  QCOMPARE(read.readAll(), QByteArray("older contents\n"));
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"older.csv"}));

  // Through the page: a folder that does not exist gives a message box, nothing is written.
  Fixture f;
  QVERIFY(f.Load(kXor));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QVERIFY(!page->SavePictureTo(dir.filePath("missing/picture.png")));
  QVERIFY(!page->SaveHistoryTo(dir.filePath("missing/history.csv")));
  QCOMPARE(f.dialogs.Messages.size(), std::size_t{2});
  QVERIFY(f.dialogs.Messages[0].Text.contains("picture.png"));
  QCOMPARE(f.dialogs.Messages[0].Title, QString("Save Picture"));
  QCOMPARE(f.dialogs.Messages[0].Icon, MessageIcon::Exclamation);
  QVERIFY(f.dialogs.Messages[1].Text.contains("history.csv"));
}

QTEST_MAIN(ExploreTest)
#include "tst_explore.moc"
