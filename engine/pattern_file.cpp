#include "engine/pattern_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

namespace quorvel {
namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the notation: optional sign, digits with an optional point and fraction (or a point and
// digits), an optional exponent "E" (or "e") with an optional sign and digits.
bool IsNumberNotation(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

// Converts a token in pattern-file notation; always with a point, whatever the locale.
// A value too large for a double is not a number; one too small to be told from 0 is 0.
bool ParseToken(std::string_view t, double& value) {
  if (!IsNumberNotation(t)) return false;
  std::string_view body = t;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (ptr != body.data() + body.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports both overflow and underflow; only a negative exponent can underflow.
    const auto e = body.find_first_of("eE");
    const bool smallExponent = e != std::string_view::npos && body.substr(e + 1).starts_with('-');
    if (!smallExponent) return false;
    v = 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// At most 24 bytes of a token for a message, cut before a character, never inside one (UTF-8).
std::string Shortened(std::string_view token) {
  if (token.size() <= 24) return std::string(token);
  std::size_t cut = 24;
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;
  return std::string(token.substr(0, cut)) + "...";
}

// Walks the numbers of a pattern file one after another, keeping the line for messages.
class ValueReader {
 public:
  ValueReader(std::string_view text, std::string_view name) : text_(text), name_(name) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a byte-order mark some editors write
  }

  enum class Step { Value, End, Bad };

  Step Next(double& value) {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ >= text_.size()) return Step::End;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
    const std::string_view token = text_.substr(start, pos_ - start);
    ++count_;
    if (!ParseToken(token, value)) {
      error_ = "The pattern file " + Quoted(name_) + " cannot be read: value " + std::to_string(count_) +
               " (line " + std::to_string(line_) + "), \"" + Shortened(token) + "\", is not a number.";
      return Step::Bad;
    }
    return Step::Value;
  }

  std::size_t Count() const { return count_; }
  std::size_t RemainingBytes() const { return text_.size() - pos_; }
  const std::string& Error() const { return error_; }

 private:
  std::string_view text_;
  std::string_view name_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t count_ = 0;
  std::string error_;
};

struct HeadValues {
  double Values[4]{};
};

const char* const kCountNames[4] = {"number of output units", "number of hidden units",
                                    "number of input units", "number of patterns"};

// Reads and checks the four counts. With skipHidden, the hidden count only has to be a number.
bool ReadHead(ValueReader& reader, std::string_view name, bool skipHidden, PatternFileHead& head,
              std::string& error) {
  double v[4]{};
  for (int k = 0; k < 4; ++k) {
    switch (reader.Next(v[k])) {
      case ValueReader::Step::Value:
        break;
      case ValueReader::Step::Bad:
        error = reader.Error();
        return false;
      case ValueReader::Step::End:
        error = "The pattern file " + Quoted(name) + " ends after " + std::to_string(k) +
                (k == 1 ? " value" : " values") +
                "; it must begin with four counts: output units, hidden units, input units and patterns.";
        return false;
    }
  }
  std::int32_t counts[4]{};
  for (int k = 0; k < 4; ++k) {
    const double rounded = std::nearbyint(v[k]);  // halves to even
    if (k == 1 && skipHidden) {
      // Read and discarded by the reader; kept in the head only for display.
      counts[k] = std::fabs(rounded) <= kMaxCount ? static_cast<std::int32_t>(rounded) : 0;
      continue;
    }
    if (rounded < 0 || rounded > kMaxCount) {
      std::ostringstream out;
      out << "The pattern file " << Quoted(name) << " cannot be read: its " << kCountNames[k] << " is ";
      if (std::fabs(rounded) < 1e15) out << static_cast<long long>(rounded); else out << v[k];
      out << ", but it must be a whole number from 0 to " << kMaxCount << ".";
      error = out.str();
      return false;
    }
    counts[k] = static_cast<std::int32_t>(rounded);
  }
  const long long targets = static_cast<long long>(counts[0]) * counts[3];
  if (targets > kMaxTargetValues) {
    error = "The pattern file " + Quoted(name) + " cannot be read: its " + std::to_string(counts[0]) +
            " output units and " + std::to_string(counts[3]) + " patterns make " + std::to_string(targets) +
            " target values, but at most " + std::to_string(kMaxTargetValues) + " can be counted as hits.";
    return false;
  }
  head = {counts[0], counts[1], counts[2], counts[3]};
  return true;
}

// Largest hidden-unit responses table the reader allocates, in doubles (128 MB).
constexpr std::size_t kMaxHiddenResponseCells = std::size_t{1} << 24;

// Enough of a file to hold its four counts, however they are spaced.
constexpr std::size_t kHeadBytes = 1 << 20;

// Reads the whole file, or at most `limit` bytes cut back to the last separator.
bool LoadFileText(const std::string& path, std::string_view name, std::string& text, std::string& error,
                  std::size_t limit = 0) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "The pattern file " + Quoted(name) + " cannot be opened: it is a folder, not a file.";
    return false;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    error = "The pattern file " + Quoted(name) + " cannot be opened: " +
            (err ? std::strerror(err) : "it cannot be read") + ".";
    return false;
  }
  if (limit > 0) {
    text.resize(limit);
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == limit) {
      const auto cut = text.find_last_of(" \t,\r\n\f\v");
      text.resize(cut == std::string::npos ? 0 : cut);
    }
  } else {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = std::move(buffer).str();
  }
  if (in.bad()) {
    error = "The pattern file " + Quoted(name) + " cannot be read: an input error occurred.";
    return false;
  }
  return true;
}

std::string_view NameOr(std::string_view displayName, const std::string& path) {
  return displayName.empty() ? std::string_view(path) : displayName;
}

}  // namespace

PatternFileResult ReadPatternText(NetworkState& state, std::string_view text, std::string_view name) {
  ValueReader reader(text, name);
  PatternFileHead head;
  std::string error;
  if (!ReadHead(reader, name, state.SkipHiddenCount, head, error)) return {false, error};

  const std::int32_t numHidden = state.SkipHiddenCount ? state.NumHidden : head.NumHidden;
  // The hidden-unit responses table is sized by a count, not by values in the file, so a short
  // file could otherwise demand gigabytes; refuse tables beyond a fixed size instead.
  const std::size_t responseCells = (static_cast<std::size_t>(head.NumPatterns) + 1) *
                                    ((static_cast<std::size_t>(std::max(numHidden, 0)) + 8) / 8 * 8);
  if (responseCells > kMaxHiddenResponseCells) {
    return {false, "The pattern file " + Quoted(name) + " cannot be read: " +
                       (state.SkipHiddenCount ? "the current network's " : "its ") + std::to_string(numHidden) +
                       " hidden units and " + std::to_string(head.NumPatterns) +
                       " patterns need too large a table of hidden-unit responses (at most " +
                       std::to_string(kMaxHiddenResponseCells) + " entries can be held)."};
  }
  const std::size_t inputCount = static_cast<std::size_t>(head.NumPatterns) * static_cast<std::size_t>(head.NumInputs);
  const std::size_t needed = inputCount + static_cast<std::size_t>(head.NumPatterns) * static_cast<std::size_t>(head.NumOutputs);

  // Collect the values first; the vector grows only with values actually present in the text.
  std::vector<double> values;
  try {
    values.reserve(std::min(needed, reader.RemainingBytes() / 2 + 1));
    while (values.size() < needed) {
      double v = 0.0;
      const auto step = reader.Next(v);
      if (step == ValueReader::Step::Bad) return {false, reader.Error()};
      if (step == ValueReader::Step::End) {
        return {false, "The pattern file " + Quoted(name) + " ends after " + std::to_string(reader.Count()) +
                           " of the " + std::to_string(needed + 4) + " values that its counts announce."};
      }
      values.push_back(v);
    }

    Matrix inputs(head.NumPatterns, head.NumInputs);
    Matrix targets(head.NumPatterns, head.NumOutputs);
    Matrix outputResponses(head.NumPatterns, head.NumOutputs);
    Matrix hiddenResponses(head.NumPatterns, numHidden);
    std::vector<std::int16_t> order(static_cast<std::size_t>(head.NumPatterns) + 1, 0);
    std::size_t k = 0;
    for (int p = 1; p <= head.NumPatterns; ++p)
      for (int i = 1; i <= head.NumInputs; ++i) inputs(p, i) = values[k++];
    for (int p = 1; p <= head.NumPatterns; ++p)
      for (int o = 1; o <= head.NumOutputs; ++o) targets(p, o) = values[k++];

    // Everything is read and checked: commit.
    state.NumOutputs = head.NumOutputs;
    if (!state.SkipHiddenCount) {
      state.NumHidden = head.NumHidden;
      state.NetworkBuiltForPatterns = false;  // a new training problem: its network is still to be built
    }
    state.NumInputs = head.NumInputs;
    state.NumPatterns = head.NumPatterns;
    std::swap(state.InputPatterns, inputs);
    std::swap(state.TargetPatterns, targets);
    std::swap(state.OutputResponses, outputResponses);
    std::swap(state.HiddenResponses, hiddenResponses);
    state.PatternOrder.swap(order);
    state.NumTargetValues = head.NumOutputs * head.NumPatterns;
  } catch (const std::bad_alloc&) {
    return {false, "The pattern file " + Quoted(name) + " is too large: there is not enough memory to hold its " +
                       std::to_string(needed) + " values."};
  }
  return {true, {}};
}

PatternFileResult ReadPatternFile(NetworkState& state, const std::string& path, std::string_view displayName) {
  const std::string_view name = NameOr(displayName, path);
  std::string text, error;
  if (!LoadFileText(path, name, text, error)) return {false, error};
  return ReadPatternText(state, text, name);
}

PatternFileHeadResult ReadPatternHeadText(std::string_view text, std::string_view name) {
  ValueReader reader(text, name);
  PatternFileHeadResult result;
  // The head is read for a generalisation file, whose hidden-unit count is discarded.
  if (!ReadHead(reader, name, true, result.Head, result.Message)) return result;
  result.Ok = true;
  return result;
}

PatternFileHeadResult ReadPatternFileHead(const std::string& path, std::string_view displayName) {
  const std::string_view name = NameOr(displayName, path);
  PatternFileHeadResult result;
  std::string text;
  if (!LoadFileText(path, name, text, result.Message, kHeadBytes)) return result;
  return ReadPatternHeadText(text, name);
}

}  // namespace quorvel
