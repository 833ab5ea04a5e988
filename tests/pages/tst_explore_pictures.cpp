// Pictures fit for slides: Save Picture writes the type chosen in its dialog (adding its suffix),
// at the size chosen, with text that grows with the picture, an SVG font this machine has, a
// surface smoothed rather than blocky; the SSE chart page's picture saves from its context menu.

#include <QApplication>
#include <QChartView>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "engine/start_values.h"
#include "explore/explore.h"
#include "explore/explore_views.h"
#include "explore/picture_export.h"
#include "pages/multilayer.h"
#include "pages/jitter_plot.h"
#include "pages/plot_sse_data.h"
#include "explore_fixture.h"
#include "page_test_support.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

const char* const kXor = "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0";

// Height in pixels of the dark ink in rows top..bottom of the image's middle third.
int InkHeight(const QImage& image, int top, int bottom) {
  int first = -1, last = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = image.width() / 3; x < 2 * image.width() / 3; ++x)
      if (qGray(image.pixel(x, y)) < 100) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

struct Trained : ExploreFixture {
  Explore* page = nullptr;
  bool Train() {
    if (!Load(kXor)) return false;
    auto* setup = qobject_cast<Multilayer*>(app.Open(PageId::Multilayer));
    setup->findChild<QLineEdit*>("SweepsBox")->setText("300");
    setup->findChild<QLineEdit*>("PrintSweepsBox")->setText("10");
    page = OpenExplore();
    if (page == nullptr) return false;
    QTest::mouseClick(setup->findChild<QPushButton*>("StartTraining"), Qt::LeftButton);
    return true;
  }
};

}  // namespace

class ExplorePicturesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void typeChosenDecidesFormatAndSuffix_data();
  void typeChosenDecidesFormatAndSuffix();
  void textGrowsWithThePicture_data();
  void textGrowsWithThePicture();
  void svgNamesAFontOfThisMachine();
  void surfaceIsSmoothNotBlocky();
  void sseChartSavesFromItsContextMenu_data();
  void sseChartSavesFromItsContextMenu();
};

void ExplorePicturesTest::typeChosenDecidesFormatAndSuffix_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("filter");  // 0 PNG, 1 SVG
  QTest::addColumn<QString>("written");
  QTest::addColumn<QByteArray>("start");
  QTest::newRow("SVG chosen, no suffix") << "curve" << 1 << "curve.svg" << QByteArray("<?xml");
  QTest::newRow("PNG chosen, no suffix") << "curve" << 0 << "curve.png" << QByteArray("\x89PNG");
  QTest::newRow("SVG chosen, its suffix") << "curve.svg" << 1 << "curve.svg" << QByteArray("<?xml");
  QTest::newRow("a suffix of its own is kept") << "curve.picture" << 1 << "curve.picture" << QByteArray("<?xml");
}

void ExplorePicturesTest::typeChosenDecidesFormatAndSuffix() {
  QFETCH(QString, name);
  QFETCH(int, filter);
  QFETCH(QString, written);
  QFETCH(QByteArray, start);
  Trained f;
  QVERIFY(f.Train());
  f.page->ShowView(Explore::ViewId::Curve);
  QTemporaryDir dir;
  QSize asked;
  f.page->Pictures.FileName = [&](QWidget*, const QString&, const QString&, QString* chosen) {
    *chosen = PictureFilter().split(";;").at(filter);
    return dir.filePath(name);
  };
  f.page->Pictures.Size = [&](QWidget*, const QSize&) {
    asked = QSize(640, 360);
    return std::optional<QSize>(asked);
  };
  QTest::mouseClick(f.page->findChild<QPushButton*>("SavePicture"), Qt::LeftButton);
  QFile file(dir.filePath(written));
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
  QVERIFY(file.readAll().startsWith(start));
  if (written != name) QVERIFY(!QFile::exists(dir.filePath(name)));
  // A size is asked for PNG only.
  QCOMPARE(asked.isValid(), filter == 0);
  if (filter == 0) QCOMPARE(QImage(dir.filePath(written)).size(), QSize(640, 360));
}

void ExplorePicturesTest::textGrowsWithThePicture_data() {
  QTest::addColumn<int>("view");
  QTest::addColumn<QSize>("size");
  for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
    const QByteArray suffix = " " + QByteArray::number(size.width());
    QTest::newRow("curve" + suffix) << int(Explore::ViewId::Curve) << size;
    QTest::newRow("surface" + suffix) << int(Explore::ViewId::Surface) << size;
  }
}

// The title's ink (capitals to descenders) is at least 1.5 % of the picture's height, which a
// label of 2 % of it makes; at the screen's font it would be well under 1 %.
void ExplorePicturesTest::textGrowsWithThePicture() {
  QFETCH(int, view);
  QFETCH(QSize, size);
  Trained f;
  QVERIFY(f.Train());
  f.page->ShowView(static_cast<Explore::ViewId>(view));
  const QImage image = ViewImage(*f.page->View(static_cast<Explore::ViewId>(view)), size);
  QCOMPARE(image.size(), size);
  const int ink = InkHeight(image, 0, size.height() * 8 / 100);
  QVERIFY2(ink >= size.height() * 15 / 1000, qPrintable(QString("title ink %1 px").arg(ink)));
}

void ExplorePicturesTest::svgNamesAFontOfThisMachine() {
  Trained f;
  QVERIFY(f.Train());
  const QStringList families = QFontDatabase::families();
  for (int v = 0; v <= static_cast<int>(Explore::ViewId::Runs); ++v) {
    f.page->ShowView(static_cast<Explore::ViewId>(v));
    const QString svg = QString::fromUtf8(ViewSvg(*f.page->View(static_cast<Explore::ViewId>(v))));
    const QRegularExpression attribute("font-family=\"([^\"]*)\"");
    auto match = attribute.globalMatch(svg);
    int seen = 0;
    while (match.hasNext()) {
      const QStringList named = match.next().captured(1).split(", ");
      QCOMPARE(named.size(), 2);
      QVERIFY2(families.contains(named.at(0)), qPrintable(named.at(0)));
      QCOMPARE(named.at(1), QString("sans-serif"));
      ++seen;
    }
    QVERIFY2(seen > 0, "no font named");
  }
}

// A gentle slope of activity over a 1920-pixel surface changes colour at hundreds of places in
// a row; blocky cells (128 across) could change colour only at their 127 borders.
void ExplorePicturesTest::surfaceIsSmoothNotBlocky() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  HandSetLine(f.state, 1.5, 0.5, -1.0);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Surface);
  const QSize size(1920, 1080);
  const QImage image = ViewImage(*page->Surface(), size);
  const double scale = PictureScale(size, page->Surface()->font());
  const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
  const QRectF area = page->Surface()->PlotArea(logical);
  const int y = qRound(area.center().y() * scale);
  int changes = 0;
  for (int x = qRound(area.left() * scale) + 4; x < qRound(area.right() * scale) - 4; ++x)
    changes += image.pixel(x, y) != image.pixel(x - 1, y);
  QVERIFY2(changes > 2 * DecisionSurface::kCells, qPrintable(QString("%1 colour changes in a row").arg(changes)));
}

void ExplorePicturesTest::sseChartSavesFromItsContextMenu_data() {
  QTest::addColumn<bool>("jitter");
  QTest::newRow("the SSE chart page's chart") << false;
  QTest::newRow("the jittered density plot") << true;
}

// The SSE chart page's and the density plot's pictures save from a context menu of their own,
// as PNG at the size chosen.
void ExplorePicturesTest::sseChartSavesFromItsContextMenu() {
  QFETCH(bool, jitter);
  Trained f;
  QVERIFY(f.Train());
  f.app.Open(PageId::TestMultilayer);  // records the responses the plot draws
  QApplication::processEvents();
  QTemporaryDir dir;
  PictureQuestions* questions = nullptr;
  QWidget* picture = nullptr;
  QWidget* page = nullptr;
  if (jitter) {
    auto* plot = qobject_cast<JitterPlot*>(f.app.Open(PageId::JitterPlot));
    QVERIFY(plot);
    QVERIFY(QTest::qWaitForWindowExposed(plot));
    plot->UnitBox()->setText("1");
    QTest::mouseClick(plot->PatternOK(), Qt::LeftButton);
    questions = plot->Pictures();
    picture = plot->MyJitter();
    page = plot;
  } else {
    auto* chartPage = qobject_cast<PlotSSEdata*>(f.app.Open(PageId::PlotSSEdata));
    QVERIFY(chartPage);
    QVERIFY(QTest::qWaitForWindowExposed(chartPage));
    questions = chartPage->Pictures();
    picture = chartPage->SSEgraph()->viewport();
    page = chartPage;
  }
  const QSize pageSize = page->size();
  questions->FileName = [&](QWidget*, const QString&, const QString&, QString* chosen) {
    *chosen = PictureFilter().split(";;").at(0);
    return dir.filePath("chart");
  };
  questions->Size = [](QWidget*, const QSize&) { return std::optional<QSize>(QSize(1920, 1080)); };
  // The menu opens; its first entry is taken as a user would.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    menu->setActiveAction(menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), picture->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(picture, &event);
  const QImage saved(dir.filePath("chart.png"));
  QCOMPARE(saved.size(), QSize(1920, 1080));
  // Not blank: what the page drew is there.
  int dark = 0;
  for (int y = 0; y < saved.height(); y += 4)
    for (int x = 0; x < saved.width(); x += 4) dark += qGray(saved.pixel(x, y)) < 128;
  QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
  // Nothing of the page moved.
  QCOMPARE(page->size(), pageSize);
  QVERIFY(f.dialogs.Messages.empty());
}

QTEST_MAIN(ExplorePicturesTest)
#include "tst_explore_pictures.moc"
