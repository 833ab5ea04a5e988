#pragma once
// The seam through which every message box and input box goes, so tests can answer them.

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "engine/user_message.h"

class QWidget;

namespace quorvel {

// The application's title, carried by every box that has no title of its own.
inline const char* const kApplicationTitle = "Quorvel-lite";

// Names the program kApplicationTitle for the window system. It sets no display name, which
// the window system would append to every window's and box's title: titles stay the pages' own.
void SetApplicationTitle();

enum class DialogAnswer { Ok, Cancel, Yes, No };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a message box and returns the button pressed. An empty title means the application's
  // title. Lines of the text may be separated by "\r" or "\n".
  virtual DialogAnswer Message(QWidget* parent, const QString& text, const QString& title,
                               MessageIcon icon = MessageIcon::None, MessageButtons buttons = MessageButtons::Ok,
                               DialogAnswer defaultAnswer = DialogAnswer::Ok) = 0;
  // Shows an input box; returns the answer, or nullopt when the user cancels.
  virtual std::optional<QString> Input(QWidget* parent, const QString& prompt, const QString& title,
                                       const QString& defaultText = {}) = 0;

  // Convenience for a message the engine returned.
  DialogAnswer Show(QWidget* parent, const UserMessage& message);
};

// The real boxes: QMessageBox and QInputDialog, modal to their parent.
class QtDialogs : public Dialogs {
 public:
  DialogAnswer Message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons, DialogAnswer defaultAnswer) override;
  std::optional<QString> Input(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& defaultText) override;
};

// A test double: records every box and answers from queues (Ok / empty-cancel when they run dry).
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    QString Text, Title;
    MessageIcon Icon = MessageIcon::None;
    MessageButtons Buttons = MessageButtons::Ok;
    DialogAnswer Default = DialogAnswer::Ok;
  };
  struct Asked {
    QString Prompt, Title, DefaultText;
  };

  DialogAnswer Message(QWidget* parent, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons, DialogAnswer defaultAnswer) override;
  std::optional<QString> Input(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& defaultText) override;

  std::deque<DialogAnswer> MessageAnswers;              // answers to the next message boxes
  std::deque<std::optional<QString>> InputAnswers;      // answers to the next input boxes
  std::vector<Shown> Messages;                          // every message box shown, in order
  std::vector<Asked> Inputs;                            // every input box shown, in order
};

}  // namespace quorvel
