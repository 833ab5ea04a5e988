#include "frame/page.h"

#include <QCloseEvent>
#include <QEvent>

#include "frame/twips.h"

namespace quorvel {

Page::Page(const QString& objectName, const QString& caption, PageFrame::Design design, QWidget* parent)
    : QWidget(parent, Qt::Window), frame_(this, design) {
  setObjectName(objectName);
  setWindowTitle(caption);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(TwipsSize(design.WidthTwips - kBorderWidthTwips, design.HeightTwips - kBorderHeightTwips));
}

bool Page::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    OnActivate();
    emit Activated();
  }
  return QWidget::event(event);
}

void Page::closeEvent(QCloseEvent* event) {
  emit Unloading();
  QWidget::closeEvent(event);
}

}  // namespace quorvel
