#pragma once
// What a user without a mouse needs from a page, given in one place so the pages keep their
// design code: Enter presses the focused button as Space does, the focused control keeps the
// plain keys it uses from a window-wide shortcut, Tab into a group of options
// lands on the checked one (the arrow keys move within the group), and a focus mark of
// FocusRing's width and contrast shows where the keys go, from the first moment on.

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace quorvel {

// Called once for a page, before it is first shown (the page frame does it for every Page).
void PrepareForKeyboard(QWidget* page);

// The focus mark: a ring drawn around the window's focused control, outside it, over the page
// (it takes no mouse clicks and changes no control). One per window.
class FocusRing : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 2;       // pixels
  static constexpr int kGap = 1;         // between the control and the ring
  static inline const QColor kColour{0x0b, 0x3d, 0x91};  // dark blue: > 8:1 against the page's grey

  explicit FocusRing(QWidget* window);
  // The control the ring is drawn around, or nullptr.
  QWidget* Target() const { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* focused);
  void Place();
  QWidget* window_;
  QPointer<QWidget> target_;
};

}  // namespace quorvel
