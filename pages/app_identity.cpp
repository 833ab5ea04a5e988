#include "pages/app_identity.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quorvel {

QIcon ApplicationIcon() {
  // Drawn here rather than left to an icon plugin, which a system may lack.
  QSvgRenderer renderer(QStringLiteral(":/quorvel/org.quorvel.QuorvelLite.svg"));
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

void SetApplicationIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QGuiApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace quorvel
