// The jittered density plot page: where the dots of a hidden unit land, what a plot clears and a
// darkening keeps, the title, the refused unit numbers, the up-down's range and the page's
// controls at load.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/random.h"
#include "frame/controls.h"
#include "frame/dialogs.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "pages/jitter_plot.h"

using namespace quorvel;

namespace {

// Patterns of the fixture and the activities of its three hidden units: unit 1 is 0.1 on odd and
// 0.9 on even patterns, unit 2 is 0.5 everywhere, unit 3 is 0 on odd and 1 on even patterns.
constexpr int kPatterns = 120;
// The default count: init() builds the app with it, and a test that needs another count calls
// MakeApp again.
constexpr int kHidden = 3;
// MakeApp and SeededTwin both seed with this value, so a test can replay the numbers the page
// draws.
constexpr std::uint64_t kSeed = 20261218;

// Serves twice: BuildState stores these values in the state, and the expectations compute from
// them again. So Activity(1, 7) is 0.1 and Activity(3, 8) is 1.0 on both sides.
double Activity(int unit, int pattern) {
  const bool odd = pattern % 2 == 1;
  switch (unit) {
    case 1: return odd ? 0.1 : 0.9;
    case 2: return 0.5;
    case 3: return odd ? 0.0 : 1.0;
    default: return 0.0;  // slot 0 belongs to no unit
  }
}

// Patterns and units count from 1. With numHidden 0 the inner loop stores nothing, and the tests
// that plot unit 0 rely on its slot reading as 0.
void BuildState(NetworkState& s, int numHidden) {
  s.NumPatterns = kPatterns;
  s.NumHidden = numHidden;
  s.HiddenResponses.Allocate(kPatterns, numHidden);
  for (int p = 1; p <= kPatterns; ++p)
    for (int h = 1; h <= numHidden; ++h) s.HiddenResponses(p, h) = Activity(h, p);
}

// Dark pixels of the band below the axis and the ticks, column by column.
using DotMap = std::map<int, std::set<int>>;

// Values -1 and 0 fall in the same pixel row (76 when the area is 229 rows high), so the band
// starts one row lower, at 77. Dots of heights 0 to 4 also land in row 76 and are left out, here
// and in AddExpectedDots alike.
int FirstBandRow(const JitterPictureBox& box) { return box.PixelY(-1) + 1; }

// Rows are kept as a set, so two dots on the same pixel count once. A column can therefore hold
// fewer rows than patterns were plotted in it.
DotMap BandDots(const JitterPictureBox& box) {
  DotMap dots;
  const QImage& image = box.Image();
  // The match is exact: a blended shade, such as the edge of a smoothed letter, is not taken for a
  // dot.
  const QRgb fore = box.ForeColor().rgb();
  for (int y = FirstBandRow(box); y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == fore) dots[x].insert(y);
  return dots;
}

// Where `passes` passes over all patterns put their dots for `unit`, drawing the heights from
// `twin` in pattern order, added to `dots`.
void AddExpectedDots(DotMap& dots, const JitterPictureBox& box, RandomGenerator& twin, int unit, int passes) {
  // The order must be pass by pass and pattern by pattern within a pass. The twin hands out its
  // numbers in sequence, so swapping the loops would give the dots other heights.
  for (int pass = 0; pass < passes; ++pass)
    for (int p = 1; p <= kPatterns; ++p) {
      const int x = box.PixelX(jitter::DotX(Activity(unit, p)));
      // The twin draws a number for each pattern, even if the dot is then left out below. Skipping
      // a draw would put the later dots out of step with the page.
      const int y = box.PixelY(jitter::DotY(twin.Next()));
      // Leaves out the same rows as BandDots, and also a dot of height 1000, which falls on row
      // 229 of 229 and so just off the image.
      if (y >= FirstBandRow(box) && y < box.Image().height()) dots[x].insert(y);
    }
}

// Gives row counts instead of the rows themselves to keep a failure message short, so two maps
// that differ only in the heights can read the same.
QString Describe(const DotMap& dots) {
  QStringList parts;
  for (const auto& [column, rows] : dots) parts << QString("column %1: %2 rows").arg(column).arg(rows.size());
  return parts.join(", ");
}

// Looks the column up with find because operator[] would add it and cannot be used on a const map.
// A column without dots counts as 0.
int RowsIn(const DotMap& dots, int column) {
  const auto it = dots.find(column);
  return it == dots.end() ? 0 : static_cast<int>(it->second.size());
}

// The rows of the image above the dots' highest row: title, labels, axis and ticks.
QImage Head(const JitterPictureBox& box) { return box.Image().copy(0, 0, box.Image().width(), box.PixelY(0)); }

// The text of the unit box goes between the two parts exactly as typed, so "03" or " 2" appears in
// the title unchanged.
const QString kTitleStart = "Jittered Density Plot Of Hidden Unit ";
const QString kTitleEnd = " Activities";

}  // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every row starts with a
// new state, new dialogs and a new app. Plotting tests open the page, click its buttons and then
// read the box's persistent image, comparing it with dots worked out from Activity and a second
// generator seeded alike.
class TstJitterPlot : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The tests close the page's window again and again, and closing the last window would
    // otherwise ask the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Keeps number texts such as "2.4" independent of the machine's regional settings wherever the
    // default QLocale is used.
    QLocale::setDefault(QLocale::c());
  }

  void init() { MakeApp(kHidden); }

  // Also called by hand, before an app is replaced. The page goes first, then the app, while the
  // state and the dialogs it was built on still exist.
  void cleanup() {
    app_->Close(PageId::JitterPlot);
    // Objects given to deleteLater() are normally destroyed by a running event loop. None is
    // running here, so the pending deletions are delivered by hand before the app goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  // ---- the mapping from values to the plot ----

  void dotPlaces_data() {
    QTest::addColumn<double>("activity");
    // A row's values must have exactly the type of their column, hence the f on the float literals
    // here and in the next table.
    QTest::addColumn<float>("expectedX");
    QTest::newRow("0") << 0.0 << 0.0f;
    QTest::newRow("0.1") << 0.1 << 100.0f;
    QTest::newRow("0.9") << 0.9 << 900.0f;
    QTest::newRow("1") << 1.0 << 1000.0f;
    // Single precision: 1000 x 0.123456789 is 123.456789, kept to a float's 24 bits.
    QTest::newRow("0.123456789") << 0.123456789 << 123.456789f;
  }
  void dotPlaces() {
    QFETCH(double, activity);
    QFETCH(float, expectedX);
    QCOMPARE(jitter::DotX(activity), expectedX);
  }

  void dotHeights_data() {
    QTest::addColumn<float>("random");
    QTest::addColumn<int>("expectedY");
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("one half") << 0.5f << 500;
    // 1/16 and 3/16 are exact floats whose thousandfold ends in .5: halves go to the even side.
    QTest::newRow("62.5 to even 62") << 0.0625f << 62;
    QTest::newRow("187.5 to even 188") << 0.1875f << 188;
    // The product is a single-precision number like the random number: for the float nearest
    // 0.0255 it is exactly 25.5 and goes to 26 (in double it would be 25.4999995, giving 25);
    // for the float nearest 0.0485 it is 48.5 and goes to 48 (double: 48.5000014, giving 49).
    QTest::newRow("single-precision product 25.5") << 0x1.a1cacp-6f << 26;
    QTest::newRow("single-precision product 48.5") << 0x1.8d4fep-5f << 48;
    QTest::newRow("0.2494 down") << 0.2494f << 249;
    QTest::newRow("0.2496 up") << 0.2496f << 250;
    // This float is 1 - 2^-24. Times 1000 it is about 999.99994, which rounds to 1000, so the
    // largest height is reachable although the random number stays below 1.
    QTest::newRow("largest float below 1") << std::nextafter(1.0f, 0.0f) << 1000;
  }
  void dotHeights() {
    QFETCH(float, random);
    QFETCH(int, expectedY);
    QCOMPARE(jitter::DotY(random), expectedY);
  }

  void userToPixel_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("expected");
    // 1500 units over the inner area of the box: 501 pixels across, 229 down.
    QTest::newRow("left edge") << -250.0 << -250.0 << 501 << 0;
    QTest::newRow("x 0: 83.5 lies in pixel 83") << 0.0 << -250.0 << 501 << 83;
    QTest::newRow("x 100: 116.9") << 100.0 << -250.0 << 501 << 116;
    QTest::newRow("x 1000: 417.5") << 1000.0 << -250.0 << 501 << 417;
    QTest::newRow("just inside the right edge") << 1249.0 << -250.0 << 501 << 500;
    QTest::newRow("right edge is off the area") << 1250.0 << -250.0 << 501 << 501;
    // -1 x 501 / 1500 is -0.334, which must go down to -1. Cutting off the fraction would give 0
    // and draw the point on the left edge.
    QTest::newRow("left of the area") << -251.0 << -250.0 << 501 << -1;
    QTest::newRow("top edge") << -500.0 << -500.0 << 229 << 0;
    QTest::newRow("y 0: 76.3") << 0.0 << -500.0 << 229 << 76;
    QTest::newRow("y -1: 76.2, same row as y 0") << -1.0 << -500.0 << 229 << 76;
    QTest::newRow("y 999: 228.8") << 999.0 << -500.0 << 229 << 228;
    QTest::newRow("y 1000 is the bottom edge, off the area") << 1000.0 << -500.0 << 229 << 229;
    // The scaled value is far too large for an int, so the result stops at the first pixel past
    // the area.
    QTest::newRow("far off to the right") << 1e30 << -250.0 << 501 << 501;
    // No pixel fits this value, so it gets -1, which is off the area like a point left of it.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -250.0 << 501 << -1;
  }
  void userToPixel() {
    QFETCH(double, value);
    QFETCH(double, start);
    QFETCH(int, pixels);
    QFETCH(int, expected);
    // Both axes span 1500 units: x runs from -250 to 1250 and y from -500 to 1000. Only the start
    // and the pixel count differ between the rows.
    QCOMPARE(jitter::UserToPixel(value, start, 1500.0, pixels), expected);
  }

  // ---- the page at load ----

  void controlsAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("text");
    QTest::newRow("PatternLabel") << "PatternLabel" << TwipsRect(960, 720, 5895, 735) << 9.0 << true
                                  << "Use the control to the left to select one of the network's hidden units.  "
                                     "When you press the Ok button, a jittered density plot of the hidden unit's "
                                     "activities will be created and displayed.";
    QTest::newRow("UnitBox") << "UnitBox" << TwipsRect(7530, 901, 468, 372) << 10.5 << false << "1";
    QTest::newRow("PatternOK") << "PatternOK" << TwipsRect(8640, 841, 492, 492) << 10.5 << true << "Ok";
    QTest::newRow("MyJitter") << "MyJitter" << TwipsRect(1320, 1920, 7575, 3495) << 14.25 << true << "";
    QTest::newRow("Darken") << "Darken" << TwipsRect(1320, 5520, 2292, 732) << 9.75 << true
                            << "Artificially Darken The Bands Using Repeated Plotting";
    QTest::newRow("CloseThisForm") << "CloseThisForm" << TwipsRect(6600, 5520, 2292, 732) << 12.0 << true
                                   << "Exit This Page";
  }
  void controlsAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(QString, text);
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QString("Create Jittered Density Plots For Selected Hidden Units"));
    QCOMPARE(page->size(), TwipsSize(10650, 6900));
    auto* control = page->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->font().family(), QString("Arial"));
    QCOMPARE(control->font().pointSizeF(), points);
    QCOMPARE(control->font().bold(), bold);
    // Each cast gives null for another kind of widget, so a control that is none of these three is
    // checked for its place and font alone.
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* box = qobject_cast<QLineEdit*>(control)) QCOMPARE(box->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
  }

  void plotIsHiddenAndEmptyAtLoad() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    QVERIFY(box->isHidden());
    // The persistent image covers exactly the inner area, inside the sunken border.
    QCOMPARE(box->frameShadow(), QFrame::Sunken);
    // Shows that the border takes up room. For a box without one, the size comparison below would
    // hold for the outer size as well.
    QVERIFY(box->contentsRect().width() < box->width());
    QCOMPARE(box->Image().size(), box->contentsRect().size());
    QCOMPARE(box->Image().pixelColor(0, 0), box->BackColor());
    QCOMPARE(box->Image().pixelColor(box->Image().width() - 1, box->Image().height() - 1), box->BackColor());
    QVERIFY(BandDots(*box).empty());
  }

  // The range starts at 0, not 1, because unit 0 is accepted by the page. At either end a further
  // click leaves the number as it is.
  void upDownRunsFromNoUnitToTheLastHiddenUnit_data() {
    QTest::addColumn<int>("numHidden");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("up from the first") << 3 << "1" << true << "2";
    QTest::newRow("up stops at NumHidden") << 3 << "3" << true << "3";
    QTest::newRow("down to unit 0") << 3 << "1" << false << "0";
    QTest::newRow("down stops at 0") << 3 << "0" << false << "0";
    QTest::newRow("one hidden unit, up from 1") << 1 << "1" << true << "1";
    QTest::newRow("no hidden units, up from 0") << 0 << "0" << true << "0";
  }
  void upDownRunsFromNoUnitToTheLastHiddenUnit() {
    QFETCH(int, numHidden);
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(QString, after);
    // Replaces the app init() made, so that the state holds this row's count before the page opens
    // and takes its range from it.
    MakeApp(numHidden);
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    QCOMPARE(page->UnitUpDown()->Maximum(), numHidden);
    QCOMPARE(page->UnitUpDown()->Minimum(), 0);
    // The arrows go on from the text in the box, so setting the text is enough to choose the
    // starting number.
    page->UnitBox()->setText(start);
    auto* arrow = page->UnitUpDown()->findChild<QToolButton*>(up ? "UpArrow" : "DownArrow");
    QVERIFY(arrow);
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(page->UnitBox()->text(), after);
  }

  // ---- plotting ----

  void twoActivitiesGiveTwoBandsAtTheirColumns() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    // The twin has to be made before the click, because SeededTwin also restarts the state's
    // generator and each plotted dot draws one number from it.
    RandomGenerator twin = SeededTwin();

    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(box->isVisible());

    const DotMap dots = BandDots(*box);
    const int at100 = box->PixelX(100), at900 = box->PixelX(900);
    QCOMPARE(int(dots.size()), 2);
    QVERIFY2(dots.count(at100) && dots.count(at900), qPrintable(Describe(dots)));
    // Each band is spread over the band's height: dots in its top and its bottom quarter.
    const int top = FirstBandRow(*box), height = box->Image().height() - top;
    // With 229 rows the band covers rows 77 to 228, 152 in all. The highest dot must then lie
    // above row 115 and the lowest at row 191 or below, which 60 dots per column are enough to
    // reach with this seed.
    for (int column : {at100, at900}) {
      const std::set<int>& rows = dots.at(column);
      QVERIFY2(*rows.begin() < top + height / 4, qPrintable(QString("column %1 starts low").arg(column)));
      QVERIFY2(*rows.rbegin() >= top + 3 * height / 4, qPrintable(QString("column %1 ends high").arg(column)));
    }
    // Every pattern got its own dot, one pixel, at the height of its own random number.
    DotMap expected;
    AddExpectedDots(expected, *box, twin, 1, 1);
    QVERIFY2(dots == expected, qPrintable(Describe(dots) + " against " + Describe(expected)));
    QCOMPARE(box->Image().pixelColor(at100, *dots.at(at100).begin()), box->ForeColor());
    QCOMPARE(box->Image().pixelColor(at100 + 1, *dots.at(at100).begin()), box->BackColor());
    QCOMPARE(box->Image().pixelColor(at100 - 1, *dots.at(at100).begin()), box->BackColor());
  }

  // Finds the ticks in the drawn image instead of computing their columns, so the dots are
  // compared with what was really painted.
  void activitiesZeroAndOneLandOnTheEndTicks() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    page->UnitBox()->setText("3");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);

    // The ticks are the only drawing in a row between the axis and the tick ends.
    const int tickRow = box->PixelY(-5) - 1;
    QVERIFY(tickRow > box->PixelY(-51));
    std::vector<int> ticks;
    for (int x = 0; x < box->Image().width(); ++x)
      if (box->Image().pixelColor(x, tickRow) == box->ForeColor()) ticks.push_back(x);
    QCOMPARE(int(ticks.size()), 5);
    // Each tick runs up from the axis, and the axis joins the end ticks.
    for (int x : ticks) QCOMPARE(box->Image().pixelColor(x, box->PixelY(-50)), box->ForeColor());
    // On the axis row the pixel before the first tick is background and the one after it is drawn,
    // so the axis begins exactly at that tick. The next check does the same for its right end.
    QCOMPARE(box->Image().pixelColor(ticks.front() - 1, box->PixelY(-5)), box->BackColor());
    QCOMPARE(box->Image().pixelColor(ticks.front() + 1, box->PixelY(-5)), box->ForeColor());
    QCOMPARE(box->Image().pixelColor(ticks.back() + 1, box->PixelY(-5)), box->BackColor());

    const DotMap dots = BandDots(*box);
    QCOMPARE(int(dots.size()), 2);
    QVERIFY2(dots.count(ticks.front()) && dots.count(ticks.back()), qPrintable(Describe(dots)));
  }

  void titleAndScaleLabels_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("unit");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("blank before") << " 2" << 2;
    QTest::newRow("blank after") << "2 " << 2;
    QTest::newRow("leading zero") << "03" << 3;
    QTest::newRow("decimal, rounds down") << "2.4" << 2;
    // Halves go to the even number, so 2.5 means unit 2. By the same rule 3.5 means 4, which the
    // refusal tests use as a number past the last unit.
    QTest::newRow("half, to even") << "2.5" << 2;
    QTest::newRow("no unit") << "0" << 0;
  }
  void titleAndScaleLabels() {
    QFETCH(QString, typed);
    QFETCH(int, unit);
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    page->UnitBox()->setText(typed);
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());

    // The list holds the title first and then the five scale labels, in the order they were
    // printed.
    const auto& printed = box->Printed();
    QCOMPARE(int(printed.size()), 6);
    QCOMPARE(printed[0].Text, kTitleStart + typed + kTitleEnd);
    QCOMPARE(printed[0].X, -125.0);
    QCOMPARE(printed[0].Y, -450.0);
    const QStringList labels = {"0.0", "0.25", "0.50", "0.75", "1.00"};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(printed[i + 1].Text, labels[i]);
      // Each label starts 40 units left of its scale value: -40 for 0, 210 for 250, and so on to
      // 960 for 1000.
      QCOMPARE(printed[i + 1].X, -40.0 + 250 * i);
      QCOMPARE(printed[i + 1].Y, -190.0);
    }
    // The title is drawn where it was printed: dark pixels in its rows, starting at its left.
    int firstDark = -1;
    // Goes column by column, so the first hit is the leftmost dark pixel. The break leaves just
    // the inner loop; the test on firstDark ends the outer one. A grey threshold is used because
    // letters may be drawn with smoothed edges.
    for (int x = 0; x < box->Image().width() && firstDark < 0; ++x)
      for (int y = box->PixelY(-450); y < box->PixelY(-300); ++y)
        if (qGray(box->Image().pixel(x, y)) < 128) {
          firstDark = x;
          break;
        }
    // With 501 columns the title starts at pixel 41 (125 x 501 / 1500 = 41.75), and the first
    // letter may begin up to four pixels later.
    QVERIFY(firstDark >= box->PixelX(-125));
    QVERIFY(firstDark < box->PixelX(-125) + 5);

    // The dots belong to the unit the text names.
    std::set<int> columns;
    // The columns alone identify the unit. With 501 columns, unit 1 gives 116 and 384, unit 2
    // gives 250, unit 3 gives 83 and 417, and unit 0 gives just 83. No twin is needed, since
    // heights are not compared.
    for (int p = 1; p <= kPatterns; ++p) columns.insert(box->PixelX(jitter::DotX(Activity(unit, p))));
    std::set<int> actual;
    for (const auto& entry : BandDots(*box)) actual.insert(entry.first);
    QVERIFY(actual == columns);
  }

  void plotAgainClearsAndSpreadsAnew() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    RandomGenerator twin = SeededTwin();
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    const DotMap first = BandDots(*box);
    DotMap discard;
    // These dots are thrown away. The call moves the twin past the 120 numbers of the first plot,
    // so that it is in step for the second.
    AddExpectedDots(discard, *box, twin, 1, 1);

    // The same unit again: the same two bands, only the new spread.
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    DotMap expected;
    AddExpectedDots(expected, *box, twin, 1, 1);
    const DotMap second = BandDots(*box);
    // Expected holds the second pass alone, so a dot left over from the first plot would make this
    // fail.
    QVERIFY2(second == expected, qPrintable(Describe(second) + " against " + Describe(expected)));
    QVERIFY(second != first);

    // Another unit: the old bands are gone.
    page->UnitBox()->setText("2");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    // Just the column is checked from here on, so the twin need not follow this plot.
    const DotMap third = BandDots(*box);
    QCOMPARE(int(third.size()), 1);
    QVERIFY2(third.count(box->PixelX(500)), qPrintable(Describe(third)));
    QCOMPARE(box->Printed().front().Text, kTitleStart + "2" + kTitleEnd);
  }

  void darkeningAddsWithoutClearing() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    RandomGenerator twin = SeededTwin();
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    DotMap expected;
    AddExpectedDots(expected, *box, twin, 1, 1);
    const QImage head = Head(*box);
    QVERIFY(head.pixelColor(box->PixelX(500), box->PixelY(-5)) == box->ForeColor());  // the axis is in it
    const DotMap before = BandDots(*box);

    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    // One darkening is 25 passes, which draw 3000 numbers after the 120 of the plot. They are
    // added to the dots already expected, because nothing may be cleared.
    AddExpectedDots(expected, *box, twin, 1, 25);
    const DotMap after = BandDots(*box);
    QVERIFY2(after == expected, qPrintable(Describe(after) + " against " + Describe(expected)));
    // One pass puts 60 dots in this column and the band has 152 rows, so there is room for the
    // repeated passes to fill more of them.
    QVERIFY(RowsIn(after, box->PixelX(100)) > RowsIn(before, box->PixelX(100)));
    // Title, labels, axis and ticks stay as they were; nothing is printed again.
    QCOMPARE(Head(*box), head);
    QCOMPARE(int(box->Printed().size()), 6);
    QVERIFY(dialogs_->Messages.empty());
  }

  void darkeningBeforeAnyPlotDrawsIntoTheHiddenBox() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    // The twin is used for the whole test, so the calls to AddExpectedDots must follow the order
    // of the clicks.
    RandomGenerator twin = SeededTwin();
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    QVERIFY(box->isHidden());
    DotMap expected;
    AddExpectedDots(expected, *box, twin, 1, 25);
    QVERIFY2(BandDots(*box) == expected, qPrintable(Describe(BandDots(*box))));
    QVERIFY(box->Printed().empty());
    // No title, no axis: the head holds dots only, in the two band columns.
    for (int y = 0; y < FirstBandRow(*box); ++y)
      for (int x = 0; x < box->Image().width(); ++x)
        if (box->Image().pixelColor(x, y) == box->ForeColor())
          QVERIFY2(x == box->PixelX(100) || x == box->PixelX(900), qPrintable(QString("pixel %1,%2").arg(x).arg(y)));

    // The next plot clears the darkening before it shows the box.
    page->UnitBox()->setText("2");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QVERIFY(box->isVisible());
    DotMap plotted;
    // The twin has already given out the darkening's 3000 numbers, so it goes on with exactly
    // those of this plot.
    AddExpectedDots(plotted, *box, twin, 2, 1);
    QVERIFY2(BandDots(*box) == plotted, qPrintable(Describe(BandDots(*box))));
  }

  // Darkening takes the unit from the box at the moment of the click but prints nothing, so the
  // title keeps naming the unit that was plotted last.
  void darkeningAnotherUnitKeepsTheOldTitle() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    RandomGenerator twin = SeededTwin();
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    DotMap expected;
    AddExpectedDots(expected, *box, twin, 1, 1);
    const QImage head = Head(*box);

    page->UnitBox()->setText("2");
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    AddExpectedDots(expected, *box, twin, 2, 25);
    const DotMap dots = BandDots(*box);
    QVERIFY2(dots == expected, qPrintable(Describe(dots)));
    QCOMPARE(int(dots.size()), 3);  // the old unit's two bands and the new unit's one
    QCOMPARE(box->Printed().front().Text, kTitleStart + "1" + kTitleEnd);
    QCOMPARE(Head(*box), head);
  }

  void boxShowsItsPersistentImage() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);  // drawn while hidden
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    // The format of a grabbed pixmap depends on the platform, and QImage equality also requires
    // equal formats, hence the conversion. The copy below cuts off the border, which the
    // persistent image does not contain.
    const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.copy(box->contentsRect()), box->Image());
  }

  void scrollingThePageKeepsThePlot() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    const QImage plotted = box->Image();
    const QPoint designPlace = box->pos();

    // A window narrower than the design: the horizontal bar slides the box 300 twips left.
    page->resize(TwipsSize(9000, 6900));
    QScrollBar* bar = page->Frame().HorFormScroll();
    // The bar need not show at once after the resize, so this keeps processing events until it is
    // visible or the wait runs out.
    QTRY_VERIFY(bar->isVisible());
    bar->setValue(300);
    // The bar's value is in twips while positions are in pixels, hence Px().
    QCOMPARE(box->pos(), designPlace - QPoint(Px(300), 0));
    QCOMPARE(box->Image(), plotted);
    QCoreApplication::processEvents();
    const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.copy(box->contentsRect()), plotted);
  }

  void plotsTheActivitiesTheMenuRecorded() {
    // Exclusive-or with two sigmoid hidden units and weights set by hand; the menu records the
    // hidden activities when it opens, and the plot puts each pattern's dot at its activity.
    cleanup();
    state_ = std::make_unique<NetworkState>();
    NetworkState& s = *state_;
    // The text holds four input pairs, 00, 01, 10 and 11, followed by the targets 0, 1, 1 and 0.
    const PatternFileResult read = ReadPatternText(s, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net");
    QVERIFY2(read.Ok, read.Message.c_str());
    s.NetworkType = std::string(kIntDev);
    AllocateNetwork(s);
    s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
    ApplyNetworkType(s);
    // The first index is the input and the second the hidden unit, so these lines set up unit 2,
    // the one plotted below.
    s.InputHiddenWeights(1, 2) = 2.0;
    s.InputHiddenWeights(2, 2) = -3.0;
    s.HiddenUnits[2].Threshold = 0.5;
    app_ = std::make_unique<App>(s, *dialogs_);
    app_->ExitHandler = [] {};
    // MakeApp registers just the plot page, but this test also needs the menu page, so the app is
    // built here with the full set.
    RegisterAllPages(*app_);
    // Has to come before the plot page: opening this page is what fills in the hidden activities
    // that the plot then reads.
    QVERIFY(app_->Open(PageId::TestMultilayer));
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    page->UnitBox()->setText("2");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);

    std::set<int> expected;
    for (int p = 1; p <= 4; ++p) {
      // For the four patterns the net input is 0.5, -2.5, 2.5 and -0.5, which gives activities of
      // about 0.622, 0.076, 0.924 and 0.378. With 501 columns they fall on pixels 291, 108, 392
      // and 209.
      const double net = 2.0 * s.InputPatterns(p, 1) - 3.0 * s.InputPatterns(p, 2) + 0.5;
      expected.insert(box->PixelX(1000.0 * (1.0 / (1.0 + std::exp(-net)))));
    }
    QCOMPARE(int(expected.size()), 4);  // four distinct activities, four bands
    std::set<int> actual;
    for (const auto& entry : BandDots(*box)) actual.insert(entry.first);
    QVERIFY(actual == expected);
    // cleanup() closes the plot page alone, so the menu page is closed here.
    app_->Close(PageId::TestMultilayer);
  }

  // The other tests mostly register the page themselves. This one checks that the full
  // registration also leads from the page's id to a JitterPlot.
  void theTrainerOpensThePage() {
    RegisterAllPages(*app_);
    QVERIFY(qobject_cast<JitterPlot*>(app_->Open(PageId::JitterPlot)));
  }

  // ---- refusals ----

  void unitNumbersThatAreNoUnitAreRefused_data() {
    QTest::addColumn<int>("numHidden");
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << 3 << "";
    QTest::newRow("letters") << 3 << "two";
    QTest::newRow("number and letters") << 3 << "2a";
    QTest::newRow("one past the last unit") << 3 << "4";
    QTest::newRow("rounds past the last unit") << 3 << "3.5";
    QTest::newRow("negative") << 3 << "-1";
    // Larger than a 32-bit int can hold (2147483647), so it must be refused as typed and not wrap
    // round to some unit number.
    QTest::newRow("beyond any whole number") << 3 << "99999999999";
    QTest::newRow("no hidden units, unit 1") << 0 << "1";
  }
  void unitNumbersThatAreNoUnitAreRefused() {
    QFETCH(int, numHidden);
    QFETCH(QString, typed);
    MakeApp(numHidden);
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    const QImage empty = box->Image();
    page->UnitBox()->setText(typed);

    // Plotting and darkening have to refuse in the same way: one message, nothing drawn, the box
    // still hidden and the typed text left for the user to correct.
    for (QPushButton* button : {page->PatternOK(), page->DarkenButton()}) {
      // Emptied before each click, so that the count of 1 below belongs to this button.
      dialogs_->Messages.clear();
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(dialogs_->Messages.size(), std::size_t(1));
      const auto& shown = dialogs_->Messages.front();
      QCOMPARE(shown.Text, QString("Choose a hidden unit from 0 to %1.").arg(numHidden));
      QCOMPARE(shown.Title, QString("Hidden Unit"));
      QCOMPARE(shown.Icon, MessageIcon::Exclamation);
      QCOMPARE(shown.Buttons, MessageButtons::Ok);
      QVERIFY(box->isHidden());
      QCOMPARE(box->Image(), empty);
      QCOMPARE(page->UnitBox()->text(), typed);
    }

    // A refused darkening after a plot leaves the plot as it was.
    page->UnitBox()->setText("0");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    const QImage plotted = box->Image();
    page->UnitBox()->setText(typed);
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QCOMPARE(box->Image(), plotted);
  }

  // The accepted range is then 0 to 0. Unit 0 reads as activity 0, so the plot and the darkening
  // both put their dots in the column of x 0.
  void noHiddenUnitsPlotsUnitZeroAtZero() {
    MakeApp(0);
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    JitterPictureBox* box = page->MyJitter();
    page->UnitBox()->setText("0");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QTest::mouseClick(page->DarkenButton(), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    const DotMap dots = BandDots(*box);
    QCOMPARE(int(dots.size()), 1);
    QVERIFY2(dots.count(box->PixelX(0)), qPrintable(Describe(dots)));
  }

  // ---- leaving ----

  void exitUnloadsAndTheNextOpeningStartsAfresh() {
    JitterPlot* page = OpenPage();
    QVERIFY(page);
    page->UnitBox()->setText("3");
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    // A QPointer turns null when its object is destroyed, which lets the test tell a page that was
    // deleted from one that is merely closed.
    QPointer<JitterPlot> gone = page;
    QTest::mouseClick(page->CloseThisForm(), Qt::LeftButton);
    QVERIFY(!app_->IsOpen(PageId::JitterPlot));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());

    // Changed while no page is open. The new page must take its range from the state as it is now,
    // and not carry over the old maximum of 3.
    state_->NumHidden = 2;
    JitterPlot* again = OpenPage();
    QVERIFY(again);
    QCOMPARE(again->UnitBox()->text(), QString("1"));
    QVERIFY(again->MyJitter()->isHidden());
    QVERIFY(BandDots(*again->MyJitter()).empty());
    QCOMPARE(again->UnitUpDown()->Maximum(), 2);
  }

 private:
  void MakeApp(int numHidden) {
    // init() has usually built an app already. It must be taken down before the state and the
    // dialogs it refers to are replaced below.
    if (app_) cleanup();
    state_ = std::make_unique<NetworkState>();
    BuildState(*state_, numHidden);
    state_->Random.Seed(kSeed);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    // An exit through this handler does nothing, so the test run goes on.
    app_->ExitHandler = [] {};
    app_->Register(PageId::JitterPlot, [](App& a) -> QWidget* { return new JitterPlot(a); });
  }

  // A second generator that gives the same numbers as the state's from here on.
  RandomGenerator SeededTwin() {
    // The state's generator starts over as well, so numbers drawn earlier do not matter. Call this
    // before the first draw that is to be predicted.
    state_->Random.Seed(kSeed);
    RandomGenerator twin;
    twin.Seed(kSeed);
    return twin;
  }

  // Gives null if the page did not open, is of another type or was not exposed in time. QVERIFY
  // cannot be used here, as it returns without a value, so callers check the pointer.
  JitterPlot* OpenPage() {
    auto* page = qobject_cast<JitterPlot*>(app_->Open(PageId::JitterPlot));
    if (page == nullptr || !QTest::qWaitForWindowExposed(page)) return nullptr;
    return page;
  }

  // Members are destroyed in reverse order. The app is declared last, so it goes before the
  // dialogs and the state it refers to.
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;
};

// Supplies main() with the application object that the widgets need. The class is defined in this
// source file, so the moc include has to follow it here.
QTEST_MAIN(TstJitterPlot)
#include "tst_jitter_plot.moc"
