#include "explore/full_screen.h"

#include <QCoreApplication>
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
// Space and Right arrow go on to the page, which paces the run with them: a key does not pass
// from this window to its parent by itself.
void FullScreenView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11 || event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Right) && parentWidget() != nullptr) {
    QCoreApplication::sendEvent(parentWidget(), event);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvel
