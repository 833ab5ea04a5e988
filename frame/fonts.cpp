#include "frame/fonts.h"

#include <QApplication>
#include <QFont>

namespace quorvel {

void InstallFontSubstitutions() {
  // Liberation Sans and Mono (fonts-liberation) share the widths of Arial and Courier New;
  // the dialog font MS Sans Serif is closest in shape and width to Liberation Sans.
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans"});
  QFont::insertSubstitutions("Courier", {"Liberation Mono", "DejaVu Sans Mono"});
  QFont::insertSubstitutions("Courier New", {"Liberation Mono", "DejaVu Sans Mono"});
  QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "DejaVu Serif"});

  QFont font("MS Sans Serif");
  font.setPointSizeF(8.25);
  QApplication::setFont(font);
}

}  // namespace quorvel
