#include "frame/page_frame.h"

#include "frame/keyboard.h"

#include <QEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "frame/twips.h"

namespace quorvel {
namespace {

// Bar values and maxima are 16-bit.
constexpr int kBarLimit = 32767;

// A length in twips as a bar maximum or step: nearest integer, ties to even, within 0..32767.
int BarLength(double twips) {
  const double rounded = std::nearbyint(twips);  // default rounding mode: ties to even
  return static_cast<int>(std::clamp(rounded, 0.0, static_cast<double>(kBarLimit)));
}

// The controls the shift routines move: direct child widgets of the page, except the corner,
// every scroll bar (not only the frame's own) and child windows (message boxes and the like).
bool IsShifted(const QWidget* page, const QObject* child, const QWidget* corner) {
  const auto* widget = qobject_cast<const QWidget*>(child);
  if (widget == nullptr || widget == corner) return false;
  if (widget->parentWidget() != page || widget->isWindow()) return false;
  if (qobject_cast<const QScrollBar*>(widget) != nullptr) return false;
  // The focus mark follows the control it marks by itself.
  if (qobject_cast<const FocusRing*>(widget) != nullptr) return false;
  return true;
}

// Ten screen pixels in twips: what an arrow of either bar moves.
const int kArrowStep = BarLength(10.0 * kTwipsPerPixel);

// A track click moves the controls by what the bar shows of the page: its own length.
void SetPageStep(QScrollBar* bar, int lengthPx) { bar->setPageStep(std::max(kArrowStep, BarLength(Twips(lengthPx)))); }

}  // namespace

PageFrame::PageFrame(QWidget* page, Design design) : QObject(page), page_(page), design_(design) {
  const int bar = Px(design_.BarTwips);
  const int corner = Px(design_.CornerTwips);

  hor_ = new QScrollBar(Qt::Horizontal, page_);
  hor_->setObjectName("HorFormScroll");
  hor_->setGeometry(0, 0, bar, bar);

  ver_ = new QScrollBar(Qt::Vertical, page_);
  ver_->setObjectName("VerFormScroll");
  ver_->setGeometry(0, 0, bar, bar);

  for (QScrollBar* b : {hor_.data(), ver_.data()}) {
    b->setRange(0, 0);
    b->setValue(0);
    // An arrow moves the controls ten screen pixels; the track moves them a page (set with
    // the bar's length by the resize rule). A step of one twip would move nothing visible.
    b->setSingleStep(kArrowStep);
    b->setPageStep(kArrowStep);
    b->hide();
  }

  corner_ = new QWidget(page_);
  corner_->setObjectName("Corner");
  corner_->setAutoFillBackground(true);
  corner_->setBackgroundRole(QPalette::Button);
  corner_->setGeometry(0, 0, corner, corner);
  corner_->hide();

  // valueChanged covers both the bar's Scroll (thumb dragged, with tracking) and its Change
  // (arrow, track, end of a drag, a value set by the program or clamped to a lower maximum).
  connect(hor_, &QScrollBar::valueChanged, this, [this] { ShiftControlsHorizontally(); });
  connect(ver_, &QScrollBar::valueChanged, this, [this] { ShiftControlsVertically(); });

  page_->installEventFilter(this);
}

int PageFrame::OuterWidthTwips() const { return Twips(page_->width()) + kBorderWidthTwips; }
int PageFrame::OuterHeightTwips() const { return Twips(page_->height()) + kBorderHeightTwips; }

QScrollBar* PageFrame::HorFormScroll() const { return hor_; }
QScrollBar* PageFrame::VerFormScroll() const { return ver_; }
QWidget* PageFrame::Corner() const { return corner_; }

PageFrame::State PageFrame::CurrentState() const {
  const bool h = hor_ && !hor_->isHidden();
  const bool v = ver_ && !ver_->isHidden();
  if (h && v) return State::BothBars;
  if (h) return State::HorizontalOnly;
  if (v) return State::VerticalOnly;
  return State::NoBars;
}

void PageFrame::StartUp() {
  if (!hor_ || !ver_ || !corner_) return;
  hor_->hide();
  ver_->hide();
  corner_->hide();
  // The rule also runs on a window of at least the design size: it brings back controls that
  // an earlier scroll left displaced.
  ApplyResizeRule();
}

void PageFrame::ApplyResizeRule() {
  if (!hor_ || !ver_ || !corner_) return;
  const bool shortWide = OuterWidthTwips() < design_.WidthTwips;
  const bool shortHigh = OuterHeightTwips() < design_.HeightTwips;

  // Client size in pixels and twips; lengths that come out negative (a client area smaller
  // than the bars) are clamped at 0, and the bars' values are left alone, so no displacement
  // is lost.
  const int cw = page_->width();
  const int ch = page_->height();
  const int horHeight = hor_->height();
  const int verWidth = ver_->width();
  const int horMax = BarLength(design_.WidthTwips - Twips(cw));
  const int verMax = BarLength(design_.HeightTwips - Twips(ch));

  // A lower maximum clamps the bar's value, which arrives as valueChanged and shifts the
  // controls back by the difference.
  if (shortWide && shortHigh) {
    ver_->resize(verWidth, std::max(0, ch - horHeight));
    hor_->resize(std::max(0, cw - verWidth), horHeight);
    hor_->setMaximum(horMax);
    hor_->move(hor_->x(), ch - horHeight);
    ver_->setMaximum(verMax);
    ver_->move(cw - verWidth, ver_->y());
    hor_->show();
    ver_->show();
    corner_->move(cw - corner_->width(), ch - corner_->height());
    corner_->show();
  } else if (shortWide) {
    hor_->resize(std::max(0, cw), horHeight);
    hor_->setMaximum(horMax);
    hor_->move(hor_->x(), ch - horHeight);
    hor_->show();
    ver_->hide();
    corner_->hide();
  } else if (shortHigh) {
    ver_->resize(verWidth, std::max(0, ch));
    ver_->setMaximum(verMax);
    ver_->move(cw - verWidth, ver_->y());
    ver_->show();
    hor_->hide();
    corner_->hide();
  } else {
    hor_->hide();
    ver_->hide();
    corner_->hide();
  }
  SetPageStep(hor_, hor_->width());
  SetPageStep(ver_, ver_->height());
  // A bar hidden because the window is at least the design size in its direction goes back to
  // 0, and its Change moves the controls back to their design places: otherwise a control
  // scrolled out of sight could no longer be reached once the window is large enough.
  if (!shortWide) hor_->setValue(0);
  if (!shortHigh) ver_->setValue(0);
  // The frame lies above the page's controls.
  hor_->raise();
  ver_->raise();
  corner_->raise();
}

void PageFrame::ApplySetupPageAddition() {
  if (!hor_ || !ver_) return;
  const int cw = page_->width();
  const int ch = page_->height();

  hor_->resize(std::max(0, cw), hor_->height());
  hor_->setMaximum(BarLength(design_.WidthTwips - Twips(cw)));
  hor_->setSingleStep(kArrowStep);
  SetPageStep(hor_, hor_->width());
  hor_->move(hor_->x(), ch - hor_->height());

  ver_->resize(ver_->width(), std::max(0, ch));
  ver_->setMaximum(BarLength(design_.HeightTwips - Twips(ch)));
  ver_->setSingleStep(kArrowStep);
  SetPageStep(ver_, ver_->height());
  ver_->move(cw - ver_->width(), ver_->y());
}

bool PageFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize) ApplyResizeRule();
  return QObject::eventFilter(watched, event);
}

// Controls are moved by whole pixels: each control sits Px(LastValue) pixels from where the
// page put it, and a shift moves it by the difference of the rounded old and new values, so
// no rounding error builds up over many small steps.
void PageFrame::ShiftControlsVertically() {
  if (!ver_) return;
  const short value = static_cast<short>(ver_->value());
  const int delta = Px(lastVertical_) - Px(value);
  if (delta != 0) {
    for (QObject* child : page_->children()) {
      if (!IsShifted(page_, child, corner_)) continue;
      auto* widget = static_cast<QWidget*>(child);
      widget->move(widget->x(), widget->y() + delta);
    }
  }
  lastVertical_ = value;
}

void PageFrame::ShiftControlsHorizontally() {
  if (!hor_) return;
  const short value = static_cast<short>(hor_->value());
  const int delta = Px(lastHorizontal_) - Px(value);
  if (delta != 0) {
    for (QObject* child : page_->children()) {
      if (!IsShifted(page_, child, corner_)) continue;
      auto* widget = static_cast<QWidget*>(child);
      widget->move(widget->x() + delta, widget->y());
    }
  }
  lastHorizontal_ = value;
}

}  // namespace quorvel
