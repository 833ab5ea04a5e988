/*
 * Turns messages and questions into boxes, real or scripted. Show unpacks an engine message and
 * hands it to the virtual Message, so the same call reaches either a Qt box or the recording
 * double. Wherever no definite button comes back, both versions answer No to a Yes/No box and Ok
 * to the others.
 */
#include "frame/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace quorvel {
namespace {

// The pair goes first: replacing lone "\r" first would turn "a\r\nb" into "a\n\nb", with a blank
// line between.
QString Lines(QString text) {
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

QString TitleOr(const QString& title) { return title.isEmpty() ? QString(kApplicationTitle) : title; }

QMessageBox::StandardButton ToQt(DialogAnswer a) {
  switch (a) {
    case DialogAnswer::Ok: return QMessageBox::Ok;
    case DialogAnswer::Cancel: return QMessageBox::Cancel;
    case DialogAnswer::Yes: return QMessageBox::Yes;
    case DialogAnswer::No: return QMessageBox::No;
  }
  // Reached only by a value outside the enumerators, since the switch handles each of them.
  return QMessageBox::Ok;
}

}  // namespace

void SetApplicationTitle() { QCoreApplication::setApplicationName(kApplicationTitle); }

DialogAnswer Dialogs::Show(QWidget* parent, const UserMessage& m) {
  // The default has to be a button the box really shows, so a Yes/No box gets Yes instead of Ok.
  return Message(parent, QString::fromStdString(m.Text), QString::fromStdString(m.Title), m.Icon, m.Buttons,
                 m.Buttons == MessageButtons::YesNo ? DialogAnswer::Yes : DialogAnswer::Ok);
}

DialogAnswer QtDialogs::Message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                                MessageButtons buttons, DialogAnswer defaultAnswer) {
  QMessageBox box(parent);
  box.setWindowTitle(TitleOr(title));
  box.setText(Lines(text));
  switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
  }
  switch (buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  // Comes after setStandardButtons, because Qt looks the default up among the buttons the box
  // already has.
  box.setDefaultButton(ToQt(defaultAnswer));
  switch (box.exec()) {
    case QMessageBox::Cancel: return DialogAnswer::Cancel;
    case QMessageBox::Yes: return DialogAnswer::Yes;
    case QMessageBox::No: return DialogAnswer::No;
    // Ok lands here, as does a result not named above; in a Yes/No box that counts as No, so
    // consent is given only by pressing Yes.
    default: return buttons == MessageButtons::YesNo ? DialogAnswer::No : DialogAnswer::Ok;
  }
}

std::optional<QString> QtDialogs::Input(QWidget* parent, const QString& prompt, const QString& title,
                                        const QString& defaultText) {
  bool ok = false;
  // Only the flag tells a cancel from an empty entry: accepting an empty box returns an empty
  // string, not nullopt.
  const QString answer = QInputDialog::getText(parent, TitleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

DialogAnswer ScriptedDialogs::Message(QWidget*, const QString& text, const QString& title, MessageIcon icon,
                                      MessageButtons buttons, DialogAnswer defaultAnswer) {
  // Recorded as passed in: an empty title stays empty and "\r" stays "\r", unlike in the real box.
  Messages.push_back({text, title, icon, buttons, defaultAnswer});
  if (MessageAnswers.empty()) return buttons == MessageButtons::YesNo ? DialogAnswer::No : DialogAnswer::Ok;
  const DialogAnswer a = MessageAnswers.front();
  MessageAnswers.pop_front();
  return a;
}

std::optional<QString> ScriptedDialogs::Input(QWidget*, const QString& prompt, const QString& title,
                                              const QString& defaultText) {
  Inputs.push_back({prompt, title, defaultText});
  if (InputAnswers.empty()) return std::nullopt;
  // An entry may itself be nullopt, a scripted cancel that still uses up its turn: a queue of
  // nullopt, "a" gives a cancel, then "a", then cancels.
  const bool answered = InputAnswers.front().has_value();
  const QString text = answered ? *InputAnswers.front() : QString();
  InputAnswers.pop_front();
  if (!answered) return std::nullopt;
  return text;
}

}  // namespace quorvel
