#include "engine/table_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include "engine/number_text.h"
#include "engine/repeated_runs.h"
#include "engine/table_memory.h"
#include "engine/worker_pool.h"

namespace quorvel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kSampleRows = 20;

bool IsBlank(char c, char separator) { return c == ' ' || (c == '\t' && separator != '\t'); }

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// How reading a text of unknown length ended.
enum class Ending { Done, Failed, TooLarge };

// Appends to `text` what `readSome` gives (bytes read into the room offered; 0 at the end, less
// than 0 on a failure) until its end, growing the block as it fills.
Ending ReadToEnd(TableBytes& text, std::uint64_t memoryBytes, const std::function<long long(char*, std::size_t)>& readSome) {
  for (;;) {
    if (text.Size() == text.Capacity()) text.Reserve(std::max<std::size_t>(text.Capacity() * 2, std::size_t{1} << 20));
    const long long got = readSome(text.Data() + text.Size(), text.Capacity() - text.Size());
    if (got < 0) return Ending::Failed;
    if (got == 0) return Ending::Done;
    text.SetSize(text.Size() + static_cast<std::size_t>(got));
    if (text.Size() > memoryBytes) return Ending::TooLarge;
  }
}

// zlib's message without the "<fd:N>: " it puts before it for a file opened by descriptor;
// the caller names the file itself.
std::string ZlibReason(const char* message) {
  std::string_view text = message == nullptr ? "" : message;
  if (text.starts_with("<fd:")) {
    if (const std::size_t colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
  }
  return std::string(text);
}

}  // namespace

TableCursor::TableCursor(std::string_view text, char separator) : text_(text), separator_(separator) {
  if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
}

TableCursor::TableCursor(std::string_view text, char separator, std::size_t start, std::size_t firstRow)
    : text_(text), pos_(start), separator_(separator), nextRow_(firstRow) {}

bool TableCursor::NextRow(std::vector<std::string_view>& fields) {
  const std::size_t n = text_.size();
  const char* const t = text_.data();
  struct Unquoted {
    std::size_t Field, Offset, Length;
  };
  std::vector<Unquoted> fromScratch;
  for (;;) {
    fields.clear();
    scratch_.clear();
    fromScratch.clear();
    if (pos_ >= n) return false;
    row_ = nextRow_;
    bool anyQuoted = false;
    std::size_t p = pos_;
    for (;;) {
      while (p < n && IsBlank(t[p], separator_)) ++p;
      if (p < n && t[p] == '"') {
        anyQuoted = true;
        const std::size_t start = p + 1;
        std::size_t q = start;
        bool doubled = false;
        for (;;) {
          const std::size_t close = text_.find('"', q);
          if (close == std::string_view::npos) {
            error_ = "row " + std::to_string(row_) + ", column " + std::to_string(fields.size() + 1) +
                     ": a quoted field is not closed";
            pos_ = n;
            return false;
          }
          if (close + 1 < n && t[close + 1] == '"') {
            doubled = true;
            q = close + 2;
            continue;
          }
          q = close;
          break;
        }
        nextRow_ += static_cast<std::size_t>(std::count(t + start, t + q, '\n'));
        if (!doubled) {
          fields.push_back(text_.substr(start, q - start));
        } else {
          const std::size_t offset = scratch_.size();
          for (std::size_t k = start; k < q; ++k) {
            scratch_.push_back(t[k]);
            if (t[k] == '"') ++k;  // the second of a doubled quote
          }
          fromScratch.push_back({fields.size(), offset, scratch_.size() - offset});
          fields.emplace_back();
        }
        p = q + 1;
        while (p < n && IsBlank(t[p], separator_)) ++p;
        if (p < n && t[p] != separator_ && t[p] != '\n' && !(t[p] == '\r' && (p + 1 == n || t[p + 1] == '\n'))) {
          error_ = "row " + std::to_string(row_) + ", column " + std::to_string(fields.size()) +
                   ": text after the closing quote of a quoted field";
          pos_ = n;
          return false;
        }
      } else {
        std::size_t e = p;
        const char sep = separator_;
        while (e < n && t[e] != sep && t[e] != '\n') ++e;
        std::size_t end = e;
        while (end > p && (t[end - 1] == '\r' || IsBlank(t[end - 1], separator_))) --end;
        fields.push_back(text_.substr(p, end - p));
        p = e;
      }
      if (p < n && t[p] == separator_) {
        ++p;
        continue;
      }
      if (p < n && t[p] == '\r') ++p;
      if (p < n && t[p] == '\n') ++p;
      ++nextRow_;
      break;
    }
    pos_ = p;
    // A line with nothing on it (or blanks only) is no row.
    if (fields.size() == 1 && fields[0].empty() && !anyQuoted) continue;
    for (const Unquoted& u : fromScratch) fields[u.Field] = std::string_view(scratch_).substr(u.Offset, u.Length);
    return true;
  }
}

std::optional<double> ReadCellNumber(std::string_view cell, bool decimalComma) {
  cell = Trimmed(cell);
  if (cell.empty()) return std::nullopt;
  char buffer[64];
  std::string longer;
  const char* first = cell.data();
  const char* last = first + cell.size();
  if (decimalComma) {
    if (cell.find('.') != std::string_view::npos) return std::nullopt;
    char* out = buffer;
    if (cell.size() > sizeof buffer) {
      longer.assign(cell);
      out = longer.data();
    }
    for (std::size_t k = 0; k < cell.size(); ++k) out[k] = cell[k] == ',' ? '.' : cell[k];
    first = out;
    last = out + cell.size();
  }
  const PointNumber n = ReadPointNumber(first, last);
  if (n.End != last || n.Number.Error != NumberError::None) return std::nullopt;
  return n.Number.Value;
}

bool IsMissingCell(std::string_view cell) {
  cell = Trimmed(cell);
  if (cell.empty()) return true;
  std::string lower(cell.size(), ' ');
  std::transform(cell.begin(), cell.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return lower == "na" || lower == "n/a" || lower == "nan" || lower == "null";
}

TableFormat SniffTableFormat(std::string_view text, const TableFormatChoice& choice) {
  TableFormat format;
  // The first rows, split by a separator, up to and with the first row whose count differs
  // from the first row's (`even` says whether there was one); empty when the text cannot be cut.
  bool even = true;
  auto sample = [&](char separator) {
    even = true;
    std::vector<std::vector<std::string>> rows;
    TableCursor cursor(text, separator);
    std::vector<std::string_view> fields;
    while (rows.size() < kSampleRows && cursor.NextRow(fields)) {
      rows.emplace_back(fields.begin(), fields.end());
      if (fields.size() != rows.front().size()) {
        even = false;
        break;
      }
    }
    if (!cursor.Error().empty() && rows.size() < 2) return std::vector<std::vector<std::string>>{};
    return rows;
  };
  std::vector<std::vector<std::string>> rows;
  if (choice.Separator != 0) {
    format.Separator = choice.Separator;
    rows = sample(choice.Separator);
  } else {
    // A separator that splits the first rows evenly; failing that (a ragged table, which is
    // refused later with the row that differs), the first that splits the first row, so the
    // refusal counts the columns as the user sees them and the header is still found.
    bool found = false;
    for (const bool needEven : {true, false}) {
      for (const char candidate : {'\t', ';', ','}) {
        rows = sample(candidate);
        if (!rows.empty() && rows.front().size() > 1 && (even || !needEven)) {
          format.Separator = candidate;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) rows = sample(format.Separator);
  }

  if (choice.DecimalComma) {
    format.DecimalComma = *choice.DecimalComma;
  } else if (format.Separator != ',') {
    bool commas = false, points = false;
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (const std::string& cell : rows[r]) {
        if (cell.find(',') != std::string::npos && ReadCellNumber(cell, true)) commas = true;
        if (cell.find('.') != std::string::npos && ReadCellNumber(cell, false)) points = true;
      }
    format.DecimalComma = commas || (format.Separator == ';' && !points);
  }

  if (choice.Header) {
    format.Header = *choice.Header;
  } else if (rows.size() >= 2) {
    // A header names its columns: a word above numbers.
    for (std::size_t c = 0; c < rows.front().size() && !format.Header; ++c) {
      const std::string& top = rows.front()[c];
      if (IsMissingCell(top) || ReadCellNumber(top, format.DecimalComma)) continue;
      bool numbersBelow = true, anyBelow = false;
      for (std::size_t r = 1; r < rows.size() && numbersBelow; ++r) {
        if (c >= rows[r].size()) continue;  // a short ragged row
        anyBelow = true;
        numbersBelow = ReadCellNumber(rows[r][c], format.DecimalComma).has_value();
      }
      format.Header = numbersBelow && anyBelow;
    }
  }
  return format;
}

int ImportThreads() {
  const int processors = ProcessorCount();
  return processors < 3 ? 1 : std::min(processors, 8);
}

void TableBytes::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = capacity;
}

std::string ReadTableText(const std::string& path, TableBytes& text, std::uint64_t memoryBytes) {
  text.Clear();
  const std::string name = path == "-" ? "standard input" : path;
  const std::string cannot = name + ": cannot be read: ";
  const std::string tooLarge = name + ": the table is larger than memory allows (at most " +
                               MemorySizeText(memoryBytes) + " can be given to this program)";
  int fd = STDIN_FILENO;
  bool regular = false;
  std::uint64_t size = 0;
  if (path != "-") {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return cannot + SystemReason(errno);
    if (S_ISDIR(info.st_mode)) return cannot + "it is a folder, not a file";
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return cannot + SystemReason(errno);
    if (::fstat(fd, &info) == 0) {
      regular = S_ISREG(info.st_mode);
      size = static_cast<std::uint64_t>(info.st_size);
    }
  }
  auto closeFile = [&] {
    if (fd != STDIN_FILENO) ::close(fd);
  };
  const bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  try {
    if (!gz && regular) {
      if (size > memoryBytes) {
        closeFile();
        return tooLarge;
      }
      // One block of the file's size and a byte to see its end. Large files are read in pieces
      // on several threads at once, so the copying out of the system's cache is shared.
      text.Reserve(static_cast<std::size_t>(size) + 1);
      const std::size_t piece = std::size_t{8} << 20;
      const std::size_t pieces = (static_cast<std::size_t>(size) + piece - 1) / piece;
      std::atomic<std::size_t> next{0};
      std::atomic<int> failed{0};
      WorkerPool::Shared().RunOnThreads(std::clamp<int>(static_cast<int>(pieces), 1, ImportThreads()), [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < pieces;) {
          std::size_t at = k * piece;
          const std::size_t end = std::min<std::size_t>(at + piece, static_cast<std::size_t>(size));
          while (at < end) {
            const ssize_t got = ::pread(fd, text.Data() + at, end - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
              int none = 0;
              failed.compare_exchange_strong(none, got < 0 ? errno : EIO);
              return;
            }
            at += static_cast<std::size_t>(got);
          }
        }
      });
      if (const int error = failed.load(); error != 0) {
        closeFile();
        text.Clear();
        return cannot + (error == EIO ? "it became shorter while it was read" : SystemReason(error));
      }
      text.SetSize(static_cast<std::size_t>(size));
      // Whatever the file gained meanwhile is read too.
      const Ending end = ReadToEnd(text, memoryBytes, [&](char* into, std::size_t room) -> long long {
        for (;;) {
          const ssize_t got = ::pread(fd, into, room, static_cast<off_t>(text.Size()));
          if (got < 0 && errno == EINTR) continue;
          return got < 0 ? 0 : got;  // the part read whole is the table; a late failure ends it
        }
      });
      closeFile();
      if (end == Ending::TooLarge) {
        text.Clear();
        return tooLarge;
      }
    } else if (!gz) {
      // A pipe or standard input: its length is known only at its end.
      int error = 0;
      const Ending end = ReadToEnd(text, memoryBytes, [&](char* into, std::size_t room) -> long long {
        for (;;) {
          const ssize_t got = ::read(fd, into, room);
          if (got < 0 && errno == EINTR) continue;
          if (got < 0) error = errno;
          return got;
        }
      });
      closeFile();
      if (end != Ending::Done) {
        text.Clear();
        return end == Ending::TooLarge ? tooLarge : cannot + SystemReason(error);
      }
    } else {
      gzFile in = ::gzdopen(fd, "rb");
      if (in == nullptr) {
        closeFile();
        return cannot + "not enough memory to decompress it";
      }
      std::string why;
      int code = 0;
      const Ending end = ReadToEnd(text, memoryBytes, [&](char* into, std::size_t room) -> long long {
        const int got = ::gzread(in, into, static_cast<unsigned>(std::min<std::size_t>(room, 1u << 30)));
        if (got < 0) why = ZlibReason(::gzerror(in, &code));
        return got;
      });
      const int savedErrno = errno;
      // gzread ends a stream that stops short (a download or copy cut off) as if it were the
      // end of the file; only the state it leaves says the last stream was not complete.
      if (end == Ending::Done) {
        const std::string message = ZlibReason(::gzerror(in, &code));  // zlib's text lives in `in`
        if (code == Z_BUF_ERROR) {
          ::gzclose(in);
          text.Clear();
          return cannot + "it is not a whole gzip file (" + message + ")";
        }
      }
      ::gzclose(in);  // closes fd too
      if (end != Ending::Done) {
        text.Clear();
        if (end == Ending::TooLarge) return tooLarge;
        return cannot + (code == Z_ERRNO ? SystemReason(savedErrno) : "it is not a whole gzip file (" + why + ")");
      }
    }
  } catch (const std::bad_alloc&) {
    closeFile();
    text.Clear();
    return tooLarge;
  }
  return {};
}

}  // namespace quorvel
