#pragma once
// The common controls the pages need: a slider with Scroll and Click events, an up-down spinner
// bound to a buddy text box, and a progress bar.

#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QWidget>

class QFrame;
class QToolButton;

namespace quorvel {

// A horizontal slider. Scroll() arrives while the user moves it (drag, track click, keys);
// Click() when the user clicks it with the mouse. Setting the value from code (setValue)
// emits neither, so a page's handlers do not react to it.
class Slider : public QSlider {
  Q_OBJECT
 public:
  Slider(int minimum, int maximum, int smallStep, int largeStep, QWidget* parent = nullptr);

 signals:
  void Scroll();
  void Click();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // At a fractional device pixel ratio (a scale of 1.5) the style's one-pixel ticks fall on
  // 1 or 2 device pixels by turns; they are drawn here on whole device pixels, all alike.
  void paintEvent(QPaintEvent* event) override;
};

// The slider position for a box's text: its number in hundredths, rounded halves to even and
// kept within the slider's range; a text that is not a number leaves the slider where it is.
int SliderPositionFor(const QLineEdit* box, const QSlider* slider);

// An up-down spinner with a buddy text box: each click of an arrow steps the value by `step`
// within minimum..maximum and writes it into the buddy's text as a whole number. It starts from
// the number typed in the buddy when that is a whole number, else from its own last value.
// Pages read the buddy, never the spinner. Up and Down in the buddy do what a click of the arrows
// does, so that a keyboard user need not type (the arrows themselves take no focus: the buddy is
// the one Tab stop of the pair).
class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(QLineEdit* buddy, int minimum, int maximum, int step, QWidget* parent = nullptr);

  int Value() const { return value_; }
  void SetValue(int value);
  void SetMaximum(int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  QLineEdit* Buddy() const { return buddy_; }

  // What one click of the up or down arrow does.
  void StepUp();
  void StepDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Step(int direction);
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int minimum_, maximum_, step_, value_;
};

// At a fractional device pixel ratio (a scale of 1.5) the scroll bars and the viewport of a list
// or text box are rounded out onto the device pixels of its frame's right and bottom lines, and
// those lines vanish. This draws the frame once more over them (the same style, the same place;
// nothing at whole ratios, where nothing is lost).
void KeepFrameOnTop(QFrame* area);
// KeepFrameOnTop for every list, table and text box of `page` (the page frame does it for every
// Page before it is first shown).
void KeepFramesOnTop(QWidget* page);

// The progress bar of a training run: a plain QProgressBar whose text is hidden.
class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
};

}  // namespace quorvel
