#include "explore/full_screen.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "explore/explore_view.h"
#include "explore/picture_export.h"

namespace quorvel {

FullScreenView::FullScreenView(QWidget* page) : QWidget(page, Qt::Window) {
  setObjectName(QStringLiteral("FullScreenView"));
  setWindowTitle(QStringLiteral("Explore The Network -- Quorvel-lite"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FullScreenView::Toggle(ExploreView* view) {
  if (isVisible()) {
    close();
    view_ = nullptr;
    return;
  }
  view_ = view;
  showFullScreen();
}

void FullScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (view_.isNull()) return;
  painter.setFont(view_->font());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const double scale = PictureScale(size(), view_->font());
  painter.scale(scale, scale);
  view_->RenderPicture(painter, QSize(static_cast<int>(std::lround(width() / scale)),
                                      static_cast<int>(std::lround(height() / scale))));
}

// F11 closes it again; Escape too, except during a run, where Escape ends the run as everywhere.
void FullScreenView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11 || event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvel
