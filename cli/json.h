#pragma once
// The few pieces of JSON the command-line trainer writes, and the reader of what it wrote
// (RFC 8259; parsed by Debian's nlohmann-json).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// A string as a JSON string literal, quotes included; control characters escaped.
std::string JsonString(std::string_view text);
// A double as the shortest JSON number that reads back to it; null when not finite.
std::string JsonNumber(double value);

// One parsed JSON value. Numbers keep their text, so that 64-bit seeds read back exactly.
struct JsonValue {
  enum class Kind { Null, False, True, Number, String, Array, Object };
  Kind Type = Kind::Null;
  std::string Text;  // a number's text or a string's contents
  std::vector<JsonValue> Items;
  std::map<std::string, JsonValue> Members;

  const JsonValue* Find(const std::string& name) const;
  std::optional<double> AsDouble() const;
  std::optional<std::uint64_t> AsUnsigned() const;
  std::optional<bool> AsBool() const;
};

// Reads every JSON value of `text`, one after another with white space between (a file of
// concatenated objects, one per line). On a syntax error returns nullopt and says where in `error`.
std::optional<std::vector<JsonValue>> ParseJsonSequence(std::string_view text, std::string& error);

}  // namespace quorvel::cli
