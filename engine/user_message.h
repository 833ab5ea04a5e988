#pragma once
// An outcome a user must see, returned by the engine as a value; pages show it in a message box.

#include <string>

namespace quorvel {

enum class MessageIcon { None, Exclamation, Critical, Question, Information };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct UserMessage {
  std::string Text;   // the message; lines separated by "\r" where the text is built of lines
  std::string Title;  // empty: the application's title
  MessageIcon Icon = MessageIcon::None;
  MessageButtons Buttons = MessageButtons::Ok;
};

}  // namespace quorvel
