/*
 * Asks and informs the user through one of three interchangeable implementations. The windowed one
 * sends its calls through ShowWindow, which builds a modal dialog, waits until it closes and
 * returns whether it was accepted; just Confirm uses that answer. The text one writes to a stream
 * and agrees at once, and the recording one appends to a list and returns a preset answer.
 */
#include "packaging/uninstaller/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace platform_uninstaller {

namespace {

// One window: the text, the lines below it, and the buttons; true when accepted.
bool ShowWindow(const QString& text, const QString& details, QDialogButtonBox::StandardButtons buttons,
                const std::function<void(QWidget*)>& onShown) {
  // The window is on the stack and owns the widgets made with new below, so they go when the
  // function returns.
  QDialog window;
  window.setObjectName(QStringLiteral("UninstallerWindow"));
  window.setWindowTitle(QString::fromLatin1(kTitle));
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(text, &window);
  label->setObjectName(QStringLiteral("Text"));
  // Without this, QLabel could take text holding tags for rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  if (!details.isEmpty()) {
    auto* lines = new QPlainTextEdit(details, &window);
    lines->setObjectName(QStringLiteral("Details"));
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(lines);
  }
  auto* box = new QDialogButtonBox(buttons, &window);
  layout->addWidget(box);
  QObject::connect(box, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  // Escape and the window's close button reject too, so for Confirm they count as No.
  QObject::connect(box, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  // Removing is not the default: Enter alone does not say Yes.
  if (QPushButton* no = box->button(QDialogButtonBox::No)) no->setDefault(true);
  window.resize(640, details.isEmpty() ? 160 : 420);
  window.show();
  // exec starts with a fresh result, so an answer the hook gives right here is lost; it has to
  // arrive once exec is running.
  if (onShown) onShown(&window);
  return window.exec() == QDialog::Accepted;
}

}  // namespace

bool QtUninstallerDialogs::Confirm(const QString& text, const QString& details) {
  return ShowWindow(text, details, QDialogButtonBox::Yes | QDialogButtonBox::No, OnShown);
}

void QtUninstallerDialogs::Report(const QString& text, const QString& details) {
  ShowWindow(text, details, QDialogButtonBox::Ok, OnShown);
}

void QtUninstallerDialogs::Refuse(const QString& text) { ShowWindow(text, {}, QDialogButtonBox::Ok, OnShown); }

bool AnsweringYes::Confirm(const QString& text, const QString& details) {
  // Flushed so that the text is out before the caller acts on the Yes.
  out_ << text << "\n" << details << "\n" << Qt::flush;
  return true;
}

void AnsweringYes::Report(const QString& text, const QString& details) {
  out_ << text << "\n" << details << "\n" << Qt::flush;
}

void AnsweringYes::Refuse(const QString& text) { out_ << text << "\n" << Qt::flush; }

bool RecordingDialogs::Confirm(const QString& text, const QString& details) {
  Windows.push_back({QStringLiteral("confirm"), text, details});
  return Answer;
}

void RecordingDialogs::Report(const QString& text, const QString& details) {
  Windows.push_back({QStringLiteral("report"), text, details});
}

void RecordingDialogs::Refuse(const QString& text) { Windows.push_back({QStringLiteral("refuse"), text, {}}); }

}  // namespace platform_uninstaller
