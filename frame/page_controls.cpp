/*
 * Builds named, placed labels and buttons that a non-null parent owns and deletes with itself.
 */
#include "frame/page_controls.h"

namespace quorvel {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect where, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setGeometry(where);
  if (bold) {
    // A copy: making it bold leaves the label unchanged until setFont() hands it back, with family
    // and size kept.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect where) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(where);
  return button;
}

}  // namespace quorvel
