// The scrollable page frame on a small page of known design size: which bars show for which
// window size, their sizes and ranges, and how moving them slides the page's direct children.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "frame/page.h"
#include "frame/page_frame.h"
#include "frame/twips.h"

using quorvel::Page;
using quorvel::PageFrame;

Q_DECLARE_METATYPE(PageFrame::State)

namespace {

// Client area at design: 300 x 200 px = 4500 x 3000 twips; outer design size adds the borders.
constexpr int kClientW = 300;
constexpr int kClientH = 200;
constexpr int kDesignW = 4500 + 120;
constexpr int kDesignH = 3000 + 405;

// Where the page puts its controls (pixels).
const QPoint kLabelAt(10, 20);
const QPoint kButtonAt(250, 170);  // reaches into the bars' and the corner's area
const QPoint kGroupAt(120, 30);
const QPoint kGroupChildAt(5, 20);
const QPoint kLineAt(0, 100);
const QPoint kOtherBarAt(150, 5);

class TestPage : public Page {
 public:
  explicit TestPage(bool setupPage = false)
      : Page("TestPage", "Test page", PageFrame::Design{kDesignW, kDesignH, 330, 375}) {
    label = new QLabel("A label", this);
    label->setObjectName("Label1");
    label->setGeometry(QRect(kLabelAt, QSize(60, 15)));
    button = new QPushButton("Button", this);
    button->setGeometry(QRect(kButtonAt, QSize(50, 30)));
    group = new QGroupBox("Group", this);
    group->setGeometry(QRect(kGroupAt, QSize(80, 60)));
    groupChild = new QLabel("inside", group);
    groupChild->move(kGroupChildAt);
    line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(QRect(kLineAt, QSize(300, 2)));
    otherBar = new QScrollBar(Qt::Horizontal, this);
    otherBar->setGeometry(QRect(kOtherBarAt, QSize(100, 16)));
    if (setupPage) Frame().ApplySetupPageAddition();
    Frame().StartUp();
  }
  QScrollBar* Hor() { return Frame().HorFormScroll(); }
  QScrollBar* Ver() { return Frame().VerFormScroll(); }

  QLabel* label;
  QPushButton* button;
  QGroupBox* group;
  QLabel* groupChild;
  QFrame* line;
  QScrollBar* otherBar;
};

// The controls the frame moves, with where the page put them.
QList<QPair<QWidget*, QPoint>> MovedControls(TestPage& p) {
  return {{p.label, kLabelAt}, {p.button, kButtonAt}, {p.group, kGroupAt}, {p.line, kLineAt}};
}

void ExpectDisplaced(TestPage& p, int leftPx, int upPx) {
  for (const auto& [w, at] : MovedControls(p)) {
    QCOMPARE(w->pos(), at - QPoint(leftPx, upPx));
  }
  QCOMPARE(p.groupChild->pos(), kGroupChildAt);
  QCOMPARE(p.otherBar->pos(), kOtherBarAt);
}

void ResizeClient(TestPage& p, int w, int h) {
  p.resize(w, h);
  QTRY_COMPARE(p.size(), QSize(w, h));
}

// Shows the page at design size and waits for it.
void ShowAtDesign(TestPage& p) {
  p.show();
  QVERIFY(QTest::qWaitForWindowExposed(&p));
  QCOMPARE(p.size(), QSize(kClientW, kClientH));
}

// The point of a bar's "add line" arrow (bottom or right end).
QPoint AddArrow(QScrollBar* bar) {
  return bar->orientation() == Qt::Vertical ? QPoint(bar->width() / 2, bar->height() - 4)
                                            : QPoint(bar->width() - 4, bar->height() / 2);
}

}  // namespace

class TestPageFrame : public QObject {
  Q_OBJECT
 private:
  static void StateRows() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<PageFrame::State>("state");
    QTest::addColumn<QRect>("hor");     // geometry when shown
    QTest::addColumn<QRect>("ver");
    QTest::addColumn<QRect>("corner");
    QTest::addColumn<int>("horMax");    // twips
    QTest::addColumn<int>("verMax");

    // Bars are 330 twips = 22 px thick, the corner 375 twips = 25 px square.
    // Maxima: design size (outer) minus the whole client size, in twips.
    QTest::newRow("exactly design size") << QSize(300, 200) << PageFrame::State::NoBars << QRect() << QRect()
                                         << QRect() << 0 << 0;
    QTest::newRow("larger than design") << QSize(400, 320) << PageFrame::State::NoBars << QRect() << QRect()
                                        << QRect() << 0 << 0;
    QTest::newRow("one pixel narrower") << QSize(299, 200) << PageFrame::State::HorizontalOnly
                                        << QRect(0, 178, 299, 22) << QRect() << QRect() << 4620 - 299 * 15 << 0;
    QTest::newRow("narrower, taller") << QSize(200, 400) << PageFrame::State::HorizontalOnly
                                      << QRect(0, 378, 200, 22) << QRect() << QRect() << 4620 - 3000 << 0;
    QTest::newRow("one pixel lower") << QSize(300, 199) << PageFrame::State::VerticalOnly << QRect()
                                     << QRect(278, 0, 22, 199) << QRect() << 0 << 3405 - 199 * 15;
    QTest::newRow("both short") << QSize(250, 150) << PageFrame::State::BothBars << QRect(0, 128, 228, 22)
                                << QRect(228, 0, 22, 128) << QRect(225, 125, 25, 25) << 4620 - 3750
                                << 3405 - 2250;
    // A window exactly 120 x 405 twips smaller outside than inside: the borders count in the test.
    QTest::newRow("client one border smaller") << QSize(292, 173) << PageFrame::State::BothBars
                                               << QRect(0, 151, 270, 22) << QRect(270, 0, 22, 151)
                                               << QRect(267, 148, 25, 25) << 4620 - 4380 << 3405 - 2595;
  }

  static void CheckState(TestPage& p) {
    QFETCH(PageFrame::State, state);
    QFETCH(QRect, hor);
    QFETCH(QRect, ver);
    QFETCH(QRect, corner);
    QFETCH(int, horMax);
    QFETCH(int, verMax);
    QCOMPARE(p.Frame().CurrentState(), state);
    const bool h = state == PageFrame::State::HorizontalOnly || state == PageFrame::State::BothBars;
    const bool v = state == PageFrame::State::VerticalOnly || state == PageFrame::State::BothBars;
    QCOMPARE(p.Hor()->isHidden(), !h);
    QCOMPARE(p.Ver()->isHidden(), !v);
    QCOMPARE(p.Frame().Corner()->isHidden(), state != PageFrame::State::BothBars);
    if (h) {
      QCOMPARE(p.Hor()->geometry(), hor);
      QCOMPARE(p.Hor()->maximum(), horMax);
    }
    if (v) {
      QCOMPARE(p.Ver()->geometry(), ver);
      QCOMPARE(p.Ver()->maximum(), verMax);
    }
    if (state == PageFrame::State::BothBars) QCOMPARE(p.Frame().Corner()->geometry(), corner);
  }

 private slots:
  void statesOnResize_data() { StateRows(); }
  void statesOnResize() {
    QFETCH(QSize, client);
    TestPage p;
    ShowAtDesign(p);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::NoBars);
    ResizeClient(p, client.width(), client.height());
    CheckState(p);
  }

  // The start-up step at load picks the same state for a page that is already too small.
  void statesAtStartUp_data() { StateRows(); }
  void statesAtStartUp() {
    QFETCH(QSize, client);
    TestPage p;
    p.resize(client);
    p.Frame().StartUp();
    CheckState(p);
  }

  // A state change back to a larger window hides what is no longer needed.
  void barsHideAgain() {
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::BothBars);
    ResizeClient(p, 250, 220);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::HorizontalOnly);
    QCOMPARE(p.Hor()->width(), 250);
    ResizeClient(p, 320, 150);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::VerticalOnly);
    QCOMPARE(p.Ver()->height(), 150);
    ResizeClient(p, 300, 200);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::NoBars);
  }

  // The bars and the corner lie above a control that reaches under them.
  void frameAboveControls() {
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 290, 195);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::BothBars);
    QVERIFY(p.button->geometry().intersects(p.Hor()->geometry()));
    QCOMPARE(p.childAt(p.Hor()->geometry().center()), p.Hor());
    QCOMPARE(p.childAt(p.Ver()->geometry().center()), p.Ver());
    QCOMPARE(p.childAt(p.Frame().Corner()->geometry().bottomRight()), p.Frame().Corner());
  }

  // Moving a bar by the thumb (Scroll) or by the program (Change) slides the page's direct
  // children; the corner, every scroll bar and controls inside a frame stay.
  void shiftMovesDirectChildren_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("drag");
    QTest::newRow("vertical, thumb dragged") << true << true;
    QTest::newRow("vertical, value set") << true << false;
    QTest::newRow("horizontal, thumb dragged") << false << true;
    QTest::newRow("horizontal, value set") << false << false;
  }
  void shiftMovesDirectChildren() {
    QFETCH(bool, vertical);
    QFETCH(bool, drag);
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    QScrollBar* bar = vertical ? p.Ver() : p.Hor();
    const QRect horAt = p.Hor()->geometry();
    const QRect verAt = p.Ver()->geometry();
    const QRect cornerAt = p.Frame().Corner()->geometry();
    if (drag) {
      bar->setSliderDown(true);
      bar->setSliderPosition(300);
      bar->setSliderDown(false);
    } else {
      bar->setValue(300);
    }
    QCOMPARE(bar->value(), 300);
    ExpectDisplaced(p, vertical ? 0 : 20, vertical ? 20 : 0);
    QCOMPARE(p.Frame().LastVerticalValue(), vertical ? 300 : 0);
    QCOMPARE(p.Frame().LastHorizontalValue(), vertical ? 0 : 300);
    QCOMPARE(p.Hor()->geometry(), horAt);
    QCOMPARE(p.Ver()->geometry(), verAt);
    QCOMPARE(p.Frame().Corner()->geometry(), cornerAt);
    // Back to 0 puts everything where the page put it.
    bar->setValue(0);
    ExpectDisplaced(p, 0, 0);
  }

  // A real drag of the thumb with the mouse: wherever it ends, the controls sit exactly the
  // rounded bar value (in pixels) from their design places.
  void mouseDragKeepsInvariant() {
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    QScrollBar* bar = p.Ver();
    const QPoint start(bar->width() / 2, 30);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    for (int dy = 3; dy <= 30; dy += 3) QTest::mouseMove(bar, start + QPoint(0, dy));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(0, 30));
    const int value = bar->value();
    QVERIFY(value > 0);
    QCOMPARE(p.Frame().LastVerticalValue(), value);
    ExpectDisplaced(p, 0, quorvel::Px(value));
  }

  // On every page, the setup page as the others, an arrow moves the controls ten screen pixels
  // (150 twips) and a click on the track a page: the bar's own length.
  void arrowsAndTrackStep_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("setupPage");
    QTest::newRow("vertical") << true << false;
    QTest::newRow("horizontal") << false << false;
    QTest::newRow("setup page, vertical") << true << true;
    QTest::newRow("setup page, horizontal") << false << true;
  }
  void arrowsAndTrackStep() {
    QFETCH(bool, vertical);
    QFETCH(bool, setupPage);
    TestPage p(setupPage);
    ShowAtDesign(p);
    ResizeClient(p, 200, 120);  // maxima 4620 - 3000 = 1620 and 3405 - 1800 = 1605
    QScrollBar* bar = vertical ? p.Ver() : p.Hor();
    QCOMPARE(bar->singleStep(), 150);
    // The horizontal bar is 200 - 22 = 178 px long, the vertical one 120 - 22 = 98 px.
    const int page = vertical ? 98 * 15 : 178 * 15;
    QCOMPARE(bar->pageStep(), page);

    QTest::mouseClick(bar, Qt::LeftButton, {}, AddArrow(bar));
    QCOMPARE(bar->value(), 150);
    ExpectDisplaced(p, vertical ? 0 : 10, vertical ? 10 : 0);

    // The track beside the arrow, beyond the thumb.
    const QPoint track = vertical ? QPoint(bar->width() / 2, bar->height() - 30) : QPoint(bar->width() - 30, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, track);
    const int expected = std::min(bar->maximum(), 150 + page);
    QCOMPARE(bar->value(), expected);
    ExpectDisplaced(p, vertical ? 0 : quorvel::Px(expected), vertical ? quorvel::Px(expected) : 0);
  }

  // The setup page's addition sizes and places the bars at load like the resize rule, and
  // the start-up step that follows shows none on a page at its design size.
  void setupPageAdditionAtDesignSize() {
    TestPage p(true);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::NoBars);
    QCOMPARE(p.Hor()->geometry(), QRect(0, 178, 300, 22));
    QCOMPARE(p.Ver()->geometry(), QRect(278, 0, 22, 200));
    QCOMPARE(p.Hor()->maximum(), 120);
    QCOMPARE(p.Ver()->maximum(), 405);
  }

  // After scrolling, a window of at least the design size in a direction hides that bar, puts
  // its value back to 0 and the controls back in their places in that direction; the other
  // direction keeps its bar and displacement. Short again, the bar comes back at 0.
  void enlargingMovesControlsBack_data() {
    QTest::addColumn<QSize>("larger");
    QTest::addColumn<PageFrame::State>("state");
    QTest::addColumn<int>("left");  // displacement left after enlarging, px
    QTest::addColumn<int>("up");
    QTest::newRow("both directions") << QSize(500, 400) << PageFrame::State::NoBars << 0 << 0;
    QTest::newRow("exactly the design size") << QSize(300, 200) << PageFrame::State::NoBars << 0 << 0;
    QTest::newRow("height only") << QSize(250, 400) << PageFrame::State::HorizontalOnly << 40 << 0;
    QTest::newRow("width only") << QSize(500, 150) << PageFrame::State::VerticalOnly << 0 << 20;
  }
  void enlargingMovesControlsBack() {
    QFETCH(QSize, larger);
    QFETCH(PageFrame::State, state);
    QFETCH(int, left);
    QFETCH(int, up);
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    p.Hor()->setValue(600);
    p.Ver()->setValue(300);
    ExpectDisplaced(p, 40, 20);
    ResizeClient(p, larger.width(), larger.height());
    QCOMPARE(p.Frame().CurrentState(), state);
    ExpectDisplaced(p, left, up);
    QCOMPARE(p.Frame().LastHorizontalValue(), left == 0 ? 0 : 600);
    QCOMPARE(p.Frame().LastVerticalValue(), up == 0 ? 0 : 300);
    ResizeClient(p, 250, 150);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::BothBars);
    QCOMPARE(p.Hor()->value(), left == 0 ? 0 : 600);
    QCOMPARE(p.Ver()->value(), up == 0 ? 0 : 300);
    ExpectDisplaced(p, left, up);
  }

  // A larger window lowers the maximum below the value: the bar clamps its value and the
  // controls move back by the difference.
  void shrinkingRangeMovesBack() {
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    p.Ver()->setValue(p.Ver()->maximum());
    QCOMPARE(p.Ver()->value(), 1155);
    ExpectDisplaced(p, 0, 77);
    ResizeClient(p, 250, 180);  // maximum 3405 - 2700 = 705
    QCOMPARE(p.Ver()->maximum(), 705);
    QCOMPARE(p.Ver()->value(), 705);
    QCOMPARE(p.Frame().LastVerticalValue(), 705);
    ExpectDisplaced(p, 0, 47);
  }

  // A client area smaller than the bars: nothing fails, nothing loses its displacement.
  void tinyWindow() {
    TestPage p;
    ShowAtDesign(p);
    ResizeClient(p, 250, 150);
    p.Hor()->setValue(450);
    p.Ver()->setValue(150);
    ResizeClient(p, 10, 5);
    QCOMPARE(p.Frame().CurrentState(), PageFrame::State::BothBars);
    QCOMPARE(p.Hor()->width(), 0);
    QCOMPARE(p.Ver()->height(), 0);
    QCOMPARE(p.Hor()->value(), 450);
    QCOMPARE(p.Ver()->value(), 150);
    ExpectDisplaced(p, 30, 10);
    ResizeClient(p, 250, 150);
    QCOMPARE(p.Hor()->geometry(), QRect(0, 128, 228, 22));
    ExpectDisplaced(p, 30, 10);
  }
};

QTEST_MAIN(TestPageFrame)
#include "tst_page_frame.moc"
