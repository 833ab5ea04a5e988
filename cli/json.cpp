/*
 * Writes strings and doubles as JSON text, and turns a run of JSON values into a vector of
 * JsonValue trees. nlohmann-json parses each value, then Copy rebuilds it recursively, so callers
 * see only JsonValue. Numbers are held as text and converted on request by the As accessors, which
 * give nullopt when the kind or the text doesn't fit. One bad value fails the whole sequence, with
 * the reason in `error`.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quorvel::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast, a UTF-8 byte of 0x80 or above would be negative where char is signed, and
    // would be taken for a control character below.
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
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is a point even after the program adopts the
  // user's locale. It writes no terminator, hence the length from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The pointer leads into Members, so it lasts only as long as that entry. A value that is not an
// object has no members and gives nullptr.
const JsonValue* JsonValue::Find(const std::string& name) const {
  const auto it = Members.find(name);
  return it == Members.end() ? nullptr : &it->second;
}

std::optional<double> JsonValue::AsDouble() const {
  if (Type != Kind::Number) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (result.ec != std::errc() || result.ptr != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> JsonValue::AsUnsigned() const {
  if (Type != Kind::Number) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // The whole text must be consumed: "1.5" stops at the point and "-1" fails at the sign, so both
  // give nullopt. A file's 5.0 is stored as "5" by Copy and does read as 5.
  if (result.ec != std::errc() || result.ptr != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<bool> JsonValue::AsBool() const {
  if (Type == Kind::True) return true;
  if (Type == Kind::False) return false;
  return std::nullopt;
}

namespace {

// Nesting deeper than this is refused, so that a hostile file cannot exhaust the stack when its
// values are copied into JsonValue (the parser itself keeps its own stack).
constexpr int kMaxDepth = 64;

bool Copy(const nlohmann::json& from, JsonValue& to, int depth, std::string& error) {
  // The outermost value has depth 0, so 65 arrays inside one another pass and a 66th is refused.
  if (depth > kMaxDepth) {
    error = "nesting too deep";
    return false;
  }
  switch (from.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: to.Type = JsonValue::Kind::Null; return true;
    case nlohmann::json::value_t::boolean:
      to.Type = from.get<bool>() ? JsonValue::Kind::True : JsonValue::Kind::False;
      return true;
    case nlohmann::json::value_t::number_unsigned:
      to.Type = JsonValue::Kind::Number;
      // Going through a double would round 18446744073709551615; the integer's own digits keep it
      // exact.
      to.Text = std::to_string(from.get<std::uint64_t>());
      return true;
    case nlohmann::json::value_t::number_integer:
      to.Type = JsonValue::Kind::Number;
      to.Text = std::to_string(from.get<std::int64_t>());
      return true;
    case nlohmann::json::value_t::number_float:
      to.Type = JsonValue::Kind::Number;
      to.Text = JsonNumber(from.get<double>());  // the shortest text that reads back to it
      return true;
    case nlohmann::json::value_t::string:
      to.Type = JsonValue::Kind::String;
      to.Text = from.get_ref<const std::string&>();
      return true;
    case nlohmann::json::value_t::array:
      to.Type = JsonValue::Kind::Array;
      for (const nlohmann::json& item : from) {
        JsonValue copied;
        if (!Copy(item, copied, depth + 1, error)) return false;
        to.Items.push_back(std::move(copied));
      }
      return true;
    case nlohmann::json::value_t::object:
      to.Type = JsonValue::Kind::Object;
      for (const auto& [name, member] : from.items()) {
        JsonValue copied;
        if (!Copy(member, copied, depth + 1, error)) return false;
        to.Members[name] = std::move(copied);
      }
      return true;
    case nlohmann::json::value_t::binary: break;
  }
  error = "a value of a kind JSON text does not hold";
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::vector<JsonValue>> ParseJsonSequence(std::string_view text, std::string& error) {
  // Debian's nlohmann-json reads one value at a time from the stream, leaving it just after the
  // value, so values one after another (a file of concatenated objects) are read in turn.
  std::istringstream in{std::string(text)};
  std::vector<JsonValue> values;
  for (;;) {
    while (in.good() && IsBlank(static_cast<char>(in.peek()))) in.get();
    // Blank or empty text ends here at once, giving an empty vector rather than nullopt.
    if (in.peek() == std::char_traits<char>::eof()) break;
    // Taken before the read moves the stream. It counts from 0 and messages from 1: in "{} x" the
    // bad value is at offset 3, reported as byte 4.
    const auto start = static_cast<long long>(in.tellg());
    nlohmann::json value;
    try {
      in >> value;
    } catch (const nlohmann::json::exception& e) {
      // "parse error at line 1, column 7: ..." of the value that starts at `start`.
      std::string what = e.what();
      // Drops the library's bracketed exception name and keeps the readable part.
      if (const std::size_t at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
      error = what + " (in the value that starts at byte " + std::to_string(start + 1) + ")";
      return std::nullopt;
    }
    JsonValue copied;
    if (!Copy(value, copied, 0, error)) {
      error += " (in the value that starts at byte " + std::to_string(start + 1) + ")";
      return std::nullopt;
    }
    values.push_back(std::move(copied));
  }
  return values;
}

}  // namespace quorvel::cli
