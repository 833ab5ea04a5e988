/*
 * Builds the fonts and the icon that the launcher's windows share and registers both with the
 * application.
 */
#include "uninstall/look.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace uninstall {

QFont DesignFont(double points, bool bold) {
  QFont font(QString::fromLatin1(kDesignFamily));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void InstallFonts() {
  QFont::insertSubstitution(QString::fromLatin1(kDesignFamily), QStringLiteral("Liberation Sans"));
  QApplication::setFont(DesignFont(8.25));
}

QIcon ProgramIcon() {
  // Drawn here rather than left to an icon plugin, which a system may lack.
  QSvgRenderer renderer(QStringLiteral(":/quorvel/org.quorvel.QuorvelLite.svg"));
  QIcon icon;
  // A picture that cannot be loaded gives a null icon, not a set of blank pixmaps.
  if (!renderer.isValid()) return icon;
  for (const int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting ends before the pixmap is handed on, since a pixmap should not be copied while a
    // painter is active on it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

void SetProgramIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace uninstall
