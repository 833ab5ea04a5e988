#pragma once
// The view on show, full screen for a projector (F11 opens and closes it): the same picture as
// Save Picture draws, its text grown with the screen, redrawn whenever the view is.

#include <QPointer>
#include <QWidget>

namespace quorvel {

class ExploreView;

class FullScreenView : public QWidget {
  Q_OBJECT
 public:
  // A window of its own, child of `page` so that it takes input whenever the page does.
  explicit FullScreenView(QWidget* page);
  // Shows `view` full screen, or closes when it shows one already.
  void Toggle(ExploreView* view);
  const ExploreView* Shown() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<ExploreView> view_;
};

}  // namespace quorvel
