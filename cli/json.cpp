/*
 * Writes strings and numbers as JSON text and reads sequences of JSON values back into trees.
 * ParseJsonSequence hands the text to one Reader, whose position moves only forward. Value looks
 * at the next character and passes control to the object, array, string or number routine, and the
 * first two call Value again for what they contain. A failure travels up as false, with the first
 * message kept in the reader. Numbers are only checked and stored as text here; AsDouble and
 * AsUnsigned convert them when a caller asks.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorvel::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed, and a UTF-8 byte from 0x80 up would then be negative and pass the
    // test for control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no spelling for infinity or NaN, so both become null.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Without a precision argument to_chars gives the shortest digits that read back to the same
  // double, and it ignores the locale: 0.1 gives "0.1", never "0,1".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

const JsonValue* JsonValue::Find(const std::string& name) const {
  const auto it = Members.find(name);
  return it == Members.end() ? nullptr : &it->second;
}

// The whole text must be consumed and the value must fit, so a number like 1e999 gives nullopt
// although it is valid JSON.
std::optional<double> JsonValue::AsDouble() const {
  if (Type != Kind::Number) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (result.ec != std::errc() || result.ptr != Text.data() + Text.size()) return std::nullopt;
  return value;
}

// Accepts plain digits only: "-1", "1.0" and "1e3" are numbers to the parser but give nullopt
// here, as does anything above 18446744073709551615. Going through a double instead would lose the
// low digits of large values.
std::optional<std::uint64_t> JsonValue::AsUnsigned() const {
  if (Type != Kind::Number) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (result.ec != std::errc() || result.ptr != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<bool> JsonValue::AsBool() const {
  if (Type == Kind::True) return true;
  if (Type == Kind::False) return false;
  return std::nullopt;
}

namespace {

// Recursive-descent reader; depth is bounded so a hostile file cannot exhaust the stack.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

  bool Value(JsonValue& out, int depth = 0) {
    SkipBlanks();
    // The outermost value has depth 0 and each enclosing array or object adds one, so 65 levels
    // pass and the 66th is refused.
    if (depth > 64) return Fail("nesting too deep");
    if (pos_ >= text_.size()) return Fail("a value was expected");
    const char c = text_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out.Type = JsonValue::Kind::String;
      return String(out.Text);
    }
    if (Word("true")) return out.Type = JsonValue::Kind::True, true;
    if (Word("false")) return out.Type = JsonValue::Kind::False, true;
    if (Word("null")) return out.Type = JsonValue::Kind::Null, true;
    // Whatever matched nothing above is tried as a number, so stray characters such as ']' after a
    // trailing comma end in "a value was expected".
    return Number(out);
  }

  // The position is where reading stopped, counted from 1. Nothing moves pos_ back after a
  // failure, so it still belongs to the message.
  std::string Error() const { return error_ + " at byte " + std::to_string(pos_ + 1); }

 private:
  bool Fail(std::string what) {
    // Only the first message is kept, because the innermost routine knows best what was wrong.
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r'))
      ++pos_;
  }
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool Expect(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return Fail(std::string("'") + c + "' was expected");
  }
  bool Object(JsonValue& out, int depth) {
    out.Type = JsonValue::Kind::Object;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    for (;;) {
      SkipBlanks();
      std::string name;
      // The check runs again after each comma, so a trailing comma as in {"a":1,} is refused.
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("a member name was expected");
      if (!String(name) || !Expect(':')) return false;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      // When a name occurs twice in one object, the later value replaces the earlier one.
      out.Members[name] = std::move(member);
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return Expect('}');
    }
  }
  bool Array(JsonValue& out, int depth) {
    out.Type = JsonValue::Kind::Array;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    for (;;) {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      out.Items.push_back(std::move(item));
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      return Expect(']');
    }
  }
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // The four hex digits are written out as UTF-8 in one to three bytes: 0x41 stays one
          // byte, 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
          unsigned code = 0;
          if (pos_ + 4 > text_.size()) return Fail("a short \\u escape");
          const auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
          // from_chars stops quietly at the first character that is not a hex digit, so the end
          // pointer has to be checked as well.
          if (r.ec != std::errc() || r.ptr != text_.data() + pos_ + 4) return Fail("a bad \\u escape");
          pos_ += 4;
          // Only what this program writes (control characters) needs to come back exactly.
          if (code < 0x80) out += static_cast<char>(code);
          else if (code < 0x800) out += static_cast<char>(0xC0 | (code >> 6)), out += static_cast<char>(0x80 | (code & 0x3F));
          else out += static_cast<char>(0xE0 | (code >> 12)), out += static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
               out += static_cast<char>(0x80 | (code & 0x3F));
          break;
        }
        default: return Fail("a bad escape in a string");
      }
    }
    return Fail("an unterminated string");
  }
  bool Number(JsonValue& out) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    // A leading 0 must stand alone: "0.5" goes on to the fraction, while "01" leaves the 1 unread
    // and is refused by the digit test further down.
    if (pos_ < text_.size() && text_[pos_] == '0') ++pos_;
    else if (!digits()) return Fail("a value was expected");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return Fail("digits after the decimal point were expected");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return Fail("exponent digits were expected");
    }
    if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') return Fail("a leading zero");
    out.Type = JsonValue::Kind::Number;
    out.Text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::optional<std::vector<JsonValue>> ParseJsonSequence(std::string_view text, std::string& error) {
  Reader reader(text);
  std::vector<JsonValue> values;
  // AtEnd skips white space first, so blank lines between or after values do no harm, and a blank
  // text gives an empty list rather than an error.
  while (!reader.AtEnd()) {
    JsonValue value;
    if (!reader.Value(value)) {
      error = reader.Error();
      return std::nullopt;
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace quorvel::cli
