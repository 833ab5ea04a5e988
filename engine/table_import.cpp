/*
 * Turns a delimited text table into pattern files for training and testing, plus a tab-separated
 * summary that a later import can read back to repeat the same columns, class order and scales.
 * ImportTableFile runs the whole path: TableRows parses the text into one flat array, a row's
 * inputs first and then its targets, with a class index per row beside it; WriteImport then splits
 * the rows, derives scales from the training side and writes the files. GenerateSet fills the same
 * row structure without a table, and PatternFileText turns such rows into text unscaled. Parsing
 * and formatting are shared out over the worker pool, but pieces are merged and blocks written in
 * table order, so thread timing does not change the result. Refusals come back as a message in the
 * outcome, so callers must look at Ok before using the rows.
 */
#include "engine/table_import.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "engine/network_state.h"
#include "engine/repeated_runs.h"
#include "engine/whole_file.h"
#include "engine/worker_pool.h"

namespace quorvel {
namespace {

// The UTF-8 mark that some programs put before the text. TableRows strips it first, otherwise it
// would become part of the first header name or the first cell.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text for a message, cut to its first 60 bytes: a text of 61 bytes shows 60 of them and then
// "...". This keeps a message short even when a cell holds a whole paragraph.
std::string Quoted(std::string_view text) {
  std::string shown(text.substr(0, 60));
  if (text.size() > 60) shown += "...";
  return "\"" + shown + "\"";
}

// True for one or more of the characters 0 to 9 and nothing else: "12" passes; "", "-1", "+3" and
// "1.0" do not. Callers test this before converting, so the conversion meets no sign, blank or
// trailing text.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips blanks and tabs from both ends, but a carriage return only from the back, where a CRLF
// line end leaves it. The result is a view into the same characters, valid only as long as they
// are.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A number in its shortest exact form with a point ("0.25", "1e-07").
void AppendNumber(std::string& out, double v) {
  // The shortest exact form of a double takes at most 24 characters, as in
  // "-2.2250738585072014e-308", so 32 are enough and the error code of to_chars needs no check.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

// The summary writes offsets and divisors with this; since the form is exact, ExactNumber reads a
// finite one back as the identical double, and a repeated import scales precisely as the first
// did.
std::string NumberText(double v) {
  std::string s;
  AppendNumber(s, v);
  return s;
}

// splitmix64: a small generator whose sequence is the same on every machine and compiler, so
// a seed gives the same split and the same generated set everywhere.
class SeededNumbers {
 public:
  // Any seed will do, 0 included: Next adds its odd constant before mixing, whereas mixing a state
  // of 0 directly would give 0.
  explicit SeededNumbers(std::uint64_t seed) : state_(seed) {}
  // The state moves by a fixed odd step modulo 2^64, so it passes through all 2^64 values before
  // repeating. The shifts and multiplications work on a copy and do not feed back into the state;
  // unsigned overflow wraps by definition and is relied on here.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 53 random bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in 0..bound-1, without bias: draws at or above the last whole multiple of `bound`
  // are drawn again.
  std::uint64_t Below(std::uint64_t bound) {
    // The largest multiple of bound that fits. For bound 10 it is 18446744073709551610, so the six
    // draws from there up to UINT64_MAX are thrown away; taking them modulo 10 would favour 0 to
    // 5. The bound must not be 0, which would divide by zero.
    const std::uint64_t limit = UINT64_MAX / bound * bound;
    for (;;) {
      const std::uint64_t r = Next();
      if (r < limit) return r % bound;
    }
  }
  // Standard normal (Box-Muller).
  double Normal() {
    // Uniform can return 0, whose logarithm is minus infinity; 1 minus it can be 1 but not 0. Each
    // call takes exactly two draws and leaves the sine partner unused, so the number of draws
    // stays predictable.
    const double u = 1.0 - Uniform();  // in (0, 1]
    const double v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
  }

 private:
  // The sole state. Every draw advances it, so the order and number of calls decide the results:
  // adding or moving a draw changes every later split or point for the same seed.
  std::uint64_t state_;
};

// A column picked by name or number, resolved against the table's header.
struct ColumnPick {
  // Stays 0 when nothing was picked, and Error then says why.
  int Column = 0;  // 1-based
  std::string Error;
};

// Digits count as a column number before the header is looked at: in a table of five columns
// "2024" is refused as out of range even if a column bears that name. Names must match the trimmed
// header exactly, letter case included.
ColumnPick Resolve(std::string_view tableName, std::string_view given, const std::vector<std::string>& names,
                   std::size_t columns, bool header) {
  if (AllDigits(given)) {
    // The copy supplies the terminating null that a view may lack. On overflow strtoull returns
    // the largest value instead of wrapping, so an overlong number still fails the range check
    // below and is not mistaken for a small one.
    const auto n = std::strtoull(std::string(given).c_str(), nullptr, 10);
    if (n == 0 || n > columns)
      return {0, std::string(tableName) + ": there is no column " + std::string(given) + ": the table has " +
                     std::to_string(columns) + (columns == 1 ? " column" : " columns")};
    return {static_cast<int>(n), {}};
  }
  if (header) {
    // A header may name two columns alike (a spreadsheet allows it): such a name picks neither.
    std::vector<std::size_t> named;
    for (std::size_t c = 0; c < names.size(); ++c)
      if (names[c] == given) named.push_back(c + 1);
    // Exactly one match is a pick; none falls through to the last message, and several are refused
    // with their numbers.
    if (named.size() == 1) return {static_cast<int>(named.front()), {}};
    if (named.size() > 1) {
      // Joins the numbers as prose: two matches give "2 and 5", three give "2, 5 and 7".
      std::string numbers;
      for (std::size_t k = 0; k < named.size(); ++k)
        numbers += (k == 0 ? "" : k + 1 == named.size() ? " and " : ", ") + std::to_string(named[k]);
      return {0, std::string(tableName) + ": columns " + numbers + (named.size() == 2 ? " are both named " : " are all named ") + Quoted(given) +
                     ": name the one you mean by its number"};
    }
  }
  // Reached when no header name matched, and also for a non-numeric pick in a table without a
  // header, where names cannot work at all; the message then says to use numbers.
  return {0, std::string(tableName) + ": there is no column named " + Quoted(given) +
                 (header ? "" : " (the table has no header row; name columns by number)")};
}

// What an earlier import recorded, to import another table the same way.
struct ImportRecord {
  // One column as the summary lists it. Number is 1-based in the earlier table, Name is empty if
  // that table had no header, and Scale keeps its default for the class column, whose line carries
  // none.
  struct Column {
    int Number = 0;
    std::string Name;
    ColumnScale Scale;
  };
  // Kept in the order of the summary's lines, which is the order of the network's inputs and
  // outputs; TableRows carries it over unchanged.
  std::vector<Column> Inputs, Targets;
  std::optional<Column> Classes;
  // The position of a label here is the index of its output among the class outputs.
  std::vector<std::string> ClassOrder;
  bool ScaleTargets = false;
};

// Returns at least one part, so callers may read the first without a check, even for an empty
// line. Neighbouring tabs give empty parts: "a", tab, tab, "b" yields "a", "" and "b". Split
// before unescaping, since an unescaped field may hold real tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// Texts taken from the table (names, class labels, paths) may hold tabs and line breaks, which
// a quoted spreadsheet cell allows; in the tab-separated summary they are written escaped.
std::string SummaryField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // The escape character must itself be doubled: a label that truly consists of a backslash
      // and a "t" would otherwise be read back as a tab.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes SummaryField in a single pass from left to right. Replacing one escape after another over
// the whole text would go wrong: a doubled backslash followed by "t" must become a backslash and a
// "t", not a backslash and a tab.
std::string ReadSummaryField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    // A backslash at the very end has nothing after it to look at, so it is copied like an
    // ordinary character.
    if (text[k] != '\\' || k + 1 == text.size()) {
      out += text[k];
      continue;
    }
    switch (text[k + 1]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      // This continue belongs to the loop and skips the extra step below, so the character after
      // an unknown escape is handled on its own in the next turn.
      default: out += text[k]; continue;  // a backslash of its own
    }
    ++k;
  }
  return out;
}

// Accepts a text only if all of it is one finite number. "1.5x" fails because parsing stops before
// the end, "inf" because it is not finite, and a leading blank or plus sign because from_chars
// takes neither. The locale plays no part.
std::optional<double> ExactNumber(const std::string& text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Reads NAME.import.txt: its "input", "target", "classes" and "class" lines.
std::string ReadImportRecord(const std::string& path, ImportRecord& record) {
  // Returns an empty string on success and a message otherwise. Kinds of line not handled below,
  // such as the "#" comments and the "source" or "seed" lines, are passed over, so the summary can
  // carry more than an import needs.
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot be read";
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // The file is opened in binary mode, so a line end of CRLF leaves a carriage return that would
    // otherwise stick to the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> p = SplitTabs(line);
    const std::string bad = path + ": line " + std::to_string(lineNumber) + " is not a line this program writes";
    if (p[0] == "input" || p[0] == "target") {
      // Kind, column, name, offset and divisor are required; a sixth field "constant" is optional.
      // A line with column 3, offset 18 and divisor 62 later turns the value 49 into (49 - 18) /
      // 62 = 0.5.
      if (p.size() < 5 || !AllDigits(p[1])) return bad;
      ImportRecord::Column c;
      c.Number = std::stoi(p[1]);
      c.Name = ReadSummaryField(p[2]);
      const auto offset = ExactNumber(p[3]), divisor = ExactNumber(p[4]);
      // A zero divisor is refused here because Scaled divides by it later without a check.
      if (!offset || !divisor || *divisor == 0) return bad;
      c.Scale = {*offset, *divisor, p.size() > 5 && p[5] == "constant"};
      (p[0] == "input" ? record.Inputs : record.Targets).push_back(c);
    } else if (p[0] == "classes") {
      if (p.size() < 3 || !AllDigits(p[1])) return bad;
      record.Classes = ImportRecord::Column{std::stoi(p[1]), ReadSummaryField(p[2]), {}};
    } else if (p[0] == "class") {
      // The label is the third field. The output number in the second is not read: the order of
      // the lines alone sets the order of the classes.
      if (p.size() < 3) return bad;
      record.ClassOrder.push_back(ReadSummaryField(p[2]));
    } else if (p[0] == "scale-targets") {
      record.ScaleTargets = p.size() > 1 && p[1] == "yes";
    }
  }
  if (record.Inputs.empty()) return path + ": it names no input columns; is it a summary this program wrote?";
  // The same lower bound TableRows sets for classes it finds by itself.
  if (record.Classes && record.ClassOrder.size() < 2) return path + ": it names fewer than two classes";
  return {};
}

// Gives column 3 ("age"), or just column 3 where the name is blank. The bounds are checked because
// names is empty for a table without a header.
std::string ColumnText(int column, const std::vector<std::string>& names) {
  std::string text = "column " + std::to_string(column);
  if (column >= 1 && static_cast<std::size_t>(column) <= names.size() && !names[column - 1].empty())
    text += " (" + Quoted(names[column - 1]) + ")";
  return text;
}

// A distinct class text. Number is set when the text reads as a number under the table's decimal
// rule; it decides how classes are sorted and which spellings count as one class.
struct ClassLabel {
  std::string Text;
  std::optional<double> Number;
};

}  // namespace

// Works in fixed stages: find the format, give each column a role, cut the data into pieces, read
// them in parallel, close the gaps, then turn class labels into output indexes. The text must stay
// alive for the call, as cells are views into it; the names and labels kept in the rows are
// copies.
ImportOutcome TableRows(std::string_view text, std::string_view tableName, const ImportSettings& settings,
                        ImportRows& rows) {
  ImportOutcome out;
  rows = ImportRows{};
  const std::string name(tableName);
  // Gives back the memory of the values at once, but leaves other members of the rows as far as
  // they were filled; after a refusal the rows are not to be used.
  auto refuse = [&](std::string message) {
    out.Ok = false;
    out.Message = std::move(message);
    rows.Values.clear();
    rows.Values.shrink_to_fit();
    return out;
  };

  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const TableFormat format = SniffTableFormat(text, settings.Format);
  TableCursor cursor(text, format.Separator);
  std::vector<std::string_view> fields;
  // The first row, header or data, fixes the number of columns that every later row must have.
  if (!cursor.NextRow(fields)) {
    if (!cursor.Error().empty()) return refuse(name + ": " + cursor.Error());
    return refuse(name + ": the table is empty");
  }
  const std::size_t columns = fields.size();
  std::vector<std::string> names;
  // Where the rows of data begin, and the number of the first.
  std::size_t dataStart = 0, firstDataRow = 1;
  if (format.Header) {
    for (const std::string_view f : fields) names.emplace_back(Trim(f));
    // Taken before the next row is read, since that moves the cursor. The row read below only
    // proves that there is data; the pieces start from this position and read it again. Without a
    // header the start stays 0 for the same reason.
    dataStart = cursor.Position();
    firstDataRow = cursor.NextRowNumber();
    if (!cursor.NextRow(fields)) {
      if (!cursor.Error().empty()) return refuse(name + ": " + cursor.Error());
      return refuse(name + ": the table has a header row but no rows of data");
    }
  }
  auto columnText = [&](int column) { return ColumnText(column, names); };

  // Every column's role.
  std::vector<ColumnRole> roles(columns, ColumnRole::Input);
  std::vector<int> targets;
  // 0 stands for no class column, which is free because columns count from 1.
  int classColumn = 0;
  std::vector<std::string> classOrder = settings.ClassOrder;
  auto pick = [&](std::string_view given, int& column) {
    const ColumnPick p = Resolve(name, given, names, columns, format.Header);
    column = p.Column;
    return p.Error;
  };
  // When this table has a header and the record has a name, there is no falling back on the
  // number: a column that moved is found in its new place, while a renamed one is refused rather
  // than replaced by whatever stands at the old position.
  auto pickRecorded = [&](const ImportRecord::Column& c, int& column) {
    // By name where both tables name their columns, otherwise by number.
    if (format.Header && !c.Name.empty()) {
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == c.Name) return column = static_cast<int>(k + 1), std::string{};
      return std::string(name + ": there is no column named " + Quoted(c.Name) + ", which " +
                         *settings.ScalingFrom + " names");
    }
    if (c.Number < 1 || static_cast<std::size_t>(c.Number) > columns)
      return std::string(name + ": there is no column " + std::to_string(c.Number) + ", which " +
                         *settings.ScalingFrom + " names: the table has " + std::to_string(columns) + " columns");
    column = c.Number;
    return std::string{};
  };
  std::vector<int> inputs;
  // With a recorded import the record alone assigns the roles; the targets, classes and ignored
  // columns of the settings are not consulted here.
  if (settings.ScalingFrom) {
    ImportRecord record;
    if (std::string e = ReadImportRecord(*settings.ScalingFrom, record); !e.empty()) return refuse(e);
    // Columns the record does not name are ignored rather than becoming inputs, so extra columns
    // in the new table do not change the shape of the network.
    std::fill(roles.begin(), roles.end(), ColumnRole::Ignore);
    for (const auto& c : record.Inputs) {
      int column = 0;
      if (std::string e = pickRecorded(c, column); !e.empty()) return refuse(e);
      roles[column - 1] = ColumnRole::Input;
      // Inputs follow the record's order, not this table's, so input k means the same as in the
      // earlier import. The scales are pushed in step with them and must stay parallel.
      inputs.push_back(column);
      rows.FixedInputScales.push_back(c.Scale);
    }
    for (const auto& c : record.Targets) {
      int column = 0;
      if (std::string e = pickRecorded(c, column); !e.empty()) return refuse(e);
      roles[column - 1] = ColumnRole::Target;
      targets.push_back(column);
      rows.FixedTargetScales.push_back(c.Scale);
    }
    if (record.Classes) {
      if (std::string e = pickRecorded(*record.Classes, classColumn); !e.empty()) return refuse(e);
      roles[classColumn - 1] = ColumnRole::Classes;
      // Keeps each class on the output it had before, even if this table meets the classes in
      // another order or lacks some.
      classOrder = record.ClassOrder;
    }
  } else {
    // Every column starts as an input, so any other role means it was claimed before. This catches
    // a column named both as target and as ignored, and also one listed twice for the same role.
    auto claim = [&](int column, ColumnRole role) -> std::string {
      if (roles[column - 1] != ColumnRole::Input)
        return name + ": " + columnText(column) + " is given more than one role";
      roles[column - 1] = role;
      return {};
    };
    for (const std::string& t : settings.Targets) {
      int column = 0;
      if (std::string e = pick(t, column); !e.empty()) return refuse(e);
      if (std::string e = claim(column, ColumnRole::Target); !e.empty()) return refuse(e);
      targets.push_back(column);
    }
    if (settings.Classes) {
      if (std::string e = pick(*settings.Classes, classColumn); !e.empty()) return refuse(e);
      if (std::string e = claim(classColumn, ColumnRole::Classes); !e.empty()) return refuse(e);
    }
    for (const std::string& t : settings.Ignore) {
      int column = 0;
      if (std::string e = pick(t, column); !e.empty()) return refuse(e);
      if (std::string e = claim(column, ColumnRole::Ignore); !e.empty()) return refuse(e);
    }
    // Whatever nobody claimed becomes an input, in table order.
    for (std::size_t c = 0; c < columns; ++c)
      if (roles[c] == ColumnRole::Input) inputs.push_back(static_cast<int>(c + 1));
  }
  if (inputs.empty()) return refuse(name + ": no column is left for the inputs");
  if (targets.empty() && classColumn == 0)
    return refuse(name + ": no targets: name a column of class labels (--classes) or of numeric targets (--target)");
  // Checked before the count is narrowed to int below.
  if (inputs.size() > static_cast<std::size_t>(kMaxCount))
    return refuse(name + ": the table has " + std::to_string(inputs.size()) + " input columns, but a network takes at most " +
                  std::to_string(kMaxCount));

  rows.NumInputs = static_cast<int>(inputs.size());
  rows.NumTargets = static_cast<int>(targets.size());
  rows.InputColumns = inputs;
  rows.TargetColumns = targets;
  rows.ClassColumn = classColumn;
  // Without a header empty names are still pushed, so the names stay parallel to the column
  // numbers and can be indexed together.
  for (int c : inputs) rows.InputNames.push_back(format.Header ? names[c - 1] : std::string{});
  for (int c : targets) rows.TargetNames.push_back(format.Header ? names[c - 1] : std::string{});
  if (classColumn != 0 && format.Header) rows.ClassColumnName = names[classColumn - 1];

  // Where each kept column's value goes in a row, or -1 (ignored or the class column).
  const std::size_t width = inputs.size() + targets.size();
  // With five columns where 1, 2 and 5 are inputs, 3 is a target and 4 the class, the width is 4
  // and the slots are 0, 1, 3, -1, 2: targets come after all inputs wherever they stand in the
  // table.
  std::vector<int> slot(columns, -1);
  for (std::size_t k = 0; k < inputs.size(); ++k) slot[inputs[k] - 1] = static_cast<int>(k);
  for (std::size_t k = 0; k < targets.size(); ++k) slot[targets[k] - 1] = static_cast<int>(inputs.size() + k);

  // The rows are read in pieces on several threads where no field is quoted (so every line end
  // ends a row); each piece writes its rows into the table from the first row it may hold, and
  // the pieces are closed up afterwards. The table is sized once, for as many rows as the text
  // has lines, so it never grows (a growing table would for a moment need half as much again).
  struct Piece {
    std::size_t Begin = 0, End = 0;  // bytes of the text
    std::size_t FirstRow = 1;        // number of its first line
    std::size_t Slot = 0;            // first row of the table it may fill
    // Rows counts what was kept; for a piece read without an error, Read is the sum of Rows and
    // Dropped.
    std::size_t Rows = 0, Read = 0, Dropped = 0;
    std::string Error;
    std::size_t ErrorRow = 0;
    std::vector<ClassLabel> Labels;  // in the order they first appear, with their first rows
    std::vector<std::size_t> LabelRows;
  };
  const std::string_view data = text.substr(dataStart);
  // A quoted field may hold a line break, and a cut there would split a row, so a single quote
  // mark anywhere in the data means one piece and one thread. The header is left out of the search
  // because it has been read already.
  const bool quoted = data.find('"') != std::string_view::npos;
  const int threads = quoted ? 1 : ImportThreads();
  // About four pieces per thread, so that a thread that finishes early finds more to do, but none
  // aimed below 1 MiB. With 8 threads and 320 MiB of data a piece is about 10 MiB.
  const std::size_t pieceBytes = std::max<std::size_t>(std::size_t{1} << 20, data.size() / (static_cast<std::size_t>(threads) * 4) + 1);
  std::vector<Piece> pieces;
  std::size_t lineBound = 0;
  for (std::size_t at = dataStart, row = firstDataRow; at < text.size() || pieces.empty();) {
    Piece piece;
    piece.Begin = at;
    piece.FirstRow = row;
    std::size_t end = text.size();
    // The cut goes just behind the first line end at or after the wanted size, so a piece runs a
    // little over it and always ends with a whole row.
    if (!quoted && text.size() - at > pieceBytes) {
      const std::size_t nl = text.find('\n', at + pieceBytes);
      end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    piece.End = end;
    const auto lines = static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                           text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    // A piece ends just after a line end, so it holds at most as many rows as line ends; the
    // last may end without one.
    piece.Slot = lineBound;
    // Slots are handed out by line count before anything is parsed. If the first piece has 100
    // line ends and the last has 50 and then the end of the text, they start at slots 0 and 100,
    // and the bound is 151.
    lineBound += end == text.size() ? lines + 1 : lines;
    // In unquoted data each line is a row, so counting lines gives later pieces the right row
    // numbers for their messages without waiting for earlier pieces.
    row += lines;
    at = end;
    pieces.push_back(std::move(piece));
    if (at >= text.size()) break;
  }
  // The 4 bytes beside the values are the row's class index, counted even without a class column.
  // A million lines of 10 values need 84,000,000 bytes.
  const std::uint64_t needed = static_cast<std::uint64_t>(lineBound) * (width * sizeof(double) + 4);
  if (text.size() + needed > settings.MemoryBytes)
    return refuse(name + ": the table is larger than memory allows: its rows would need " + MemorySizeText(needed) +
                  " beside the table's " + MemorySizeText(text.size()) + ", but the program can be given at most " +
                  MemorySizeText(settings.MemoryBytes));
  // The system may refuse the memory even when the configured limit allows it, so a failed
  // allocation becomes an ordinary refusal.
  try {
    rows.Values.resize(lineBound * width);
    if (classColumn != 0) rows.Class.resize(lineBound);
  } catch (const std::bad_alloc&) {
    return refuse(name + ": the table is larger than memory allows");
  }

  // Runs on several threads at once without a lock: each call writes only its own Piece and the
  // stretch of Values and Class that begins at its slot, and merely reads everything else. An
  // error ends this piece alone; the others go on, and the choice between errors is made
  // afterwards.
  auto readPiece = [&](Piece& piece) {
    // The view ends at the piece's end, so the cursor cannot run on into rows of the next piece.
    TableCursor rowsOf(text.substr(0, piece.End), format.Separator, piece.Begin, piece.FirstRow);
    std::vector<std::string_view> cells;
    // Class numbers here are local to the piece; they are renumbered for the whole table once all
    // pieces are done.
    std::unordered_map<std::string, std::int32_t> labelIds;
    double* pieceOut = rows.Values.data() + piece.Slot * width;
    std::int32_t* classOut = classColumn != 0 ? rows.Class.data() + piece.Slot : nullptr;
    auto fail = [&](std::string message) {
      piece.Error = std::move(message);
      piece.ErrorRow = rowsOf.Row();
    };
    while (rowsOf.NextRow(cells)) {
      ++piece.Read;
      const std::string rowText = "row " + std::to_string(rowsOf.Row());
      if (cells.size() != columns)
        return fail(name + ": " + rowText + " has " + std::to_string(cells.size()) +
                    (cells.size() == 1 ? " column" : " columns") + ", but the first row has " + std::to_string(columns));
      bool drop = false;
      for (std::size_t c = 0; c < columns && !drop; ++c) {
        // Ignored cells are not looked at, so text or gaps in them neither fail nor drop the row.
        if (roles[c] == ColumnRole::Ignore) continue;
        const std::string_view cell = cells[c];
        // Most cells are numbers: read them first and look for a missing value only when that fails.
        std::optional<double> v;
        // A class cell skips the number test and goes straight to the check for a missing cell, so
        // a gap in the class column drops or refuses the row just like one in an input.
        if (roles[c] != ColumnRole::Classes) v = ReadCellNumber(cell, format.DecimalComma);
        if (!v && IsMissingCell(cell)) {
          if (settings.DropMissing) {
            drop = true;
            break;
          }
          return fail(name + ": " + rowText + ", " + columnText(static_cast<int>(c + 1)) +
                      (Trim(cell).empty() ? ": the cell is empty" : ": the cell holds " + Quoted(Trim(cell))) +
                      " (--missing=drop drops such rows)");
        }
        if (roles[c] == ColumnRole::Classes) continue;
        if (!v)
          return fail(name + ": " + rowText + ", " + columnText(static_cast<int>(c + 1)) + ": " + Quoted(Trim(cell)) +
                      " is not a number" + (format.DecimalComma ? " (read with a decimal comma)" : ""));
        // The range matters only if the targets are written as they stand; with scaling asked for
        // or recorded, a target of 3 passes. The negated form also catches a NaN, which fails both
        // comparisons.
        if (roles[c] == ColumnRole::Target && !settings.ScaleTargets && rows.FixedTargetScales.empty() &&
            !(*v >= 0.0 && *v <= 1.0))
          return fail(name + ": " + rowText + ", " + columnText(static_cast<int>(c + 1)) + ": the target " +
                      Quoted(Trim(cell)) +
                      " is outside 0..1, which no unit reaches (--scale-targets maps the column to 0..1)");
        pieceOut[slot[c]] = *v;
      }
      // The cells before the gap may already have been stored, but the output position has not
      // moved, so the next kept row overwrites them.
      if (drop) {
        ++piece.Dropped;
        continue;
      }
      // Done after all cells have passed, so a class seen only in dropped rows is not recorded.
      // Labels are trimmed, so " cat" and "cat" are one class, but letter case counts.
      if (classOut != nullptr) {
        const std::string label(Trim(cells[static_cast<std::size_t>(classColumn - 1)]));
        // The number offered is the next free one; it is used only if the label is new, and
        // otherwise the existing number comes back.
        auto [it, added] = labelIds.try_emplace(label, static_cast<std::int32_t>(piece.Labels.size()));
        if (added) {
          piece.Labels.push_back({label, ReadCellNumber(label, format.DecimalComma)});
          piece.LabelRows.push_back(rowsOf.Row());
        }
        *classOut++ = it->second;
      }
      pieceOut += width;
      ++piece.Rows;
    }
    // NextRow returns false both at the end and on a malformed row; the cursor's error tells them
    // apart.
    if (!rowsOf.Error().empty()) fail(name + ": " + rowsOf.Error());
  };
  // Each fetch_add hands out one piece index exactly once, so no two threads read the same piece.
  // The merge below needs every piece finished by the time RunOnThreads returns.
  std::atomic<std::size_t> nextPiece{0};
  WorkerPool::Shared().RunOnThreads(threads, [&] {
    for (std::size_t k; (k = nextPiece.fetch_add(1)) < pieces.size();) readPiece(pieces[k]);
  });

  // The first refusal in the table's order, as reading it row by row would meet it.
  for (const Piece& piece : pieces)
    if (!piece.Error.empty()) return refuse(piece.Error);

  // Close up the pieces and give the classes one number each, in the order they first appear.
  std::vector<ClassLabel> labels;
  // Pieces are merged in table order, and each lists its labels by first appearance, so the
  // numbers come out as if the table had been read row by row.
  std::unordered_map<std::string, std::int32_t> labelIds;
  std::vector<std::size_t> firstRowOfLabel;
  std::size_t filled = 0;
  for (Piece& piece : pieces) {
    // Rows only move towards the front, and filled never exceeds the slot, so no piece still
    // waiting is overwritten. Source and target may overlap, hence memmove: if the first piece
    // kept 90 of its 100 rows, the next one's 100 rows move from 100 to 90.
    if (piece.Slot != filled) {
      std::memmove(rows.Values.data() + filled * width, rows.Values.data() + piece.Slot * width,
                   piece.Rows * width * sizeof(double));
      if (classColumn != 0)
        std::memmove(rows.Class.data() + filled, rows.Class.data() + piece.Slot, piece.Rows * sizeof(std::int32_t));
    }
    if (classColumn != 0) {
      // Maps a piece's class numbers to the table's. If the table has "cat" as 0 and "dog" as 1
      // and this piece met "dog" first, the map is {1, 0}.
      std::vector<std::int32_t> global(piece.Labels.size());
      for (std::size_t k = 0; k < piece.Labels.size(); ++k) {
        auto [it, added] = labelIds.try_emplace(piece.Labels[k].Text, static_cast<std::int32_t>(labels.size()));
        if (added) {
          labels.push_back(piece.Labels[k]);
          firstRowOfLabel.push_back(piece.LabelRows[k]);
        }
        global[k] = it->second;
      }
      // Runs after the move, on the rows in their final place; doing it earlier would renumber the
      // wrong stretch.
      for (std::size_t r = filled; r < filled + piece.Rows; ++r) rows.Class[r] = global[static_cast<std::size_t>(rows.Class[r])];
    }
    filled += piece.Rows;
    rows.RowsRead += piece.Read;
    rows.RowsDropped += piece.Dropped;
  }
  rows.Rows = filled;
  rows.Values.resize(filled * width);
  if (classColumn != 0) rows.Class.resize(filled);
  // At least one row of data was read above, so an empty result can only mean that all were
  // dropped.
  if (rows.Rows == 0) return refuse(name + ": every row was dropped for an empty or NA cell");

  if (classColumn != 0) {
    // The output of each class: the order given, or numbers ascending, or words in byte order.
    std::vector<std::int32_t> output(labels.size(), -1);
    // A given order is matched by exact text, so "1.0" does not match "1". Names in the order that
    // the table lacks still take up an index in ClassNames, which keeps the others in place.
    if (!classOrder.empty()) {
      for (std::size_t k = 0; k < labels.size(); ++k) {
        const auto at = std::find(classOrder.begin(), classOrder.end(), labels[k].Text);
        if (at == classOrder.end())
          return refuse(name + ": row " + std::to_string(firstRowOfLabel[k]) + ", " + columnText(classColumn) +
                        ": the class " + Quoted(labels[k].Text) + " is not in the class order");
        output[k] = static_cast<std::int32_t>(at - classOrder.begin());
      }
      rows.ClassNames = classOrder;
    } else {
      std::vector<std::size_t> order(labels.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      // One label that is not a number makes all of them sort as words, and then "10" comes before
      // "2".
      const bool numbers = std::all_of(labels.begin(), labels.end(), [](const ClassLabel& l) { return l.Number.has_value(); });
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Equal numbers fall through to the comparison of texts, so different spellings of one
        // number stand side by side in an order that does not depend on the table's rows.
        if (numbers && *labels[a].Number != *labels[b].Number) return *labels[a].Number < *labels[b].Number;
        return labels[a].Text < labels[b].Text;
      });
      // Numeric classes are numbers: "1" and "1.0" (or "0" and "-0") are one class, named as
      // it is first written in this order.
      for (std::size_t k = 0; k < order.size(); ++k) {
        // Comparing with the neighbour is enough because the labels are sorted. For "2", "1.0" and
        // "1" the order is "1", "1.0", "2": the class names become "1" and "2", and the outputs of
        // the three labels are 1, 0 and 0.
        const bool same = k > 0 && numbers && *labels[order[k]].Number == *labels[order[k - 1]].Number;
        if (!same) rows.ClassNames.push_back(labels[order[k]].Text);
        output[order[k]] = static_cast<std::int32_t>(rows.ClassNames.size() - 1);
      }
      // Counted after merging, so a column holding just "1" and "1.0" is refused as well.
      if (rows.ClassNames.size() < 2)
        return refuse(name + ": " + columnText(classColumn) + " holds only one class, " + Quoted(labels.front().Text) +
                      ": a network learns nothing from it");
    }
    // Until here a row held the number of its label; from here on it holds an index into
    // ClassNames, which the split and the writers rely on.
    for (std::int32_t& c : rows.Class) c = output[static_cast<std::size_t>(c)];
    if (rows.ClassNames.size() > static_cast<std::size_t>(kMaxCount))
      return refuse(name + ": " + columnText(classColumn) + " holds " + std::to_string(rows.ClassNames.size()) +
                    " classes, but a network has at most " + std::to_string(kMaxCount) + " outputs");
  }
  if (rows.RowsDropped > 0)
    out.Notes.push_back(std::to_string(rows.RowsDropped) + " of " + std::to_string(rows.RowsRead) +
                        " rows dropped for an empty or NA cell");
  out.Ok = true;
  return out;
}

// Splits class by class, so each class gives its own share: at 0.2, classes of 50 and 10 rows give
// 10 and 2 test rows. Without classes all rows form one group. The same rows, fraction and seed
// give the same split. A fraction of zero, below zero or NaN holds out nothing.
std::vector<bool> ChooseTestRows(const ImportRows& rows, double fraction, std::uint64_t seed) {
  std::vector<bool> test(rows.Rows, false);
  if (!(fraction > 0.0) || rows.Rows == 0) return test;
  const std::size_t groups = rows.Class.empty() ? 1 : rows.ClassNames.size();
  std::vector<std::vector<std::size_t>> members(groups);
  for (std::size_t r = 0; r < rows.Rows; ++r) members[rows.Class.empty() ? 0 : static_cast<std::size_t>(rows.Class[r])].push_back(r);
  // One generator serves all groups in turn, so the size of one class affects the shuffle of those
  // after it.
  SeededNumbers numbers(seed);
  for (std::vector<std::size_t>& group : members) {
    // Fisher-Yates on the group's rows, then its first round(fraction x size) are held out.
    for (std::size_t k = group.size(); k > 1; --k) std::swap(group[k - 1], group[numbers.Below(k)]);
    // In the default rounding mode halves go to the even number: 2.5 rows become 2 and 3.5 become
    // 4. A very small class may give none: 0.2 of 2 rows is 0.4, which rounds to 0.
    const auto take = static_cast<std::size_t>(std::nearbyint(fraction * static_cast<double>(group.size())));
    // The minimum guards the group's end when the fraction is above 1.
    for (std::size_t k = 0; k < std::min(take, group.size()); ++k) test[group[k]] = true;
  }
  return test;
}

// Finds one scale for each of count neighbouring values of a row, starting at firstColumn in the
// flat layout. Only rows marked in use count; WriteImport marks the training rows, so test values
// have no influence on the scales.
std::vector<ColumnScale> ComputeScales(const ImportRows& rows, const std::vector<bool>& use, InputScaling scaling,
                                       int firstColumn, int count) {
  const std::size_t n = static_cast<std::size_t>(count);
  std::vector<ColumnScale> scales(n);
  if (scaling == InputScaling::None || n == 0) return scales;
  const std::size_t width = static_cast<std::size_t>(rows.Width());
  // Row by row, as the values lie in memory: every column's least, greatest and sum at once.
  std::vector<double> lo(n, INFINITY), hi(n, -INFINITY), sum(n, 0.0), squares(n, 0.0);
  std::size_t used = 0;
  for (std::size_t r = 0; r < rows.Rows; ++r) {
    if (!use[r]) continue;
    ++used;
    const double* v = rows.Values.data() + r * width + firstColumn;
    for (std::size_t k = 0; k < n; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
      sum[k] += v[k];
    }
  }
  std::vector<double> mean(n);
  for (std::size_t k = 0; k < n; ++k) mean[k] = used ? sum[k] / static_cast<double>(used) : 0.0;
  // A second pass, since the deviations need the finished mean of the first.
  if (scaling == InputScaling::ZScore)
    for (std::size_t r = 0; r < rows.Rows; ++r) {
      if (!use[r]) continue;
      const double* v = rows.Values.data() + r * width + firstColumn;
      for (std::size_t k = 0; k < n; ++k) {
        const double d = v[k] - mean[k];
        squares[k] += d * d;
      }
    }
  for (std::size_t k = 0; k < n; ++k) {
    ColumnScale& s = scales[k];
    // Equal least and greatest values would give a divisor of 0. Such a column gets divisor 1 and
    // is marked constant, which Scaled writes as 0.
    if (used == 0 || lo[k] == hi[k]) {
      s = {used == 0 ? 0.0 : lo[k], 1.0, true};
    } else if (scaling == InputScaling::MinMax) {
      // Values from 18 to 80 give offset 18 and divisor 62, so 49 becomes 0.5. A row outside the
      // measured ones can leave 0..1: 111 becomes 1.5.
      s = {lo[k], hi[k] - lo[k], false};
    } else {
      // The standard deviation of the training rows themselves (divided by n, not n - 1).
      s = {mean[k], std::sqrt(squares[k] / static_cast<double>(used)), false};
      // Differences can be so small that their squares underflow to 0 although the values differ,
      // as with 0 and 1e-200. The column is then treated as constant instead of being divided by
      // 0.
      if (!(s.Divisor > 0.0)) s = {mean[k], 1.0, true};
    }
  }
  return scales;
}

namespace {

// Writes one pattern file of the rows of one side of the split, in pieces as they are made:
// blocks of rows are turned into text on several threads, a round of blocks at a time, and
// written in order, so the text in hand never exceeds a round's blocks.
class PatternFileWriter {
 public:
  // Writes the counts, then one line of inputs per picked row, then one line of targets per picked
  // row, both in the same order, so line k of each part belongs to the same pattern. It ends with
  // Finish, not Commit: WriteImport commits once every file has been written.
  std::optional<WholeFileError> Write(WholeFileWriter& file, const std::string& path, const ImportRows& rows,
                                      const std::vector<bool>& isTest, bool test, int hidden,
                                      const std::vector<ColumnScale>& inputScales,
                                      const std::vector<ColumnScale>& targetScales) {
    if (auto e = file.Open(path)) return e;
    // Collected first because the first line states the number of patterns. That line holds
    // outputs, hidden units, inputs and patterns, such as "3 8 4 120".
    std::vector<std::size_t> picked;
    for (std::size_t r = 0; r < rows.Rows; ++r)
      if (isTest[r] == test) picked.push_back(r);
    std::string head = std::to_string(rows.NumOutputs()) + " " + std::to_string(hidden) + " " +
                       std::to_string(rows.NumInputs) + " " + std::to_string(picked.size()) + "\n";
    if (auto e = file.Append(head)) return e;
    const std::size_t width = static_cast<std::size_t>(rows.Width());
    auto inputs = [&](std::size_t r, std::string& out) {
      const double* v = rows.Values.data() + r * width;
      for (int k = 0; k < rows.NumInputs; ++k) {
        if (k) out += ' ';
        AppendNumber(out, Scaled(v[k], inputScales[static_cast<std::size_t>(k)]));
      }
      out += '\n';
    };
    auto targets = [&](std::size_t r, std::string& out) {
      const double* v = rows.Values.data() + r * width + rows.NumInputs;
      // Shared by both loops, so a blank also falls between the last numeric target and the first
      // class output. A target of 0.25 with class 1 of three gives "0.25 0 1 0".
      bool first = true;
      for (int k = 0; k < rows.NumTargets; ++k, first = false) {
        if (!first) out += ' ';
        AppendNumber(out, Scaled(v[k], targetScales[static_cast<std::size_t>(k)]));
      }
      for (std::size_t k = 0; rows.ClassOutputs && k < rows.ClassNames.size(); ++k, first = false) {
        if (!first) out += ' ';
        out += static_cast<std::size_t>(rows.Class[r]) == k ? '1' : '0';
      }
      out += '\n';
    };
    if (auto e = WriteRows(file, picked, static_cast<std::size_t>(rows.NumInputs), inputs)) return e;
    if (auto e = WriteRows(file, picked, static_cast<std::size_t>(rows.NumOutputs()), targets)) return e;
    return file.Finish();
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 19;
  // A column marked constant is written as 0 whatever the value, also when the mark comes from an
  // earlier import and this table's values vary.
  static double Scaled(double v, const ColumnScale& s) { return s.Constant ? 0.0 : (v - s.Offset) / s.Divisor; }

  // Formats and writes in rounds, using two sets of blocks in turn: one set is written to the file
  // while a helper thread fills the other. The format function is called from several threads at
  // once, so it may write only to the string it is given.
  template <class Format>
  std::optional<WholeFileError> WriteRows(WholeFileWriter& file, const std::vector<std::size_t>& picked,
                                          std::size_t valuesPerRow, const Format& format) {
    // About a block's worth of text per block (a number takes at most 24 characters and a blank).
    const std::size_t perRow = 25 * std::max<std::size_t>(valuesPerRow, 1);
    // With 4 values per row a row is reckoned at 100 characters, which makes 5242 rows per block.
    // The lower bound of 1 keeps very wide rows moving forward.
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / perRow);
    const std::size_t threads = static_cast<std::size_t>(ImportThreads());
    for (auto& set : blocks_) set.resize(threads);
    // The blocks still needed, rounded up, but at most one per thread. With 12000 rows left, 5242
    // per block and 8 threads it is 3; with no rows left it is 0, which ends the loop.
    auto roundAt = [&](std::size_t first) {
      return std::min(threads, (picked.size() - first + rowsPerBlock - 1) / rowsPerBlock);
    };
    // Turns one round of blocks, from row `first`, into the texts of block set `which`.
    auto formatRound = [&](int which, std::size_t first, std::size_t round) {
      std::atomic<std::size_t> next{0};
      WorkerPool::Shared().RunOnThreads(static_cast<int>(round), [&] {
        for (std::size_t b; (b = next.fetch_add(1)) < round;) {
          // Each block index is handed out once, so a string has a single writer. Clearing keeps
          // its capacity, and later rounds reuse the memory.
          std::string& out = blocks_[which][b];
          out.clear();
          out.reserve(rowsPerBlock * perRow + 64);
          const std::size_t from = first + b * rowsPerBlock;
          const std::size_t to = std::min(picked.size(), from + rowsPerBlock);
          for (std::size_t k = from; k < to; ++k) format(picked[k], out);
        }
      });
    };
    // The next round is made while this one is written: the disk and the processors both work.
    std::size_t first = 0;
    std::size_t round = roundAt(first);
    int current = 0;
    if (round > 0) formatRound(current, first, round);
    while (round > 0) {
      const std::size_t nextFirst = std::min(picked.size(), first + round * rowsPerBlock);
      const std::size_t nextRound = roundAt(nextFirst);
      // An exception that leaves a thread's function ends the program, so the helper stores it
      // here, to be rethrown on the calling thread.
      std::exception_ptr failure;
      std::thread maker;
      if (nextRound > 0)
        maker = std::thread([&, nextFirst, nextRound, other = 1 - current] {
          try {
            formatRound(other, nextFirst, nextRound);
          } catch (...) {
            failure = std::current_exception();
          }
        });
      std::optional<WholeFileError> written;
      for (std::size_t b = 0; b < round && !written; ++b) written = file.Append(blocks_[current][b]);
      // The join must come before any return and before failure is read: the helper still writes
      // to the other block set and to failure, and destroying a thread that has not been joined
      // ends the program.
      if (maker.joinable()) maker.join();
      // A write error takes precedence over a failure in formatting the next round, which would
      // not be written any more.
      if (written) return written;
      if (failure) std::rethrow_exception(failure);
      current = 1 - current;
      first = nextFirst;
      round = nextRound;
    }
    return std::nullopt;
  }

  // One set is being written while the other is being filled. They outlast a call, so the inputs,
  // the targets and both pattern files reuse the same memory.
  std::vector<std::string> blocks_[2];
};

// The return after the switch is reached only for a value outside the enumeration.
std::string_view ScalingName(InputScaling s) {
  switch (s) {
    case InputScaling::None: return "none";
    case InputScaling::MinMax: return "minmax";
    case InputScaling::ZScore: return "zscore";
  }
  return "none";
}

// ReadImportRecord parses the input, target, classes, class and scale-targets lines, so their
// keywords and field order must change in both places together. Texts from the table go through
// SummaryField, or a tab in a name would shift the fields.
std::string SummaryText(const ImportRows& rows, const ImportSettings& settings, const std::string& output,
                        const std::string& source, const std::vector<ColumnScale>& inputScales,
                        const std::vector<ColumnScale>& targetScales, std::size_t trainingRows, std::size_t testRows) {
  std::ostringstream s;
  // Without a slash find_last_of returns npos, and adding 1 wraps to 0, which leaves the whole
  // path.
  auto leaf = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
  s << "# How " << leaf(output) << ".net was made (quorvel-import); tab-separated. Each input and target\n"
    << "# is written as (value - offset) / divisor; a constant column is written as 0.\n";
  s << "source\t" << SummaryField(source) << "\n";
  s << "scaling\t" << ScalingName(settings.Scaling) << (settings.ScalingFrom ? "\tfrom " + SummaryField(*settings.ScalingFrom) : "") << "\n";
  s << "scale-targets\t" << (settings.ScaleTargets ? "yes" : "no") << "\n";
  s << "# kind\tcolumn\tname\toffset\tdivisor\n";
  for (int k = 0; k < rows.NumInputs; ++k) {
    const ColumnScale& c = inputScales[static_cast<std::size_t>(k)];
    // Rows that do not come from a table have no column numbers; the position among the inputs
    // stands in, and targets are then counted on after them, so with 2 inputs the first target is
    // 3.
    s << "input\t" << (rows.InputColumns.empty() ? k + 1 : rows.InputColumns[static_cast<std::size_t>(k)]) << "\t"
      << SummaryField(rows.InputNames[static_cast<std::size_t>(k)]) << "\t" << NumberText(c.Offset) << "\t" << NumberText(c.Divisor)
      << (c.Constant ? "\tconstant" : "") << "\n";
  }
  for (int k = 0; k < rows.NumTargets; ++k) {
    const ColumnScale& c = targetScales[static_cast<std::size_t>(k)];
    s << "target\t" << (rows.TargetColumns.empty() ? rows.NumInputs + k + 1 : rows.TargetColumns[static_cast<std::size_t>(k)])
      << "\t" << SummaryField(rows.TargetNames[static_cast<std::size_t>(k)])
      << "\t" << NumberText(c.Offset) << "\t" << NumberText(c.Divisor) << (c.Constant ? "\tconstant" : "") << "\n";
  }
  if (!rows.ClassNames.empty() && rows.ClassOutputs) {
    s << "classes\t" << rows.ClassColumn << "\t" << SummaryField(rows.ClassColumnName) << "\n";
    s << "# class\toutput\tlabel\n";
    // Class outputs follow the numeric targets and count from 1: with one numeric target the first
    // class is output 2.
    for (std::size_t k = 0; k < rows.ClassNames.size(); ++k)
      s << "class\t" << rows.NumTargets + static_cast<int>(k) + 1 << "\t" << SummaryField(rows.ClassNames[k]) << "\n";
  }
  s << "hidden\t" << settings.Hidden << "\n";
  s << "seed\t" << settings.Seed << "\n";
  s << "test-fraction\t" << NumberText(settings.TestFraction) << "\n";
  s << "rows\t" << rows.RowsRead << " read\t" << rows.RowsDropped << " dropped\t" << trainingRows << " training\t"
    << testRows << " test\n";
  if (settings.ImageWidth > 0) s << "image\t" << settings.ImageWidth << "x" << settings.ImageHeight << "\n";
  return s.str();
}

std::string WriteProblem(const std::string& path, const WholeFileError& e) {
  return path + ": " + e.Step + ": " + e.Reason;
}

}  // namespace

// Does everything that can refuse the data before opening a file: split, limits, scales. Ok stays
// false on each early return, and the message says which step failed.
ImportOutcome WriteImport(ImportRows& rows, const ImportSettings& settings, const std::string& output,
                          const std::string& source) {
  ImportOutcome out;
  const std::vector<bool> isTest = ChooseTestRows(rows, settings.TestFraction, settings.Seed);
  std::vector<bool> isTraining(isTest.size());
  std::size_t testRows = 0;
  for (std::size_t r = 0; r < isTest.size(); ++r) {
    isTraining[r] = !isTest[r];
    testRows += isTest[r];
  }
  const std::size_t trainingRows = rows.Rows - testRows;
  const int outputs = rows.NumOutputs();
  // Both sides of the split become files of their own, so each must keep within the limits by
  // itself.
  for (const auto& [count, what] : {std::pair{trainingRows, "training"}, std::pair{testRows, "test"}}) {
    if (count > static_cast<std::size_t>(kMaxCount)) {
      out.Message = source + ": " + std::to_string(count) + " " + what + " rows, but a pattern file holds at most " +
                    std::to_string(kMaxCount) + " patterns";
      return out;
    }
    if (count * static_cast<std::size_t>(outputs) > static_cast<std::size_t>(kMaxTargetValues)) {
      out.Message = source + ": " + std::to_string(count) + " " + what + " rows of " + std::to_string(outputs) +
                    " outputs make " + std::to_string(count * static_cast<std::size_t>(outputs)) +
                    " target values, but at most " + std::to_string(kMaxTargetValues) + " can be counted as hits";
      return out;
    }
  }
  if (trainingRows == 0) {
    out.Message = source + ": no rows are left for training";
    return out;
  }
  // The product is formed in long long, as two large int sides could overflow.
  if (settings.ImageWidth > 0 &&
      static_cast<long long>(settings.ImageWidth) * settings.ImageHeight != rows.NumInputs) {
    out.Message = source + ": a " + std::to_string(settings.ImageWidth) + "x" + std::to_string(settings.ImageHeight) +
                  " picture needs " + std::to_string(static_cast<long long>(settings.ImageWidth) * settings.ImageHeight) +
                  " inputs, but there are " + std::to_string(rows.NumInputs);
    return out;
  }

  // Recorded scales win over computed ones, so values mean the same to the network as in the
  // earlier import; otherwise only training rows are measured.
  const std::vector<ColumnScale> inputScales =
      !rows.FixedInputScales.empty() ? rows.FixedInputScales
                                     : ComputeScales(rows, isTraining, settings.Scaling, 0, rows.NumInputs);
  const std::vector<ColumnScale> targetScales =
      !rows.FixedTargetScales.empty()
          ? rows.FixedTargetScales
          : ComputeScales(rows, isTraining, settings.ScaleTargets ? InputScaling::MinMax : InputScaling::None,
                          rows.NumInputs, rows.NumTargets);
  // Values near the largest a double holds can make a column's range, sum or spread overflow;
  // such a scale would write "inf" or "nan" into the pattern file, so the column is refused.
  auto unscalable = [&](const std::vector<ColumnScale>& scales, const std::vector<int>& columns,
                        const std::vector<std::string>& names, bool inputs) -> std::optional<std::string> {
    for (std::size_t k = 0; k < scales.size(); ++k) {
      // Constant columns are passed over because their offset and divisor are not used in writing
      // them.
      if (scales[k].Constant || (std::isfinite(scales[k].Offset) && std::isfinite(scales[k].Divisor))) continue;
      std::string what = k < columns.size() && columns[k] > 0 ? "column " + std::to_string(columns[k])
                                                              : std::string(inputs ? "input " : "target ") + std::to_string(k + 1);
      if (k < names.size() && !names[k].empty()) what += " (" + Quoted(names[k]) + ")";
      return source + ": " + what + ": its values are too large to scale" +
             (inputs ? " (--scale=none writes them as they are)" : "");
    }
    return std::nullopt;
  };
  if (auto m = unscalable(inputScales, rows.InputColumns, rows.InputNames, true)) {
    out.Message = *m;
    return out;
  }
  if (auto m = unscalable(targetScales, rows.TargetColumns, rows.TargetNames, false)) {
    out.Message = *m;
    return out;
  }
  // Recorded scales get no note, since their constant mark tells about the earlier table's rows
  // and not about these.
  if (rows.FixedInputScales.empty() && settings.Scaling != InputScaling::None) {
    std::vector<int> constant;
    for (int k = 0; k < rows.NumInputs; ++k)
      if (inputScales[static_cast<std::size_t>(k)].Constant) constant.push_back(k);
    if (constant.size() == 1) {
      const int k = constant.front();
      const std::string& n = rows.InputNames[static_cast<std::size_t>(k)];
      out.Notes.push_back("input " + std::to_string(k + 1) +
                          (rows.InputColumns.empty() ? std::string{} : " (column " + std::to_string(rows.InputColumns[static_cast<std::size_t>(k)]) +
                                                           (n.empty() ? "" : ", " + Quoted(n)) + ")") +
                          " is the same on every training row: it is written as 0");
    } else if (constant.size() > 1) {
      // One note for them all (a picture's blank border pixels can be dozens of columns), the
      // first few named; the summary marks every one of them.
      constexpr std::size_t kNamed = 6;
      const bool columns = !rows.InputColumns.empty();
      std::string list;
      const std::size_t named = constant.size() > kNamed ? kNamed : constant.size();
      for (std::size_t i = 0; i < named; ++i) {
        const int k = constant[i];
        // The word "and" precedes the last number only if all are named. With 40 constant inputs
        // six are listed with commas, and "and 34 more" closes the list.
        if (i > 0) list += (i + 1 == named && named == constant.size()) ? " and " : ", ";
        list += std::to_string(columns ? rows.InputColumns[static_cast<std::size_t>(k)] : k + 1);
      }
      if (named < constant.size())
        list += " and " + std::to_string(constant.size() - named) + " more, marked \"constant\" in " +
                std::filesystem::path(output + ".import.txt").filename().string();
      out.Notes.push_back(std::to_string(constant.size()) + " inputs are the same on every training row: they are written as 0 (" +
                          (columns ? "columns " : "inputs ") + list + ")");
    }
  }

  // An output of "data/iris" gives "data/iris.net", "data/iris-test.net" and
  // "data/iris.import.txt". The test name stays empty when no rows were held out.
  out.TrainingFile = output + ".net";
  out.TestFile = testRows > 0 ? output + "-test.net" : std::string{};
  out.SummaryFile = output + ".import.txt";
  out.SummaryText = SummaryText(rows, settings, output, source, inputScales, targetScales, trainingRows, testRows);
  out.TrainingRows = trainingRows;
  out.TestRows = testRows;

  // The writers live until the end of the function because writing and committing are separate
  // steps: all three files are finished before the first is committed, so an error while writing
  // any of them returns before a commit.
  WholeFileWriter training, test, summary;
  PatternFileWriter writer;
  if (auto e = writer.Write(training, out.TrainingFile, rows, isTest, false, settings.Hidden, inputScales, targetScales)) {
    out.Message = WriteProblem(out.TrainingFile, *e);
    return out;
  }
  if (testRows > 0)
    if (auto e = writer.Write(test, out.TestFile, rows, isTest, true, settings.Hidden, inputScales, targetScales)) {
      out.Message = WriteProblem(out.TestFile, *e);
      return out;
    }
  // The same e carries each step's result, and the chain stops at the first error, so the message
  // reports the step that failed.
  if (auto e = summary.Open(out.SummaryFile); e || (e = summary.Append(out.SummaryText)) || (e = summary.Finish())) {
    out.Message = WriteProblem(out.SummaryFile, *e);
    return out;
  }
  // Every file is complete on disk: put them in place.
  if (auto e = training.Commit()) {
    out.Message = WriteProblem(out.TrainingFile, *e);
    return out;
  }
  if (testRows > 0)
    if (auto e = test.Commit()) {
      out.Message = WriteProblem(out.TestFile, *e);
      return out;
    }
  if (auto e = summary.Commit()) {
    out.Message = WriteProblem(out.SummaryFile, *e);
    return out;
  }
  out.Ok = true;
  return out;
}

// Reads, parses and writes in turn, handing back the first outcome that failed. The text can be
// released between parsing and writing because the rows hold their own numbers and strings.
ImportOutcome ImportTableFile(const std::string& tablePath, const ImportSettings& settings, const std::string& output) {
  ImportOutcome out;
  TableBytes text;
  if (std::string e = ReadTableText(tablePath, text, settings.MemoryBytes); !e.empty()) {
    out.Message = e;
    return out;
  }
  const std::string name = tablePath == "-" ? "standard input" : tablePath;
  ImportRows rows;
  ImportOutcome read = TableRows(text.View(), name, settings, rows);
  if (!read.Ok) return read;
  // The text is no longer needed: let it go before the files are made.
  text.Clear();
  ImportOutcome written = WriteImport(rows, settings, output, name);
  // Notes from parsing go before those from writing, so the user reads them in the order of the
  // work.
  written.Notes.insert(written.Notes.begin(), read.Notes.begin(), read.Notes.end());
  return written;
}

// The same layout as PatternFileWriter makes, but for all rows, without a split or scaling and as
// one string in memory; the values must therefore already be in the form the network is to see.
std::string PatternFileText(const ImportRows& rows, int hidden) {
  std::string text = std::to_string(rows.NumOutputs()) + " " + std::to_string(hidden) + " " +
                     std::to_string(rows.NumInputs) + " " + std::to_string(rows.Rows) + "\n";
  const std::size_t width = static_cast<std::size_t>(rows.Width());
  for (std::size_t r = 0; r < rows.Rows; ++r) {
    for (int k = 0; k < rows.NumInputs; ++k) {
      if (k) text += ' ';
      AppendNumber(text, rows.Values[r * width + static_cast<std::size_t>(k)]);
    }
    text += '\n';
  }
  // Targets need a second pass over the rows, since the format puts all input lines before the
  // first target line.
  for (std::size_t r = 0; r < rows.Rows; ++r) {
    bool first = true;
    for (int k = 0; k < rows.NumTargets; ++k, first = false) {
      if (!first) text += ' ';
      AppendNumber(text, rows.Values[r * width + static_cast<std::size_t>(rows.NumInputs + k)]);
    }
    for (std::size_t k = 0; rows.ClassOutputs && k < rows.ClassNames.size(); ++k, first = false) {
      if (!first) text += ' ';
      text += static_cast<std::size_t>(rows.Class[r]) == k ? '1' : '0';
    }
    text += '\n';
  }
  return text;
}

std::string_view GeneratedSetName(GeneratedSet set) {
  switch (set) {
    case GeneratedSet::Circles: return "circles";
    case GeneratedSet::Moons: return "moons";
    case GeneratedSet::XorQuadrants: return "xor-quadrants";
    case GeneratedSet::Gaussians: return "gaussians";
    case GeneratedSet::Spirals: return "spirals";
  }
  return "circles";
}

// Compares with the names GeneratedSetName gives, so the two directions cannot disagree; a new set
// must also join this list to be found. The match is exact, letter case included.
std::optional<GeneratedSet> GeneratedSetFromName(std::string_view name) {
  for (GeneratedSet s : {GeneratedSet::Circles, GeneratedSet::Moons, GeneratedSet::XorQuadrants, GeneratedSet::Gaussians,
                         GeneratedSet::Spirals})
    if (GeneratedSetName(s) == name) return s;
  return std::nullopt;
}

// Makes two-dimensional points of two classes with one target column that holds the class as 0 or
// 1. Points outside a set's square are clamped to its edge. A negative count gives no rows.
ImportRows GenerateSet(GeneratedSet set, int count, double noise, std::uint64_t seed) {
  ImportRows rows;
  rows.NumInputs = 2;
  rows.NumTargets = 1;
  rows.InputNames = {"x", "y"};
  rows.TargetNames = {"class"};
  rows.ClassNames = {"0", "1"};
  // The class is already written as the numeric target, so it gets no outputs of its own. Class is
  // still filled, which lets ChooseTestRows split evenly by class.
  rows.ClassOutputs = false;
  rows.Rows = rows.RowsRead = static_cast<std::size_t>(std::max(count, 0));
  rows.Values.reserve(rows.Rows * 3);
  rows.Class.reserve(rows.Rows);
  SeededNumbers numbers(seed);
  constexpr double pi = std::numbers::pi;
  for (std::size_t k = 0; k < rows.Rows; ++k) {
    // Classes alternate, even rows 0 and odd rows 1, so the counts differ by at most one: 5 rows
    // give 3 and 2.
    const int c = static_cast<int>(k % 2);
    double x = 0, y = 0;
    // Each set's own coordinates, and the square [lo, lo + span] of them that maps to 0..1.
    double lo = -1.5, span = 3.0;
    switch (set) {
      case GeneratedSet::Circles: {
        // Class 0 lies on the circle of radius 1, class 1 on that of 0.5. With the default square,
        // x = 1 becomes (1 + 1.5) / 3 = 0.833333.
        const double t = 2 * pi * numbers.Uniform(), r = c == 0 ? 1.0 : 0.5;
        x = r * std::cos(t);
        y = r * std::sin(t);
        break;
      }
      case GeneratedSet::Moons: {
        const double t = pi * numbers.Uniform();
        // The second half circle is the first one turned upside down and shifted, so that each
        // one's tip reaches into the other.
        x = c == 0 ? std::cos(t) : 1.0 - std::cos(t);
        y = c == 0 ? std::sin(t) : 0.5 - std::sin(t);
        // Together the arcs cover -1..2 across and -0.5..1 upwards; these shifts centre them on
        // the origin, giving -1.5..1.5 and -0.75..0.75, inside the square from -2 to 2.
        x -= 0.5;
        y -= 0.25;
        lo = -2.0;
        span = 4.0;
        break;
      }
      case GeneratedSet::XorQuadrants: {
        // Class 1 in the quadrants where exactly one coordinate is positive.
        x = 0.05 + 0.95 * numbers.Uniform();
        // Magnitudes start at 0.05, which leaves a gap along both axes between the classes before
        // noise is added.
        y = 0.05 + 0.95 * numbers.Uniform();
        if (numbers.Uniform() < 0.5) x = -x;
        // The sign of x was drawn at random; that of y follows from it, equal for class 0 and
        // opposite for class 1.
        if (c == 0) y = x > 0 ? y : -y;
        else y = x > 0 ? -y : y;
        lo = -1.25;
        span = 2.5;
        break;
      }
      case GeneratedSet::Gaussians: {
        // The centres are (-0.5, -0.5) and (0.5, 0.5). Their nearest edges are 1 away, four times
        // the spread of 0.25, so clamping is rare without added noise.
        const double centre = c == 0 ? -0.5 : 0.5;
        x = centre + 0.25 * numbers.Normal();
        y = centre + 0.25 * numbers.Normal();
        break;
      }
      case GeneratedSet::Spirals: {
        // Two interleaved arms of one and a half turns each.
        const double u = std::sqrt(numbers.Uniform());
        // The same u sets radius and angle: an arm runs from the centre to radius 1 while turning
        // by 3 pi, and class 1 is the same arm turned by half a circle. The square root above puts
        // more points on the outer, longer part of the arm.
        const double t = 3.0 * pi * u + (c == 0 ? 0.0 : pi);
        x = u * std::cos(t);
        y = u * std::sin(t);
        lo = -1.25;
        span = 2.5;
        break;
      }
    }
    // The noise is drawn even when it is multiplied by 0, so a seed uses the same draws at any
    // noise level and the points beneath the noise stay the same.
    x += noise * numbers.Normal();
    y += noise * numbers.Normal();
    // In 0..1, to six decimals, so the file reads the same wherever the libm's last digit differs.
    for (double v : {x, y}) rows.Values.push_back(std::round(std::clamp((v - lo) / span, 0.0, 1.0) * 1e6) / 1e6);
    rows.Values.push_back(c);
    rows.Class.push_back(c);
  }
  return rows;
}

}  // namespace quorvel
