#include "uninstall/messages.h"

#include <QMessageBox>

namespace uninstall {

std::unique_ptr<QMessageBox> QtMessageBoxes::Build(QWidget* parent, const QString& text) {
  // A carriage return alone does not break a line in a label; a line feed does.
  QString shown = text;
  shown.replace(QChar('\r'), QChar('\n'));
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromLatin1(kProgramTitle), shown,
                                           QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

void QtMessageBoxes::Show(QWidget* parent, const QString& text) { Build(parent, text)->exec(); }

void RecordingMessageBoxes::Show(QWidget*, const QString& text) {
  Texts.push_back(text);
  if (OnShow) OnShow();
}

}  // namespace uninstall
