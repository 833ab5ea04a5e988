/*
 * Turns a network, its training settings and its progress into a keyed text of one fixed line
 * order, and reads such a text back. NetworkFileText appends lines through Writer; ParseNetwork
 * walks the same sequence through Parser, which splits into Tokens the lines that one LineReader
 * hands out, so a key added on one side must be added at the same place on the other. A bad line
 * throws Refusal, which ReadNetworkText turns into a message, leaving the caller's NetworkFile as
 * it was. Loading takes two steps: ReadNetworkFile yields a separate NetworkFile, and
 * InstallNetwork then moves its contents into a running state whose pattern sizes must already
 * match. RecordPatternFile makes the pattern file's name, size and digest that are saved with the
 * network, with its bytes if asked.
 */
#include "engine/network_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/sha256.h"
#include "engine/whole_file.h"

namespace quorvel {
namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// ---- Writing ----

// Shortest text that reads back as the same double; always with a point, in any locale.
void AppendNumber(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // to_chars cannot run out of room and its error code needs no check. Infinities and not-a-number
  // come out as words that from_chars reads back.
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

template <class Int>
void AppendInteger(std::string& out, Int value) {
  // Room enough for the 20 digits of the largest 64-bit value, or a sign and 19 digits, so the
  // error code is not looked at.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// A text as one token: no blanks or line breaks inside, "-" for the empty text.
std::string EscapedToken(std::string_view text) {
  // An empty text would leave nothing between the blanks, and the reader would find a token
  // missing, so it gets a token of its own.
  if (text.empty()) return "-";
  // A text that is just a dash needs the backslash, or it would read back as the empty text.
  if (text == "-") return "\\-";
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below. As unsigned they fail it and are copied unchanged, so UTF-8 text stays
    // readable. A vertical tab, 0x0b, becomes \x0b: high half 0, low half 11, which is the digit
    // b.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == ' ') out += "\\s";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (u < 0x20 || u == 0x7f) out += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
    else out += c;
  }
  return out;
}

// Collects the whole text in one string, in the order of the calls. Nothing is checked here: the
// unit and weight methods index up to the counts they are given, so the caller must have checked
// the table sizes first, as NetworkFileText does.
class Writer {
 public:
  void Line(std::string_view key) {
    out_ += key;
    out_ += '\n';
  }
  void Text(std::string_view key, std::string_view text) {
    out_ += key;
    out_ += ' ';
    out_ += EscapedToken(text);
    out_ += '\n';
  }
  void Flag(std::string_view key, bool value) { Text(key, value ? "yes" : "no"); }
  template <class Int>
  void Integer(std::string_view key, Int value) {
    out_ += key;
    out_ += ' ';
    AppendInteger(out_, value);
    out_ += '\n';
  }
  void Number(std::string_view key, double value) {
    out_ += key;
    out_ += ' ';
    AppendNumber(out_, value);
    out_ += '\n';
  }
  // Units are numbered from 1 and slot 0 is left out. With a count of 0 the line is the bare key,
  // which Parser::Thresholds accepts as zero numbers.
  void Thresholds(std::string_view key, const std::vector<UnitRecord>& units, int count) {
    out_ += key;
    for (int u = 1; u <= count; ++u) {
      out_ += ' ';
      AppendNumber(out_, units[static_cast<std::size_t>(u)].Threshold);
    }
    out_ += '\n';
  }
  void Types(std::string_view key, const std::vector<UnitRecord>& units, int count) {
    out_ += key;
    for (int u = 1; u <= count; ++u) {
      out_ += ' ';
      out_ += EscapedToken(units[static_cast<std::size_t>(u)].UnitType);
    }
    out_ += '\n';
  }
  // The header line, then one line per sending unit with its weights to every receiver (no row
  // lines when there are no receivers or no senders).
  void Weights(std::string_view key, const Matrix& m, int senders, int receivers) {
    Line(key);
    // Parser::Weights leaves at the same point, and the two must agree: an empty row line written
    // here would be taken there for the next key. For 2 senders and 3 receivers the key is
    // followed by two lines of three numbers.
    if (receivers == 0) return;
    for (int s = 1; s <= senders; ++s) {
      for (int r = 1; r <= receivers; ++r) {
        if (r > 1) out_ += ' ';
        AppendNumber(out_, m(s, r));
      }
      out_ += '\n';
    }
  }
  // Adds bytes without escaping or a line break; the caller supplies both. Used for lines with
  // more than one value and for the embedded pattern file.
  void Raw(std::string_view bytes) { out_ += bytes; }
  // Moves the text out, so this is the last call made on a Writer.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// ---- Reading ----

struct Refusal {
  // A whole sentence for the user, with file name and, mostly, line number. It is thrown from any
  // depth of the parser and caught in ReadNetworkText, so the parsing methods need no error
  // returns.
  std::string Message;
};

// The file's lines one after another, with their numbers for messages.
class LineReader {
 public:
  // Keeps views, not copies: text and name must outlive the reader, and so must the text for every
  // line or token taken from it.
  LineReader(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  // Names the line read last. Where the trouble lies on a line that was not handed out, line_ is
  // raised before the call so that the message points at that line.
  [[noreturn]] void Fail(const std::string& what) const {
    throw Refusal{"The network file " + Quoted(name_) + ", line " + std::to_string(line_) + ": " + what + "."};
  }
  [[noreturn]] void FailWhole(const std::string& what) const {
    throw Refusal{"The network file " + Quoted(name_) + " " + what + "."};
  }

  // The next line without its line break (and a carriage return before it, if any).
  std::string_view Next(std::string_view expected) {
    if (pos_ >= text_.size()) {
      ++line_;
      Fail("the file ends here, before " + std::string(expected) + " (it is cut short)");
    }
    const std::size_t nl = text_.find('\n', pos_);
    // A last line without a line break is refused even if it would parse. A file cut inside 0.125
    // could end in 0.12, a valid but wrong number, and this is what catches it.
    if (nl == std::string_view::npos) {
      ++line_;
      Fail("the file ends in the middle of this line (it is cut short)");
    }
    std::string_view line = text_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    ++line_;
    // Lets files saved with CR LF line ends through; otherwise the carriage return would stick to
    // the last token of each line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  // The next `size` bytes as they are, then the line break that ends them.
  std::string_view Bytes(std::uint64_t size) {
    // Compared by subtraction, because pos_ + size could wrap round for a size near the 64-bit
    // maximum. The difference itself cannot wrap, since pos_ never passes the end of the text.
    if (size > text_.size() - pos_) {
      ++line_;
      Fail("the embedded pattern file is cut short: " + std::to_string(size) + " bytes announced, " +
           std::to_string(text_.size() - pos_) + " left in the file");
    }
    const std::string_view bytes = text_.substr(pos_, static_cast<std::size_t>(size));
    for (const char c : bytes) line_ += c == '\n';
    pos_ += static_cast<std::size_t>(size);
    // The bytes may hold line breaks of their own, so the announced size alone tells where they
    // end. The line break demanded here is the one NetworkFileText adds after them; a size that is
    // off by some bytes usually misses it.
    if (pos_ >= text_.size() || text_[pos_] != '\n') {
      ++line_;
      Fail("the embedded pattern file does not end where its size says");
    }
    ++pos_;
    return bytes;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  int LineNumber() const { return line_; }

 private:
  std::string_view text_;
  std::string_view name_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The blank-separated tokens of one line.
class Tokens {
 public:
  // Blanks in a row count as one separator, and blanks at either end of the line yield no token.
  // After the last token Next keeps returning nothing, which is how NoMore and the counting loops
  // detect the end.
  explicit Tokens(std::string_view line) : line_(line) {}
  std::optional<std::string_view> Next() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    if (pos_ >= line_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// Cuts a token to 40 bytes for messages, so that a damaged file with one enormous token does not
// produce an enormous message.
std::string Shown(std::string_view token) {
  constexpr std::size_t kMax = 40;
  return "\"" + std::string(token.substr(0, kMax)) + (token.size() > kMax ? "..." : "") + "\"";
}

// The inverse of EscapedToken; returns nothing for a backslash sequence it does not know. The lone
// dash is tested before the loop, while the escaped dash is handled inside it, which keeps the
// empty text and a real dash apart.
std::optional<std::string> UnescapedToken(std::string_view token) {
  if (token == "-") return std::string();
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '\\') {
      out += token[i];
      continue;
    }
    // A backslash as the last character has nothing to escape, so the token is refused.
    if (++i >= token.size()) return std::nullopt;
    switch (token[i]) {
      case '\\': out += '\\'; break;
      case 's': out += ' '; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '-': out += '-'; break;
      case 'x': {
        // Here i stands on the x and both i + 1 and i + 2 must exist. In \x0b, 4 characters long,
        // i is 1 and 3 is still inside; in \x0 the length is 3 and the token is refused.
        if (i + 2 >= token.size()) return std::nullopt;
        unsigned value = 0;
        const auto r = std::from_chars(token.data() + i + 1, token.data() + i + 3, value, 16);
        // from_chars stops at the first character that is no hexadecimal digit, so the end pointer
        // must be checked too: \x1g would otherwise pass as 1.
        if (r.ec != std::errc() || r.ptr != token.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        // Skips the first digit and stops on the second; the loop's own increment moves past it.
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// Reads the keyed lines of the format in their fixed order.
class Parser {
 public:
  Parser(std::string_view text, std::string_view name) : lines_(text, name) {}

  // Gives out the parser's own reader, not a copy, so lines that ParseNetwork takes directly and
  // lines taken through the keyed methods advance one shared position and line count.
  LineReader& Lines() { return lines_; }

  // The next line, which must start with `key`; its other tokens are left in `rest`.
  Tokens Keyed(std::string_view key) {
    // The key goes along as the expected text, so a file that ends too early is reported by the
    // entry it lacks.
    const std::string_view line = lines_.Next("\"" + std::string(key) + "\"");
    Tokens tokens(line);
    const std::optional<std::string_view> first = tokens.Next();
    if (!first || *first != key)
      lines_.Fail("expected \"" + std::string(key) + "\", found " + (first ? Shown(*first) : "an empty line"));
    // The key is already consumed: the caller's first Next gives the first value.
    return tokens;
  }

  // Called after the last value of a line, so that surplus tokens are reported instead of silently
  // ignored.
  void NoMore(Tokens& tokens, std::string_view key) {
    if (const auto extra = tokens.Next()) lines_.Fail("unexpected " + Shown(*extra) + " after \"" + std::string(key) + "\"");
  }

  // The result points into the file's text, not into a local, and so stays valid after the line's
  // Tokens object is gone.
  std::string_view OneToken(std::string_view key) {
    Tokens tokens = Keyed(key);
    const auto value = tokens.Next();
    if (!value) lines_.Fail("\"" + std::string(key) + "\" has no value");
    NoMore(tokens, key);
    return *value;
  }

  std::string Text(std::string_view key) {
    const std::string_view token = OneToken(key);
    std::optional<std::string> text = UnescapedToken(token);
    if (!text) lines_.Fail(Shown(token) + " is not a valid text for \"" + std::string(key) + "\"");
    return *std::move(text);
  }

  bool Flag(std::string_view key) {
    const std::string_view token = OneToken(key);
    if (token == "yes") return true;
    if (token == "no") return false;
    // Fail does not return, so no value is needed after it. Other spellings, such as Yes or 1, are
    // refused.
    lines_.Fail("\"" + std::string(key) + "\" must be yes or no, not " + Shown(token));
  }

  template <class Int>
  Int IntegerToken(std::string_view token, std::string_view what, Int min, Int max) {
    Int value{};
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    // Two cases share this message: a number that does not fit Int at all, such as 3000000000 for
    // a 32-bit count, and one that fits but lies outside min to max. A token such as 12x stopped
    // early and is left for the next test.
    if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && r.ptr == token.data() + token.size() &&
                                                    (value < min || value > max)))
      lines_.Fail(std::string(what) + " " + Shown(token) + " is out of range (" + std::to_string(min) + " to " +
                  std::to_string(max) + ")");
    // Also catches a minus sign before an unsigned value, which from_chars does not accept for
    // such types.
    if (r.ec != std::errc() || r.ptr != token.data() + token.size())
      lines_.Fail(std::string(what) + " " + Shown(token) + " is not a whole number");
    return value;
  }

  template <class Int>
  Int Integer(std::string_view key, Int min, Int max) {
    return IntegerToken<Int>(OneToken(key), "\"" + std::string(key) + "\"", min, max);
  }

  double NumberToken(std::string_view token, std::string_view what) {
    double value = 0.0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars takes no leading plus; the writer never writes one, a hand edit may.
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, value);
    // A value such as 1e999 is refused rather than turned into infinity. The written words for
    // infinity and not-a-number do parse, so weights that have run away can be loaded again.
    if (r.ec == std::errc::result_out_of_range)
      lines_.Fail(std::string(what) + " " + Shown(token) + " is too large or too small for a number");
    if (r.ec != std::errc() || r.ptr != last || first == last)
      lines_.Fail(std::string(what) + " " + Shown(token) + " is not a number");
    return value;
  }

  double Number(std::string_view key) { return NumberToken(OneToken(key), "\"" + std::string(key) + "\""); }

  // A training setting: a number that is finite, as the setup page and quorvel-train only ever
  // accept (a weight may be no number, a setting never).
  double Setting(std::string_view key) {
    const std::string_view token = OneToken(key);
    const double value = NumberToken(token, "\"" + std::string(key) + "\"");
    if (!std::isfinite(value)) lines_.Fail("\"" + std::string(key) + "\" " + Shown(token) + " is not a finite number");
    return value;
  }

  // A line of exactly `count` numbers after `key` (or, with an empty key, a line of numbers alone).
  template <class Store>
  void Numbers(std::string_view line, int count, std::string_view what, Store store) {
    // Passes each value to store with its place counted from 1, which matches the unit and column
    // numbering. Values are stored as they are read, so a line that fails halfway leaves its first
    // part behind; this does no harm because ParseNetwork fills an object that is dropped on
    // failure.
    Tokens tokens(line);
    for (int k = 1; k <= count; ++k) {
      const auto token = tokens.Next();
      if (!token)
        lines_.Fail(std::string(what) + ": " + std::to_string(count) + " numbers expected, " + std::to_string(k - 1) +
                    " found");
      store(k, NumberToken(*token, what.empty() ? "value" : std::string(what) + " value " + std::to_string(k)));
    }
    if (const auto extra = tokens.Next())
      lines_.Fail(std::string(what) + ": " + std::to_string(count) + " numbers expected, more found (" + Shown(*extra) +
                  ")");
  }

  void Thresholds(std::string_view key, std::vector<UnitRecord>& units, int count) {
    const std::string_view line = lines_.Next("\"" + std::string(key) + "\"");
    Tokens head(line);
    const auto first = head.Next();
    if (!first || *first != key)
      lines_.Fail("expected \"" + std::string(key) + "\", found " + (first ? Shown(*first) : "an empty line"));
    // The first token is a view into line, so the distance from the start of line to the token's
    // end is the length to cut off, leading blanks included. For hidden-thresholds 0.5 1 that is
    // 17, and Numbers receives the rest with its two values.
    const std::size_t skip = static_cast<std::size_t>(first->data() + first->size() - line.data());
    Numbers(line.substr(skip), count, key, [&](int u, double v) { units[static_cast<std::size_t>(u)].Threshold = v; });
  }

  // Needs units to hold count + 1 records already. A type name is not checked against the known
  // ones: any valid text is kept, and kernels::KindOf later maps an unknown one to Keep, whose
  // weights do not change.
  void Types(std::string_view key, std::vector<UnitRecord>& units, int count) {
    Tokens tokens = Keyed(key);
    for (int u = 1; u <= count; ++u) {
      const auto token = tokens.Next();
      if (!token)
        lines_.Fail("\"" + std::string(key) + "\": " + std::to_string(count) + " unit types expected, " +
                    std::to_string(u - 1) + " found");
      std::optional<std::string> type = UnescapedToken(*token);
      if (!type) lines_.Fail(Shown(*token) + " is not a valid unit type");
      units[static_cast<std::size_t>(u)].UnitType = *std::move(type);
    }
    if (const auto extra = tokens.Next())
      lines_.Fail("\"" + std::string(key) + "\": " + std::to_string(count) + " unit types expected, more found (" +
                  Shown(*extra) + ")");
  }

  // The matrix must be allocated for senders by receivers before the call. Row lines carry no key,
  // so they are told apart by position alone, and messages name the row being read.
  void Weights(std::string_view key, Matrix& m, int senders, int receivers) {
    Tokens tokens = Keyed(key);
    NoMore(tokens, key);
    if (receivers == 0) return;
    for (int s = 1; s <= senders; ++s) {
      const std::string_view line = lines_.Next("row " + std::to_string(s) + " of \"" + std::string(key) + "\"");
      const std::string what = std::string(key) + " row " + std::to_string(s);
      Numbers(line, receivers, what, [&](int r, double v) { m(s, r) = v; });
    }
  }

 private:
  LineReader lines_;
};

constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt32 = std::numeric_limits<std::int32_t>::min();

// Fills out in file order and throws Refusal at the first bad line, leaving out half filled; call
// it on a temporary object. The sizes must come first, because the tables are allocated from them
// and the later lines are counted by them.
void ParseNetwork(Parser& p, NetworkFile& out, const NetworkFileLimits& limits) {
  LineReader& lines = p.Lines();
  {
    // The first line: the format's name and version.
    const std::string_view line = lines.Next("the format's name");
    Tokens tokens(line);
    const auto name = tokens.Next();
    if (!name || *name != kNetworkFormatName)
      lines.Fail("this is not a network file (it does not start with \"" + std::string(kNetworkFormatName) + "\")");
    const auto version = tokens.Next();
    if (!version) lines.Fail("the format's version is missing");
    // The full int range is accepted here so that a later version reaches the message of its own
    // below, rather than being called out of range. This happens before any other line is read,
    // since those may mean something else in a newer format.
    const int v = p.IntegerToken<int>(*version, "the version", 1, std::numeric_limits<int>::max());
    if (v > kNetworkFormatVersion)
      lines.Fail("the file is of version " + std::to_string(v) + " of the format, newer than this program reads (" +
                 std::to_string(kNetworkFormatVersion) + "); a newer version of the program opens it");
    p.NoMore(tokens, kNetworkFormatName);
  }

  NetworkState& n = out.Network;
  n.NetworkType = p.Text("network-type");
  n.NumInputs = p.Integer<std::int32_t>("inputs", 0, kMaxCount);
  n.NumHidden = p.Integer<std::int32_t>("hidden", 0, kMaxCount);
  n.NumOutputs = p.Integer<std::int32_t>("outputs", 0, kMaxCount);
  n.DirectConnections = p.Flag("direct-connections");

  // The tables are sized before anything is allocated, so a file cannot ask for more than there is.
  std::uint64_t bytes = NetworkTableBytes(n.NumOutputs, n.NumHidden, n.NumInputs);
  // The input-to-output table exists only with direct connections, so it is counted, allocated and
  // read under the same flag.
  if (n.DirectConnections) bytes += Matrix::BytesFor(n.NumInputs, n.NumOutputs);
  if (bytes > limits.MemoryBytes)
    lines.Fail("a network of " + std::to_string(n.NumInputs) + " inputs, " + std::to_string(n.NumHidden) +
               " hidden and " + std::to_string(n.NumOutputs) + " outputs needs " + MemorySizeText(bytes) +
               " of memory, more than the " + MemorySizeText(limits.MemoryBytes) + " available");
  // One record more than there are units, because slot 0 is not used: 3 inputs give 4 records,
  // numbered 0 to 3. Fresh records are assigned, and the lines below fill in only types and
  // thresholds.
  n.InputUnits.assign(static_cast<std::size_t>(n.NumInputs) + 1, UnitRecord{});
  n.HiddenUnits.assign(static_cast<std::size_t>(n.NumHidden) + 1, UnitRecord{});
  n.OutputUnits.assign(static_cast<std::size_t>(n.NumOutputs) + 1, UnitRecord{});
  n.InputHiddenWeights.Allocate(n.NumInputs, n.NumHidden);
  n.HiddenOutputWeights.Allocate(n.NumHidden, n.NumOutputs);
  if (n.DirectConnections) n.InputOutputWeights.Allocate(n.NumInputs, n.NumOutputs);

  p.Types("hidden-unit-types", n.HiddenUnits, n.NumHidden);
  p.Types("output-unit-types", n.OutputUnits, n.NumOutputs);
  p.Thresholds("hidden-thresholds", n.HiddenUnits, n.NumHidden);
  p.Thresholds("output-thresholds", n.OutputUnits, n.NumOutputs);
  p.Weights("input-hidden-weights", n.InputHiddenWeights, n.NumInputs, n.NumHidden);
  p.Weights("hidden-output-weights", n.HiddenOutputWeights, n.NumHidden, n.NumOutputs);
  if (n.DirectConnections) p.Weights("input-output-weights", n.InputOutputWeights, n.NumInputs, n.NumOutputs);

  n.LearningRate = p.Setting("learning-rate");
  n.WeightStartMin = p.Setting("weight-start-min");
  n.WeightStartMax = p.Setting("weight-start-max");
  n.WeightStartSign = p.Text("weight-start-sign");
  n.ThresholdStartMin = p.Setting("threshold-start-min");
  n.ThresholdStartMax = p.Setting("threshold-start-max");
  n.ThresholdStartSign = p.Text("threshold-start-sign");
  n.RandomizeOrder = p.Flag("randomize-order");
  n.FreezeThresholds = p.Flag("freeze-thresholds");
  n.StopAtMaxEpochs = p.Flag("stop-at-max-epochs");
  n.StopAtAllHits = p.Flag("stop-at-all-hits");
  // Negative values are let through here, unlike for the layer sizes and epochs-done.
  n.MaxEpochs = p.Integer<std::int32_t>("max-epochs", kMinInt32, kMaxInt32);
  n.PrintInterval = p.Integer<std::int32_t>("print-interval", kMinInt32, kMaxInt32);
  n.HitCriterion = p.Setting("hit-criterion");
  n.ResultsFileName = p.Text("results-file-name");

  {
    // "seed clock", or "seed fixed S reseeds K".
    Tokens tokens = p.Keyed("seed");
    const auto kind = tokens.Next();
    if (kind && *kind == "clock") {
      p.NoMore(tokens, "seed clock");
      // With the clock there is no seed to repeat, so both the fixed seed and its count of reseeds
      // are cleared.
      n.Random.SetFixedSeed(std::nullopt);
      n.Random.SetReseedCount(0);
    } else if (kind && *kind == "fixed") {
      const auto seed = tokens.Next();
      if (!seed) lines.Fail("\"seed fixed\" has no seed");
      const auto s = p.IntegerToken<std::uint64_t>(*seed, "the seed", 0, std::numeric_limits<std::uint64_t>::max());
      const auto word = tokens.Next();
      if (!word || *word != "reseeds") lines.Fail("\"seed fixed\" must be followed by the seed and \"reseeds\"");
      const auto count = tokens.Next();
      if (!count) lines.Fail("\"reseeds\" has no count");
      const auto k = p.IntegerToken<std::uint64_t>(*count, "the reseed count", 0,
                                                   std::numeric_limits<std::uint64_t>::max());
      p.NoMore(tokens, "reseeds");
      // Set only after the whole line has been checked. Seed and count together are what the file
      // keeps of the generator; for seed 42 reseeded 3 times the line reads seed fixed 42 reseeds
      // 3.
      n.Random.SetFixedSeed(s);
      n.Random.SetReseedCount(k);
    } else {
      lines.Fail("\"seed\" must be followed by \"clock\" or \"fixed\"");
    }
  }
  n.LastStartSeed = p.Integer<std::uint64_t>("start-seed", 0, std::numeric_limits<std::uint64_t>::max());
  n.EpochsDone = p.Integer<std::int32_t>("epochs-done", 0, kMaxInt32);
  // Read with Number and not Setting: a training run that ran away can leave a total that is not
  // finite, and its file must still open.
  n.TotalSSE = p.Number("total-sse");
  n.Hits = p.Integer<std::int16_t>("hits", 0, std::numeric_limits<std::int16_t>::max());
  // The upper bound is also what keeps the index k in the loop below within the history's slots.
  n.SSEHistoryCount = p.Integer<std::int16_t>("sse-history", 0, static_cast<std::int16_t>(kMaxHistory));
  // Clears the slots beyond the count, so no entry stays that the file did not give.
  n.SSEHistory = {};
  for (int k = 1; k <= n.SSEHistoryCount; ++k) {
    const std::string_view line = lines.Next("entry " + std::to_string(k) + " of the SSE history");
    SSEEntry& entry = n.SSEHistory[static_cast<std::size_t>(k)];
    p.Numbers(line, 2, "sse-history entry " + std::to_string(k), [&](int i, double v) {
      (i == 1 ? entry.Epoch : entry.SSE) = v;
    });
  }

  PatternFileRecord& record = out.Patterns;
  record.Name = p.Text("pattern-file-name");
  record.Size = p.Integer<std::uint64_t>("pattern-file-size", 0, std::numeric_limits<std::uint64_t>::max());
  {
    const std::string_view hex = p.OneToken("pattern-file-sha256");
    // The digest is later compared as text with the one computed from the bytes, so one spelling
    // is required; uppercase digits are refused here with a clear message instead of failing there
    // as a mismatch.
    const bool valid = hex.size() == 64 && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!valid) lines.Fail("\"pattern-file-sha256\" must be 64 lowercase hexadecimal digits, not " + Shown(hex));
    record.Sha256 = std::string(hex);
  }
  record.Embedded.reset();
  {
    // The embedded part is optional, so this line is read without a fixed key and its first token
    // decides: either the file ends here, or the bytes follow and then the end line.
    const std::string_view line = lines.Next("\"end\"");
    Tokens tokens(line);
    const auto key = tokens.Next();
    if (key && *key == "pattern-file-embedded") {
      const auto size = tokens.Next();
      if (!size) lines.Fail("\"pattern-file-embedded\" has no size");
      const auto embeddedSize =
          p.IntegerToken<std::uint64_t>(*size, "the embedded size", 0, std::numeric_limits<std::uint64_t>::max());
      p.NoMore(tokens, "pattern-file-embedded");
      // The size is stored twice and both must agree. Checking before the bytes are taken gives a
      // message about the sizes rather than about a wrong digest.
      if (embeddedSize != record.Size)
        lines.Fail("the embedded pattern file has " + std::to_string(embeddedSize) + " bytes, but \"pattern-file-size\" says " +
                   std::to_string(record.Size));
      // Copied, because Bytes returns a view into text that belongs to the caller.
      record.Embedded = std::string(lines.Bytes(embeddedSize));
      // Size and digest are verified only for embedded bytes. Without them the recorded values are
      // passed on as read, and nothing here compares them with a pattern file on disk.
      if (Sha256Hex(*record.Embedded) != record.Sha256)
        lines.Fail("the embedded pattern file does not match its SHA-256 (it was changed or damaged)");
      Tokens end = p.Keyed("end");
      p.NoMore(end, "end");
    } else if (key && *key == "end") {
      p.NoMore(tokens, "end");
    } else {
      lines.Fail("expected \"end\", found " + (key ? Shown(*key) : "an empty line"));
    }
  }
  if (!lines.AtEnd()) {
    // Called for its effect on the line count, so that the message names the first surplus line.
    // If that line has no line break, Next itself refuses the file as cut short.
    lines.Next("");
    lines.Fail("there is more after \"end\"");
  }
}

// An error number of 0 means the system gave no reason, and strerror would then describe success,
// so a general text is used.
std::string SystemReason(int error) { return error ? std::strerror(error) : "an input error occurred"; }

// Appends everything left in the open file `fd` to `text`; returns why it could not, or "" when
// it did. More than `limit` bytes in all is refused (the file grew after its size was checked).
std::string ReadAll(int fd, std::uint64_t limit, std::string& text) {
  char buffer[65536];
  try {
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        // Tested before appending, so text never grows beyond limit, even if the file keeps
        // growing while it is read.
        if (text.size() + static_cast<std::size_t>(got) > limit) return "it is larger than the memory available";
        text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        return "";
      } else if (errno != EINTR && errno != EAGAIN) {
        // Reached for errors other than an interrupted call or a descriptor with no data ready,
        // which can be reported because the callers open without blocking; those two go round the
        // loop and read again.
        return SystemReason(errno);
      }
    }
  } catch (const std::bad_alloc&) {
    // Returned as a reason instead of thrown on, so that the callers still reach the close of
    // their descriptor.
    return "out of memory";
  }
}

}  // namespace

std::string NetworkFileText(const NetworkState& s, const PatternFileRecord& patterns) {
  // A layer of 5 units needs 6 records, since slot 0 is counted. A negative count is refused
  // before the conversion to an unsigned size could turn it into a huge one.
  const auto sized = [](const std::vector<UnitRecord>& units, int count) {
    return count >= 0 && units.size() >= static_cast<std::size_t>(count) + 1;
  };
  const auto table = [](const Matrix& m, int rows, int cols) {
    // A table without rows or columns holds no weights and is not asked to have any size; the
    // writer reads no element of it.
    return rows == 0 || cols == 0 || (m.LastRow() >= rows && m.LastCol() >= cols);
  };
  // Writer indexes the tables without looking at their sizes, so everything it will touch is
  // checked before the first line is made.
  if (!sized(s.HiddenUnits, s.NumHidden) || !sized(s.OutputUnits, s.NumOutputs) ||
      !table(s.InputHiddenWeights, s.NumInputs, s.NumHidden) ||
      !table(s.HiddenOutputWeights, s.NumHidden, s.NumOutputs) ||
      (s.DirectConnections && !table(s.InputOutputWeights, s.NumInputs, s.NumOutputs)))
    throw std::invalid_argument("the network is not built for its layer sizes");
  Writer w;
  // The format's name serves as the key and the version as its value, which together make the
  // first line that ParseNetwork tests.
  w.Integer(kNetworkFormatName, kNetworkFormatVersion);
  w.Text("network-type", s.NetworkType);
  w.Integer("inputs", s.NumInputs);
  w.Integer("hidden", s.NumHidden);
  w.Integer("outputs", s.NumOutputs);
  w.Flag("direct-connections", s.DirectConnections);
  w.Types("hidden-unit-types", s.HiddenUnits, s.NumHidden);
  w.Types("output-unit-types", s.OutputUnits, s.NumOutputs);
  w.Thresholds("hidden-thresholds", s.HiddenUnits, s.NumHidden);
  w.Thresholds("output-thresholds", s.OutputUnits, s.NumOutputs);
  w.Weights("input-hidden-weights", s.InputHiddenWeights, s.NumInputs, s.NumHidden);
  w.Weights("hidden-output-weights", s.HiddenOutputWeights, s.NumHidden, s.NumOutputs);
  if (s.DirectConnections) w.Weights("input-output-weights", s.InputOutputWeights, s.NumInputs, s.NumOutputs);
  w.Number("learning-rate", s.LearningRate);
  w.Number("weight-start-min", s.WeightStartMin);
  w.Number("weight-start-max", s.WeightStartMax);
  w.Text("weight-start-sign", s.WeightStartSign);
  w.Number("threshold-start-min", s.ThresholdStartMin);
  w.Number("threshold-start-max", s.ThresholdStartMax);
  w.Text("threshold-start-sign", s.ThresholdStartSign);
  w.Flag("randomize-order", s.RandomizeOrder);
  w.Flag("freeze-thresholds", s.FreezeThresholds);
  w.Flag("stop-at-max-epochs", s.StopAtMaxEpochs);
  w.Flag("stop-at-all-hits", s.StopAtAllHits);
  w.Integer("max-epochs", s.MaxEpochs);
  w.Integer("print-interval", s.PrintInterval);
  w.Number("hit-criterion", s.HitCriterion);
  w.Text("results-file-name", s.ResultsFileName);
  if (const std::optional<std::uint64_t> seed = s.Random.FixedSeed()) {
    std::string line = "fixed ";
    AppendInteger(line, *seed);
    line += " reseeds ";
    AppendInteger(line, s.Random.ReseedCount());
    w.Raw("seed " + line + "\n");
  } else {
    w.Raw("seed clock\n");
  }
  w.Integer("start-seed", s.LastStartSeed);
  w.Integer("epochs-done", s.EpochsDone);
  w.Number("total-sse", s.TotalSSE);
  w.Integer("hits", s.Hits);
  // The clamped count is both announced and used for the loop, so the number of entry lines always
  // matches what the reader expects, and no slot outside the history is read.
  const int count = std::clamp<int>(s.SSEHistoryCount, 0, kMaxHistory);
  w.Integer("sse-history", count);
  for (int k = 1; k <= count; ++k) {
    std::string line;
    AppendNumber(line, s.SSEHistory[static_cast<std::size_t>(k)].Epoch);
    line += ' ';
    AppendNumber(line, s.SSEHistory[static_cast<std::size_t>(k)].SSE);
    line += '\n';
    w.Raw(line);
  }
  w.Text("pattern-file-name", patterns.Name);
  w.Integer("pattern-file-size", patterns.Size);
  w.Text("pattern-file-sha256", patterns.Sha256);
  // The size line above takes the recorded Size, this one the true length of the bytes. The reader
  // refuses a file where they differ, so a record with embedded bytes must keep Size and Sha256 in
  // step with them, as RecordPatternFile does.
  if (patterns.Embedded) {
    w.Integer("pattern-file-embedded", static_cast<std::uint64_t>(patterns.Embedded->size()));
    w.Raw(*patterns.Embedded);
    // Added even if the bytes already end in a line break, because LineReader::Bytes demands one
    // more after the announced size.
    w.Raw("\n");
  }
  w.Line("end");
  return w.Take();
}

NetworkFileResult WriteNetworkFile(const std::string& path, const NetworkState& state,
                                   const PatternFileRecord& patterns) {
  NetworkFileResult result;
  // Messages show the last part of the path, not its folders.
  const std::string name = std::filesystem::path(path).filename().string();
  // System calls take the path as a C string and would stop at the NUL, writing to a file with a
  // shorter name than the one given.
  if (path.find('\0') != std::string::npos) {
    result.Message = "The network file " + Quoted(name) + " cannot be written: its name holds a NUL character.";
    return result;
  }
  std::string text;
  try {
    // The full text exists before the file is touched, so a network that cannot be written out
    // leaves whatever stands at path as it was.
    text = NetworkFileText(state, patterns);
  } catch (const std::bad_alloc&) {
    result.Message = "The network file " + Quoted(name) + " cannot be written: out of memory.";
    return result;
  } catch (const std::invalid_argument& e) {
    result.Message = "The network file " + Quoted(name) + " cannot be written: " + e.what() + ".";
    return result;
  }
  if (const std::optional<WholeFileError> error = WriteWholeFile(path, text)) {
    result.Message = "The network file " + Quoted(name) + " " + error->Step + ": " + error->Reason + ".";
    return result;
  }
  result.Ok = true;
  return result;
}

NetworkFileResult ReadNetworkText(std::string_view text, std::string_view name, NetworkFile& file,
                                  const NetworkFileLimits& limits) {
  NetworkFileResult result;
  // Parsing fills this object, and file is assigned only when the last line has been accepted. A
  // refused or half-read network never reaches the caller.
  NetworkFile parsed;
  Parser parser(text, name);
  try {
    ParseNetwork(parser, parsed, limits);
  } catch (const Refusal& refusal) {
    result.Message = refusal.Message;
    return result;
  } catch (const std::bad_alloc&) {
    result.Message = "The network file " + Quoted(name) + " cannot be read: out of memory for its network.";
    return result;
  }
  file = std::move(parsed);
  result.Ok = true;
  return result;
}

NetworkFileResult ReadNetworkFile(const std::string& path, NetworkFile& file, std::string_view displayName,
                                  const NetworkFileLimits& limits) {
  NetworkFileResult result;
  // For callers that open a file under another path than the one the user knows: messages then
  // show the user's name, otherwise the path.
  const std::string_view name = displayName.empty() ? std::string_view(path) : displayName;
  const std::string opened = "The network file " + Quoted(name) + " cannot be opened: ";
  struct stat info {};
  // Looked at before opening, so that folders, pipes and devices are refused without being opened.
  if (::stat(path.c_str(), &info) != 0) {
    result.Message = opened + SystemReason(errno) + ".";
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.Message = opened + "it is a folder, not a file.";
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.Message = opened + "it is not a regular file.";
    return result;
  }
  // A named pipe swapped in after the check must not make the open wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.Message = opened + SystemReason(errno) + ".";
    return result;
  }
  std::string text;
  std::string problem;
  // The path may name another file by now, so the type and size are taken again from the open
  // descriptor; these are the ones that count. From here on failures are gathered in problem, so
  // that the single close below is reached.
  if (::fstat(fd, &info) != 0) {
    problem = opened + SystemReason(errno) + ".";
  } else if (!S_ISREG(info.st_mode)) {
    problem = opened + "it is not a regular file.";
  } else if (static_cast<std::uint64_t>(info.st_size) > limits.MemoryBytes) {
    problem = "The network file " + Quoted(name) + " is too large to read: " +
              MemorySizeText(static_cast<std::uint64_t>(info.st_size)) + ", more than the " +
              MemorySizeText(limits.MemoryBytes) + " of memory available.";
  } else {
    // Reserves the size just seen, which spares the repeated growing. ReadAll still gets the
    // memory limit, because the file may have become longer since.
    text.reserve(static_cast<std::size_t>(info.st_size));
    if (const std::string reason = ReadAll(fd, limits.MemoryBytes, text); !reason.empty())
      problem = "The network file " + Quoted(name) + " cannot be read: " + reason + ".";
  }
  ::close(fd);
  if (!problem.empty()) {
    result.Message = problem;
    return result;
  }
  return ReadNetworkText(text, name, file, limits);
}

// Expects the patterns to be read into state already, since its input and output counts and
// NumPatterns are used below. On a mismatch state stays unchanged; file is copied from and can be
// installed again.
NetworkFileResult InstallNetwork(NetworkState& state, const NetworkFile& file, const std::string& networkFileName) {
  NetworkFileResult result;
  const NetworkState& n = file.Network;
  if (state.NumInputs != n.NumInputs || state.NumOutputs != n.NumOutputs) {
    result.Message = "The network of " + Quoted(networkFileName) + " has " + std::to_string(n.NumInputs) +
                     " inputs and " + std::to_string(n.NumOutputs) + " outputs, but the pattern file " +
                     Quoted(state.PatternFileName) + " has " + std::to_string(state.NumInputs) + " inputs and " +
                     std::to_string(state.NumOutputs) + " outputs.";
    return result;
  }
  // Everything that can fail is built first; the state changes only after.
  std::vector<UnitRecord> inputs(static_cast<std::size_t>(n.NumInputs) + 1);
  std::vector<UnitRecord> hidden(n.HiddenUnits);
  std::vector<UnitRecord> outputs(n.OutputUnits);
  Matrix inputHidden = n.InputHiddenWeights;
  Matrix hiddenOutput = n.HiddenOutputWeights;
  // Without direct connections the state's own table is copied and swapped back in below, so its
  // content stays the same and the swap needs no condition.
  Matrix inputOutput = n.DirectConnections ? n.InputOutputWeights : state.InputOutputWeights;
  // One row for each pattern of the state, one column for each unit of the loaded layers. They
  // start anew because the old responses belong to the replaced network and may have another
  // width.
  Matrix hiddenResponses(state.NumPatterns, n.NumHidden);
  Matrix outputResponses(state.NumPatterns, n.NumOutputs);
  std::string networkType = n.NetworkType, weightSign = n.WeightStartSign, thresholdSign = n.ThresholdStartSign,
              resultsName = n.ResultsFileName, fileName = networkFileName;

  // From here the strings and unit tables are swapped in rather than copied, so they need no
  // memory that could run out halfway. The old contents end up in the locals and are freed on
  // return.
  state.NumHidden = n.NumHidden;
  state.InputUnits.swap(inputs);
  state.HiddenUnits.swap(hidden);
  state.OutputUnits.swap(outputs);
  std::swap(state.InputHiddenWeights, inputHidden);
  std::swap(state.HiddenOutputWeights, hiddenOutput);
  std::swap(state.InputOutputWeights, inputOutput);
  std::swap(state.HiddenResponses, hiddenResponses);
  std::swap(state.OutputResponses, outputResponses);
  state.DirectConnections = n.DirectConnections;
  state.NetworkType.swap(networkType);
  state.NetworkBuiltForPatterns = true;
  state.NetworkTrainedForPatterns = true;  // a trained network: its report, probes and plots may be made

  state.LearningRate = n.LearningRate;
  state.WeightStartMin = n.WeightStartMin;
  state.WeightStartMax = n.WeightStartMax;
  state.WeightStartSign.swap(weightSign);
  state.ThresholdStartMin = n.ThresholdStartMin;
  state.ThresholdStartMax = n.ThresholdStartMax;
  state.ThresholdStartSign.swap(thresholdSign);
  state.RandomizeOrder = n.RandomizeOrder;
  state.FreezeThresholds = n.FreezeThresholds;
  state.StopAtMaxEpochs = n.StopAtMaxEpochs;
  state.StopAtAllHits = n.StopAtAllHits;
  state.MaxEpochs = n.MaxEpochs;
  state.PrintInterval = n.PrintInterval;
  state.HitCriterion = n.HitCriterion;
  state.ResultsFileName.swap(resultsName);

  state.FreshStart = false;
  // Progress belongs to the weights: the epoch count, error total, hits and history describe the
  // loaded network, so they replace the state's own together with it.
  state.EpochsDone = n.EpochsDone;
  state.TotalSSE = n.TotalSSE;
  state.Hits = n.Hits;
  state.SSEHistory = n.SSEHistory;
  state.SSEHistoryCount = n.SSEHistoryCount;
  state.HistoryProblem = state.ProblemsRead;  // the history comes with the network, of the patterns read
  state.LastStartSeed = n.LastStartSeed;
  state.Random.SetFixedSeed(n.Random.FixedSeed());
  state.Random.SetReseedCount(n.Random.ReseedCount());
  state.NetworkFileName.swap(fileName);
  result.Ok = true;
  return result;
}

// Fills record only on success. With embed the bytes are kept, otherwise only the name, size and
// digest; the name is the last part of the path, so the saved network does not depend on a folder.
NetworkFileResult RecordPatternFile(const std::string& path, bool embed, PatternFileRecord& record) {
  NetworkFileResult result;
  PatternFileRecord made;
  made.Name = std::filesystem::path(path).filename().string();
  std::string error;
  if (embed) {
    // Read as a network file would be, only for the bytes: a regular file, within memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      // Saved first, because close may overwrite errno before the message is made.
      const int saved = errno;
      if (fd >= 0) ::close(fd);
      result.Message = "The pattern file " + Quoted(made.Name) + " cannot be read: " +
                       (fd >= 0 && saved == 0 ? std::string("it is not a regular file") : SystemReason(saved)) + ".";
      return result;
    }
    std::string bytes;
    error = ReadAll(fd, UsableMemoryBytes(), bytes);
    ::close(fd);
    if (!error.empty()) {
      result.Message = "The pattern file " + Quoted(made.Name) + " cannot be read: " + error + ".";
      return result;
    }
    // Size and digest are computed from the very bytes that are embedded, not from the file a
    // second time, so all three agree as ParseNetwork demands, even if the file changes meanwhile.
    made.Size = bytes.size();
    made.Sha256 = Sha256Hex(bytes);
    made.Embedded = std::move(bytes);
  } else {
    // Without embedding the contents are not kept in the record. Digest and size are obtained
    // separately, and failure of either one refuses the file.
    const std::optional<std::string> digest = Sha256OfFile(path, &error);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!digest || ec) {
      result.Message = "The pattern file " + Quoted(made.Name) + " cannot be read: " +
                       (error.empty() ? ec.message() : error) + ".";
      return result;
    }
    made.Size = size;
    made.Sha256 = *digest;
  }
  record = std::move(made);
  result.Ok = true;
  return result;
}

}  // namespace quorvel
