#pragma once
// The launcher's message boxes, behind a seam so tests can answer them. Every box has one OK
// button, no icon and the program's title as its caption.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

namespace uninstall {

// The program's title, the caption of every message box.
inline constexpr const char* kProgramTitle = "uninstall";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` (lines joined by a carriage return) and returns when the user pressed OK.
  virtual void Show(QWidget* parent, const QString& text) = 0;
};

// The real boxes: QMessageBox, modal to its parent.
class QtMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text) override;
  // The box Show() runs, built but not shown.
  static std::unique_ptr<QMessageBox> Build(QWidget* parent, const QString& text);
};

// A test double: records each box and returns at once, as if OK were pressed.
class RecordingMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text) override;
  std::vector<QString> Texts;      // every box's text, in order
  std::function<void()> OnShow;    // runs while the box would be up (to look at the windows)
};

}  // namespace uninstall
