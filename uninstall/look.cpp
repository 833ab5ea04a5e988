/*
 * Builds fonts by the design's family name and lets a substitution pick the real one, so
 * DesignFont never names the replacement.
 */
#include "uninstall/look.h"

#include <QApplication>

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

}  // namespace uninstall
