// What the hidden units learned, on the Explore page: a weight diagram whose squares and colours
// follow hand-set weights, receptive fields of a 784-input network as a grid of 28 x 28 images
// (and the image size offered from the input count or the table-import summary), a cluster tree
// and a components map that agree with the engine's numbers and with the recorded activities,
// patterns whose activities are no numbers said and not drawn, the views following a run, and
// their numbers as CSV.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QPainter>
#include <QtTest>
#include <cmath>

#include "engine/activity_table.h"
#include "engine/cluster_tree.h"
#include "engine/network_view.h"
#include "engine/pattern_file.h"
#include "engine/principal_components.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "pages/multilayer.h"
#include "explore/explore.h"
#include "explore/explore_views.h"
#include "explore/learned_views.h"
#include "explore/picture_export.h"
#include "tests/pages/explore_fixture.h"
#include "tests/pages/page_test_support.h"

using namespace quorvel;
using quorvel::testing::Child;
using quorvel::testing::RunUntilStopped;
using quorvel::testing::Type;

namespace {

using Fixture = quorvel::testing::ExploreFixture;

bool Bluish(QRgb c) { return qBlue(c) > qRed(c) + 40; }
bool Orangish(QRgb c) { return qRed(c) > qBlue(c) + 40; }
QString Describe(QRgb c) { return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// A pattern file of `inputs` inputs, `hidden` hidden units, one output and two patterns.
std::string Patterns(int inputs, int hidden) {
  std::string text = "1 " + std::to_string(hidden) + " " + std::to_string(inputs) + " 2\n";
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < inputs; ++i) text += (i + p) % 3 == 0 ? "1 " : "0 ";
  return text + "\n0 1\n";
}

// The 4-2-4 encoder with its two sigmoid hidden units set by hand to code the patterns as the
// corners (0,0), (1,0), (0,1), (1,1) of the hidden square (up to sigmoid(-10)).
void HandSetEncoder(Fixture& f) {
  QVERIFY(f.Load("4 2 4 4  1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1  1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1"));
  NetworkState& s = f.state;
  s.NetworkType = std::string(kIntDev);
  ApplyNetworkType(s);
  const double code[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
  for (int i = 1; i <= 4; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = code[i - 1][h - 1];
  for (int h = 1; h <= 2; ++h)
    for (int o = 1; o <= 4; ++o) s.HiddenOutputWeights(h, o) = (h + o) % 2 ? 1.0 : -1.0;
}

QList<QByteArrayList> ReadCsv(const QString& path) {
  QFile file(path);
  QList<QByteArrayList> rows;
  if (!file.open(QIODevice::ReadOnly)) return rows;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) rows << line.trimmed().split(',');
  return rows;
}

}  // namespace

class ExploreHiddenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void weightDiagramFollowsHandSetWeights();
  void weightDiagramOfManyInputsIsAColourMap();
  void fieldSizeOffered_data();
  void fieldSizeOffered();
  void receptiveFieldsOf784Inputs();
  void treeAndMapAgreeWithTheEngine();
  void noNumbersAreSaidNotDrawn();
  void largeSetIsSampledAndSaysSo();
  void viewsFollowARunAndEndOnTheRecordedActivities();
  void numbersAsCsv();
  void picturesOfEachView_data();
  void picturesOfEachView();
};

void ExploreHiddenTest::weightDiagramFollowsHandSetWeights() {
  Fixture f;
  QVERIFY(f.Load(Patterns(3, 2)));
  NetworkState& s = f.state;
  s.NetworkType = std::string(kIntDev);
  ApplyNetworkType(s);
  const double w[3][2] = {{0.5, -0.25}, {-3.0, 2.0}, {1.0, 0.0}};  // (input, hidden)
  for (int i = 1; i <= 3; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = w[i - 1][h - 1];
  s.HiddenOutputWeights(1, 1) = 1.5;
  s.HiddenOutputWeights(2, 1) = -0.5;
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Weights);
  WeightDiagram* diagram = page->Learned()->Weights();
  auto* tables = Child<QComboBox>(page, "WeightTableBox");
  // Small tables: all of them together first, then each alone.
  QCOMPARE(tables->itemData(0).toInt(), -1);
  QCOMPARE(tables->count(), 1 + 3);
  tables->setCurrentIndex(tables->findData(0));
  QCOMPARE(diagram->Shown(), 0);
  const WeightDiagram::Table& t = diagram->Tables()[0];
  QCOMPARE(t.Rows, 2);  // the hidden units receive
  QCOMPARE(t.Cols, 3);  // from the inputs
  QVERIFY(!diagram->ColourMap(0));
  const QSize size = diagram->size();
  const QImage shot = diagram->grab().toImage();
  // The largest square where the largest |w| is (input 2 to hidden 1), the others in proportion
  // of area, a weight of 0 with no square at all.
  const QRectF largest = diagram->CellRect(0, 0, 1, size);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const QRectF square = diagram->CellRect(0, r, c, size);
      const double area = square.width() * square.height();
      QVERIFY2(std::abs(area / (largest.width() * largest.height()) - std::abs(w[c][r]) / 3.0) < 1e-9,
               qPrintable(QString("hidden %1 input %2").arg(r + 1).arg(c + 1)));
      if (w[c][r] == 0.0) continue;
      const QRgb centre = shot.pixel(square.center().toPoint());
      QVERIFY2(w[c][r] > 0 ? Orangish(centre) : Bluish(centre), qPrintable(Describe(centre)));
    }
  QCOMPARE(diagram->ToolTipAt(largest.center()), QString("Weight from input unit 2 to hidden unit 1: -3"));
  // Threshold table: a row per layer; hovering names the unit.
  s.HiddenUnits[2].Threshold = -0.75;
  page->RefreshViews();
  tables->setCurrentIndex(tables->findData(2));
  QCOMPARE(diagram->Tables()[2].Id, WeightDiagram::TableId::Thresholds);
  QCOMPARE(diagram->ToolTipAt(diagram->CellRect(2, 0, 1, size).center()), QString("Threshold of hidden unit 2: -0.75"));
  // All tables at once: each table still has its squares, one under the other.
  tables->setCurrentIndex(0);
  QVERIFY(diagram->CellRect(0, 0, 1, size).bottom() < diagram->CellRect(1, 0, 0, size).top());
  QCOMPARE(diagram->ToolTipAt(diagram->CellRect(1, 0, 0, size).center()), QString("Weight from hidden unit 1 to output unit 1: 1.5"));
}

void ExploreHiddenTest::weightDiagramOfManyInputsIsAColourMap() {
  Fixture f;
  QVERIFY(f.Load(Patterns(784, 100)));
  NetworkState& s = f.state;
  s.NetworkType = std::string(kIntDev);
  ApplyNetworkType(s);
  s.InputHiddenWeights(1, 1) = 4.0;
  for (int i = 781; i <= 784; ++i)
    for (int h = 97; h <= 100; ++h) s.InputHiddenWeights(i, h) = -4.0;
  s.InputHiddenWeights(400, 50) = std::nan("");
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Weights);
  WeightDiagram* diagram = page->Learned()->Weights();
  auto* tables = Child<QComboBox>(page, "WeightTableBox");
  QCOMPARE(tables->findData(-1), -1);  // no "All tables" with a table this large
  QCOMPARE(tables->currentData().toInt(), 0);
  QVERIFY(diagram->ColourMap(0));
  const QSize size = diagram->size();
  const QImage shot = diagram->grab().toImage();
  // 784 x 100 in one picture: every cell inside the view, the corners in their colours.
  const QRectF first = diagram->CellRect(0, 0, 0, size), last = diagram->CellRect(0, 99, 783, size);
  const QPointF block = (diagram->CellRect(0, 96, 780, size).center() + last.center()) / 2;
  QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(last));
  QVERIFY(first.width() > 0.5);
  QVERIFY2(Orangish(shot.pixel(first.center().toPoint())), qPrintable(Describe(shot.pixel(first.center().toPoint()))));
  QVERIFY2(Bluish(shot.pixel(block.toPoint())), qPrintable(Describe(shot.pixel(block.toPoint()))));
  QCOMPARE(diagram->Tables()[0].Largest, 4.0);
  QVERIFY(diagram->ToolTipAt(diagram->CellRect(0, 49, 399, size).center()).endsWith("no number"));
}

void ExploreHiddenTest::fieldSizeOffered_data() {
  QTest::addColumn<int>("inputs");
  QTest::addColumn<QString>("summary");  // the table-import summary beside the file; none when empty
  QTest::addColumn<QString>("offered");
  QTest::addColumn<bool>("drawn");
  QTest::newRow("784 inputs") << 784 << QString() << "28 x 28" << true;
  QTest::newRow("64 inputs") << 64 << QString() << "8 x 8" << true;
  QTest::newRow("no square") << 6 << QString() << "" << false;
  QTest::newRow("import option") << 64 << "quorvel-import digits.csv --image=16x4 --target=last\n" << "16 x 4" << true;
  QTest::newRow("import key") << 64 << "source\tdigits.csv\nimage\t4x16\nclass\tlast\n" << "4 x 16" << true;
  QTest::newRow("import key with colon") << 64 << "rows: 1797\nimage: 2x32\n" << "2 x 32" << true;
  QTest::newRow("summary that does not fit") << 64 << "image: 5x5\n" << "8 x 8" << true;
}

void ExploreHiddenTest::fieldSizeOffered() {
  QFETCH(int, inputs);
  QFETCH(QString, summary);
  QFETCH(QString, offered);
  QFETCH(bool, drawn);
  Fixture f;
  QTemporaryDir dir;
  const QString path = dir.filePath("images.net");
  QVERIFY(f.Load(Patterns(inputs, 3), "images.net"));
  if (!summary.isEmpty()) {
    QFile file(dir.filePath("images.import.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(summary.toUtf8());
  }
  f.app.SetPatternFilePath(path);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Fields);
  QCOMPARE(Child<QLineEdit>(page, "FieldSizeBox")->text(), offered);
  QCOMPARE(page->Learned()->Fields()->Drawn(), drawn);
}

void ExploreHiddenTest::receptiveFieldsOf784Inputs() {
  Fixture f;
  QVERIFY(f.Load(Patterns(784, 5)));
  NetworkState& s = f.state;
  s.NetworkType = std::string(kHybrid2);  // value units in the hidden layer
  ApplyNetworkType(s);
  for (int i = 1; i <= 784; ++i)
    for (int h = 1; h <= 5; ++h) s.InputHiddenWeights(i, h) = 0.1 * std::sin(i * 0.37 + h);
  s.InputHiddenWeights(29, 3) = 2.0;    // unit 3: row 2, column 1 of its image
  s.InputHiddenWeights(784, 5) = -2.0;  // unit 5: the bottom right
  s.HiddenUnits[4].Threshold = 0.375;
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Fields);
  ReceptiveFields* fields = page->Learned()->Fields();
  QCOMPARE(Child<QLineEdit>(page, "FieldSizeBox")->text(), QString("28 x 28"));
  QVERIFY(fields->Drawn());
  QCOMPARE(fields->Scale(), 2.0);
  const QSize size = fields->size();
  const QImage shot = fields->grab().toImage();
  // A grid of five square images, none over another, all inside the view.
  for (int h = 1; h <= 5; ++h) {
    const QRectF r = fields->FieldRect(h, size);
    QVERIFY(r.width() >= 28);
    QCOMPARE(r.width(), r.height());
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(r));
    for (int k = 1; k < h; ++k) QVERIFY(!r.intersects(fields->FieldRect(k, size)));
  }
  const QRectF three = fields->FieldRect(3, size), five = fields->FieldRect(5, size);
  const double pixel = three.width() / 28;
  const QPoint strongest = QPointF(three.left() + 0.5 * pixel, three.top() + 1.5 * pixel).toPoint();
  QVERIFY2(Orangish(shot.pixel(strongest)), qPrintable(Describe(shot.pixel(strongest))));
  const QPoint weakest = QPointF(five.right() - 0.5 * pixel, five.bottom() - 0.5 * pixel).toPoint();
  QVERIFY2(Bluish(shot.pixel(weakest)), qPrintable(Describe(shot.pixel(weakest))));
  QVERIFY2(fields->ToolTipAt(strongest).startsWith("Hidden unit 3, input 29 (column 1, row 2): weight 2"),
           qPrintable(fields->ToolTipAt(strongest)));
  // Value units carry their mean.
  const QString tip = fields->ToolTipAt(fields->FieldRect(4, size).center());
  QVERIFY2(tip.endsWith("mean 0.375"), qPrintable(tip));

  // A picture saved larger than the view keeps one colour a weight: no colours in between, as
  // smoothing the images would make (the colour table has 1025 steps; text adds greys).
  {
    const QImage big = ViewImage(*fields, QSize(2400, 1500));
    QSet<QRgb> colours;
    for (int y = 0; y < big.height(); ++y)
      for (int x = 0; x < big.width(); ++x) colours.insert(big.pixel(x, y));
    QVERIFY2(colours.size() <= 1025 + 256, qPrintable(QString::number(colours.size())));
  }

  // A held scale stays when the weights grow; let go, it follows them.
  Child<QCheckBox>(page, "HoldScale")->click();
  s.InputHiddenWeights(29, 3) = 8.0;
  page->RefreshViews();
  QCOMPARE(fields->Scale(), 2.0);
  QCOMPARE(fields->Largest(), 8.0);
  Child<QCheckBox>(page, "HoldScale")->click();
  QCOMPARE(fields->Scale(), 8.0);

  // Another size of the same count, and one of the wrong count (a message, no images).
  auto* box = Child<QLineEdit>(page, "FieldSizeBox");
  Type(box, "7 x 112");
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(fields->Drawn());
  const QRectF tall = fields->FieldRect(1, fields->size());
  QVERIFY(std::abs(tall.height() / tall.width() - 16.0) < 1e-9);
  Type(box, "10 x 10");
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(!fields->Drawn());
  QVERIFY(fields->FieldRect(1, fields->size()).isEmpty());
  // The user's entry stays through a refresh of the same network.
  page->RefreshViews();
  QCOMPARE(box->text(), QString("10 x 10"));
}

void ExploreHiddenTest::treeAndMapAgreeWithTheEngine() {
  Fixture f;
  HandSetEncoder(f);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  // The engine's numbers, computed here from the same network.
  NetworkView view;
  ActivityTable table;
  QVERIFY(CollectHiddenActivities(f.state, view, table));
  const ClusterTree expected = BuildClusterTree(table);
  const ComponentMap expectedMap = MapActivities(table);

  page->ShowView(Explore::ViewId::Tree);
  const ClusterTreeView* tree = page->Learned()->Tree();
  QCOMPARE(tree->Tree().LeafOrder, expected.LeafOrder);
  QCOMPARE(tree->Tree().Merges.size(), std::size_t{3});
  for (std::size_t k = 0; k < 3; ++k) {
    QCOMPARE(tree->Tree().Merges[k].First, expected.Merges[k].First);
    QCOMPARE(tree->Tree().Merges[k].Second, expected.Merges[k].Second);
    QCOMPARE(tree->Tree().Merges[k].Distance, expected.Merges[k].Distance);
  }
  // The corners join in pairs: 1 with 2, 3 with 4, then the two pairs.
  QCOMPARE(tree->Tree().LeafOrder, (std::vector<int>{1, 2, 3, 4}));
  QCOMPARE(tree->Tree().Merges[2].First, 4 + 1);
  QCOMPARE(tree->Tree().Merges[2].Second, 4 + 2);
  const QSize size = tree->size();
  QImage picture(size, QImage::Format_ARGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    tree->Render(painter, size);
  }
  const TargetColours targetColours = ColoursByTarget(f.state);
  for (int k = 0; k < 4; ++k) {
    const QPointF leaf = tree->LeafPoint(k, size);
    QCOMPARE(tree->ToolTipAt(leaf), QString("Pattern %1").arg(k + 1));
    if (k > 0) QVERIFY(leaf.y() > tree->LeafPoint(k - 1, size).y());
    // The leaf's mark in its target's colour stands beside the leaf, in its row.
    const QColor mark = picture.pixelColor(static_cast<int>(leaf.x()) - 7, static_cast<int>(leaf.y()));
    QVERIFY2(mark == targetColours.ByPattern[static_cast<std::size_t>(k + 1)],
             qPrintable(QString("leaf %1: %2 beside it").arg(k + 1).arg(mark.name())));
  }

  page->ShowView(Explore::ViewId::Map);
  ComponentsMap* map = page->Learned()->Map();
  QVERIFY(map->Map().RawSpace);
  QCOMPARE(map->Map().X, expectedMap.X);
  QCOMPARE(map->Map().Y, expectedMap.Y);
  // Each pattern at its corner: unit 1 across, unit 2 up.
  const QSize mapSize = map->size();
  const QPointF p1 = map->PointAt(0, mapSize), p2 = map->PointAt(1, mapSize), p3 = map->PointAt(2, mapSize),
                p4 = map->PointAt(3, mapSize);
  QVERIFY(p1.x() < p2.x() && p1.y() > p3.y());
  QVERIFY(std::abs(p2.x() - p4.x()) < 1 && std::abs(p3.y() - p4.y()) < 1);
  QVERIFY2(map->ToolTipAt(p4).startsWith("Pattern 4 ("), qPrintable(map->ToolTipAt(p4)));
  const QImage shot = map->grab().toImage();
  // Coloured by class (one-of-N targets): four different colours at the four points.
  QSet<QRgb> colours;
  for (const QPointF& p : {p1, p2, p3, p4}) colours.insert(shot.pixel(p.toPoint()));
  QCOMPARE(colours.size(), 4);

  // More than two hidden units: components; their shares sum to at most 1.
  AllocateHiddenLayer(f.state, 3);
  ApplyNetworkType(f.state);
  for (int i = 1; i <= 4; ++i)
    for (int h = 1; h <= 3; ++h) f.state.InputHiddenWeights(i, h) = (i == h) ? 4.0 : -2.0;
  page->RefreshViews();
  QVERIFY(!map->Map().RawSpace);
  QVERIFY(map->Map().Share[0] >= map->Map().Share[1]);
  QVERIFY(map->Map().Share[0] + map->Map().Share[1] <= 1.0 + 1e-12);
  QVERIFY(CollectHiddenActivities(f.state, view, table));
  QCOMPARE(map->Map().X, MapActivities(table).X);
}

void ExploreHiddenTest::noNumbersAreSaidNotDrawn() {
  Fixture f;
  HandSetEncoder(f);
  // Pattern 3's net input to hidden unit 1 is inf - inf: no number, for that pattern alone.
  f.state.InputPatterns(3, 3) = 10;
  f.state.InputPatterns(3, 4) = 10;
  f.state.InputHiddenWeights(3, 1) = 1e308;
  f.state.InputHiddenWeights(4, 1) = -1e308;
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Tree);
  const ClusterTreeView* tree = page->Learned()->Tree();
  QCOMPARE(tree->Tree().LeftOut, std::vector<int>{3});
  QCOMPARE(tree->Tree().LeafOrder, (std::vector<int>{1, 2, 4}));
  QVERIFY2(tree->Title().endsWith("; 1 left out: their activities are no numbers"), qPrintable(tree->Title()));
  page->ShowView(Explore::ViewId::Map);
  QCOMPARE(page->Learned()->Map()->Map().LeftOut, std::vector<int>{3});
  QCOMPARE(page->Learned()->Map()->Map().Patterns, (std::vector<int>{1, 2, 4}));
  // Every pattern: nothing drawn, and the picture says why.
  for (int i = 1; i <= 4; ++i) f.state.InputHiddenWeights(i, 2) = std::nan("");
  page->RefreshViews();
  QVERIFY(page->Learned()->Map()->Map().Patterns.empty());
  page->ShowView(Explore::ViewId::Tree);
  QVERIFY(tree->Tree().LeafOrder.empty());
  QCOMPARE(tree->Tree().LeftOut.size(), std::size_t{4});
  // No hidden layer at all: said too.
  AllocateHiddenLayer(f.state, 0);
  page->RefreshViews();
  QVERIFY(tree->Tree().LeafOrder.empty());
  QVERIFY(tree->Tree().LeftOut.empty());
}

void ExploreHiddenTest::largeSetIsSampledAndSaysSo() {
  Fixture f;
  const int patterns = kMostTreeLeaves + 100;
  std::string text = "1 2 2 " + std::to_string(patterns) + "\n";
  for (int p = 0; p < patterns; ++p) text += std::to_string((p % 97) / 97.0) + " " + std::to_string((p % 89) / 89.0) + "\n";
  for (int p = 0; p < patterns; ++p) text += p % 2 ? "1\n" : "0\n";
  QVERIFY(f.Load(text));
  f.state.NetworkType = std::string(kIntDev);
  ApplyNetworkType(f.state);
  f.state.InputHiddenWeights(1, 1) = 3;
  f.state.InputHiddenWeights(2, 2) = -3;
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Tree);
  const ClusterTreeView* tree = page->Learned()->Tree();
  QCOMPARE(tree->Tree().SampledFrom, patterns);
  QCOMPARE(static_cast<int>(tree->Tree().LeafOrder.size()), kMostTreeLeaves);
  QVERIFY2(tree->Title().contains(QString("a sample of %1 of %2 patterns").arg(kMostTreeLeaves).arg(patterns)),
           qPrintable(tree->Title()));
  // The map takes every pattern.
  page->ShowView(Explore::ViewId::Map);
  QCOMPARE(static_cast<int>(page->Learned()->Map()->Map().Patterns.size()), patterns);
}

// During a run the tree follows the weights (recomputed at most once a second); when the run
// ends, the tree and the map are those of the activities the run recorded, to the last bit.
void ExploreHiddenTest::viewsFollowARunAndEndOnTheRecordedActivities() {
  Fixture f;
  QVERIFY(f.Load("1 4 2 4  0 0 0 1 1 0 1 1  0 1 1 0"));
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Tree);
  const ClusterTreeView* tree = page->Learned()->Tree();
  std::vector<double> atStart, during;
  int refreshes = 0;
  QElapsedTimer clock;
  QTimer::singleShot(100, page, [&] {
    for (const ClusterMerge& m : tree->Tree().Merges) atStart.push_back(m.Distance);
    refreshes = page->Learned()->HeavyRefreshes();
    clock.start();
  });
  RunUntilStopped(setup, f.state, 3500, [&] {
    for (const ClusterMerge& m : tree->Tree().Merges) during.push_back(m.Distance);
    refreshes = page->Learned()->HeavyRefreshes() - refreshes;
  });
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  QVERIFY(f.state.EpochsDone > 0);
  // The test page records every pattern's responses.
  f.app.Open(PageId::TestMultilayer);
  page->RefreshViews();
  QVERIFY(!atStart.empty() && !during.empty());
  QVERIFY(atStart != during);
  QVERIFY2(refreshes >= 1 && refreshes <= 1 + seconds, qPrintable(QString("%1 in %2 s").arg(refreshes).arg(seconds)));

  ActivityTable recorded;
  QVERIFY(RecordedHiddenActivities(f.state, recorded));
  QVERIFY(std::any_of(recorded.Values.begin(), recorded.Values.end(), [](double a) { return a != 0.0; }));
  const ClusterTree expected = BuildClusterTree(recorded);
  QCOMPARE(tree->Tree().LeafOrder, expected.LeafOrder);
  for (std::size_t k = 0; k < expected.Merges.size(); ++k) QCOMPARE(tree->Tree().Merges[k].Distance, expected.Merges[k].Distance);
  page->ShowView(Explore::ViewId::Map);
  QCOMPARE(page->Learned()->Map()->Map().X, MapActivities(recorded).X);
}

void ExploreHiddenTest::numbersAsCsv() {
  Fixture f;
  HandSetEncoder(f);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QTemporaryDir dir;
  const QString path = dir.filePath("numbers.csv");
  page->AskFileName = [&path](const QString&, const QString&, const QString&) { return path; };
  auto save = [&](Explore::ViewId view) {
    page->ShowView(view);
    QFile::remove(path);
    QTest::mouseClick(Child<QPushButton>(page, "SaveNumbers"), Qt::LeftButton);
    return ReadCsv(path);
  };
  // The tree's merges: merge, cluster, cluster, distance, size; names count on from the patterns.
  QList<QByteArrayList> rows = save(Explore::ViewId::Tree);
  const ClusterTree& tree = page->Learned()->Tree()->Tree();
  QCOMPARE(rows.size(), 1 + 3);
  QCOMPARE(rows[0].join(','), QByteArray("Merge,Cluster,Cluster,Distance,Size"));
  for (int k = 0; k < 3; ++k) {
    QCOMPARE(rows[k + 1][0].toInt(), 4 + k + 1);
    QCOMPARE(rows[k + 1][1].toInt(), tree.Merges[static_cast<std::size_t>(k)].First);
    QCOMPARE(rows[k + 1][2].toInt(), tree.Merges[static_cast<std::size_t>(k)].Second);
    QCOMPARE(rows[k + 1][3].toDouble(), tree.Merges[static_cast<std::size_t>(k)].Distance);
    QCOMPARE(rows[k + 1][4].toInt(), tree.Merges[static_cast<std::size_t>(k)].Size);
  }
  // The map: a row per pattern with its coordinates, then the shares.
  rows = save(Explore::ViewId::Map);
  const ComponentMap& map = page->Learned()->Map()->Map();
  QCOMPARE(rows[0].join(','), QByteArray("Pattern,Hidden unit 1,Hidden unit 2"));
  for (int p = 0; p < 4; ++p) {
    QCOMPARE(rows[p + 1][0].toInt(), p + 1);
    QCOMPARE(rows[p + 1][1].toDouble(), map.X[static_cast<std::size_t>(p)]);
    QCOMPARE(rows[p + 1][2].toDouble(), map.Y[static_cast<std::size_t>(p)]);
  }
  QCOMPARE(rows[5][0], QByteArray("share of the variance"));
  QCOMPARE(rows[5][1].toDouble(), map.Share[0]);
  // The weights: a row per weight of the table on show.
  page->ShowView(Explore::ViewId::Weights);
  auto* tables = Child<QComboBox>(page, "WeightTableBox");
  tables->setCurrentIndex(tables->findData(0));
  rows = save(Explore::ViewId::Weights);
  QCOMPARE(rows.size(), 1 + 8);
  QCOMPARE(rows[0].join(','), QByteArray("Table,To,From,Weight"));
  QCOMPARE(rows[2].join(','), QByteArray("Input to hidden,hidden unit 1,input unit 2,10"));
  // A view with no table of its own says so and writes nothing.
  QVERIFY(f.dialogs.Messages.empty());
  rows = save(Explore::ViewId::Diagram);
  QVERIFY(rows.isEmpty());
  QCOMPARE(f.dialogs.Messages.size(), std::size_t{1});
}

void ExploreHiddenTest::picturesOfEachView_data() {
  QTest::addColumn<int>("view");
  QTest::addColumn<QString>("element");  // an element the SVG of that view must hold
  QTest::newRow("weights") << static_cast<int>(Explore::ViewId::Weights) << "rect";
  QTest::newRow("fields") << static_cast<int>(Explore::ViewId::Fields) << "image";
  QTest::newRow("tree") << static_cast<int>(Explore::ViewId::Tree) << "polyline";
  QTest::newRow("map") << static_cast<int>(Explore::ViewId::Map) << "circle";
}

// Save Picture (PNG at the view's size, SVG with its elements) and Copy Picture of each view.
void ExploreHiddenTest::picturesOfEachView() {
  QFETCH(int, view);
  QFETCH(QString, element);
  Fixture f;
  HandSetEncoder(f);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(static_cast<Explore::ViewId>(view));
  const QSize size = page->View(static_cast<Explore::ViewId>(view))->size();
  QTemporaryDir dir;
  const QString png = dir.filePath("picture.png"), svg = dir.filePath("picture.svg");
  quorvel::testing::AnswerPicturesAsPng(page, png);
  QTest::mouseClick(Child<QPushButton>(page, "SavePicture"), Qt::LeftButton);
  QImage image;
  QVERIFY(image.load(png, "PNG"));
  QCOMPARE(image.size(), size);
  QVERIFY(page->SavePictureTo(svg));
  QFile file(svg);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  QVERIFY2(text.contains("<" + element.toLatin1() + " "), qPrintable(element));
  page->CopyPicture();
  QCOMPARE(QApplication::clipboard()->image().size(), size);
  QVERIFY(f.dialogs.Messages.empty());
}

QTEST_MAIN(ExploreHiddenTest)
#include "tst_explore_hidden.moc"
