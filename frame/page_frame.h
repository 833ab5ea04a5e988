#pragma once
// The scrollable page frame every page carries: two scroll bars and a corner that appear when
// the window is smaller than the page's design size, and slide the page's direct children.

#include <QObject>
#include <QPointer>

class QScrollBar;
class QWidget;

namespace quorvel {

class PageFrame : public QObject {
  Q_OBJECT
 public:
  // The page's outer design size in twips (client size plus 120 x 405 twips of borders),
  // the bars' thickness and the corner's size in twips.
  struct Design {
    int WidthTwips = 0;
    int HeightTwips = 0;
    int BarTwips = 330;
    int CornerTwips = 375;
  };

  enum class State { NoBars, HorizontalOnly, VerticalOnly, BothBars };

  // Creates HorFormScroll, VerFormScroll and Corner as hidden children of `page` and follows the
  // page's resize events. The page's client size at design is set by the page itself.
  PageFrame(QWidget* page, Design design);

  // Start-up step: hides the horizontal bar, the vertical bar and the corner, then runs the
  // resize rule (which shows what a window below the design size needs).
  void StartUp();

  // The resize rule: picks one of the four states from the outer size (strict comparisons) and
  // sizes, places and shows the bars, ranges = design size minus the whole client size. A bar
  // hidden because the window is at least the design size in its direction goes back to 0, so
  // the controls return to their design places. Arrows step ten screen pixels, the track a page.
  void ApplyResizeRule();

  // The setup page's addition: the bars' sizes, maxima and steps at load.
  void ApplySetupPageAddition();

  State CurrentState() const;
  QScrollBar* HorFormScroll() const;
  QScrollBar* VerFormScroll() const;
  QWidget* Corner() const;
  int LastHorizontalValue() const { return lastHorizontal_; }
  int LastVerticalValue() const { return lastVertical_; }
  const Design& DesignSize() const { return design_; }

  // Outer window size in twips: client size plus the design borders.
  int OuterWidthTwips() const;
  int OuterHeightTwips() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShiftControlsHorizontally();
  void ShiftControlsVertically();

  QWidget* page_;
  Design design_;
  QPointer<QScrollBar> hor_;
  QPointer<QScrollBar> ver_;
  QPointer<QWidget> corner_;
  short lastHorizontal_ = 0;
  short lastVertical_ = 0;
};

}  // namespace quorvel
