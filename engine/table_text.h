#pragma once
// Tables as spreadsheets save them: comma-, tab- or semicolon-separated text with RFC 4180
// quoting, an optional UTF-8 byte-order mark, CRLF or LF line ends, an optional header row and
// numbers with a decimal point or a decimal comma. The separator, the header and the decimal
// mark can be sniffed from the first rows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// How a table is laid out. Unset members are sniffed by SniffTableFormat.
struct TableFormatChoice {
  char Separator = 0;                 // ',', '\t' or ';'; 0: sniffed
  std::optional<bool> Header;         // first row holds column names
  std::optional<bool> DecimalComma;   // numbers are written "0,5"
};

struct TableFormat {
  char Separator = ',';
  bool Header = false;
  bool DecimalComma = false;
};

// Walks the rows of a table held in memory. Fields are views into the text, or into the
// cursor's own buffer for a quoted field with doubled quotes; they stay valid until the next
// call of NextRow. Blank lines are skipped; blanks around an unquoted field are not part of it.
class TableCursor {
 public:
  TableCursor(std::string_view text, char separator);
  // Rows of `text` from byte `start`, the first of them numbered `firstRow` (a piece of a table).
  TableCursor(std::string_view text, char separator, std::size_t start, std::size_t firstRow);

  // Fills `fields` with the next row's fields; false at the end of the text, or when a quoted
  // field is not closed (then Error() says where).
  bool NextRow(std::vector<std::string_view>& fields);

  // The number of the row last returned, counting from 1 as a spreadsheet numbers its rows
  // (blank lines included, so the number matches the line in an editor when no field spans lines).
  std::size_t Row() const { return row_; }
  // Where the next row starts in the text, and the number it will have.
  std::size_t Position() const { return pos_; }
  std::size_t NextRowNumber() const { return nextRow_; }
  const std::string& Error() const { return error_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char separator_;
  std::size_t row_ = 0;
  std::size_t nextRow_ = 1;
  std::string scratch_;
  std::string error_;
};

// Sniffs what `choice` leaves open from the first rows of `text`: the separator is the first of
// tab, semicolon and comma that splits every sampled row into the same number (more than one)
// of fields; the first row is a header when a column holds a word there and numbers below it;
// a semicolon table writes decimal commas unless its numbers show points and no commas.
TableFormat SniffTableFormat(std::string_view text, const TableFormatChoice& choice);

// A cell as a number: blanks around it allowed, optional sign, digits with the decimal mark,
// optional exponent. NaN and infinities are not numbers here. nullopt when it is not a number
// or too large for a double.
std::optional<double> ReadCellNumber(std::string_view cell, bool decimalComma);

// Whether a cell is a missing value: empty, or "NA", "N/A", "NaN" or "null" in any case.
bool IsMissingCell(std::string_view cell);

// Threads the import reads, parses and writes on: the processors this process may run on, at
// most 8, and one where there are fewer than 3 (the writer keeps a thread of its own busy
// beside them, and on two processors the extra threads cost more than they give).
int ImportThreads();

// The bytes of a table as read, held in one block that is never cleared to zero first.
class TableBytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }
  // Room for `capacity` bytes, keeping the first Size() of them.
  void Reserve(std::size_t capacity);
  std::size_t Capacity() const { return capacity_; }
  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  void SetSize(std::size_t size) { size_ = size; }
  void Clear() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The text of a table from a file, from standard input ("-"), or through zlib from a ".gz"
// file. A table that needs more than `memoryBytes` is refused. Returns the reason it cannot be
// read (naming the file), or "".
std::string ReadTableText(const std::string& path, TableBytes& text, std::uint64_t memoryBytes);

}  // namespace quorvel
