#include "engine/pattern_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/number_text.h"

namespace quorvel {
namespace {

constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', ',', '\r', '\n', '\f', '\v'}) table[c] = true;
  return table;
}();

bool IsSeparator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // some editors write it first

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// At most 24 bytes of a token for a message, cut before a character, never inside one (UTF-8).
std::string Shortened(std::string_view token) {
  if (token.size() <= 24) return std::string(token);
  std::size_t cut = 24;
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;
  return std::string(token.substr(0, cut)) + "...";
}

// Smallest buffer for a file: it holds a byte-order mark whole, and more of a token than a
// message shows of it.
constexpr std::size_t kMinBufferBytes = 32;

// Whether [first, last), the start of a token whose end is not read yet, can still grow into a
// number: it follows the number notation as far as it goes.
bool MayStartANumber(const char* first, const char* last) {
  const char* p = first;
  if (p < last && (*p == '+' || *p == '-')) ++p;
  std::size_t digits = 0;
  while (p < last && IsDigit(*p)) ++p, ++digits;
  if (p < last && *p == '.') {
    ++p;
    while (p < last && IsDigit(*p)) ++p, ++digits;
  }
  if (p < last && (*p == 'e' || *p == 'E') && digits > 0) {
    ++p;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    while (p < last && IsDigit(*p)) ++p;
  }
  return p == last;
}

std::string SystemReason(int error) { return error ? std::strerror(error) : "an input error occurred"; }

// A file descriptor that is closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

// What a path that is not a regular file is, for a message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO), not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

// Opens a regular file for reading without waiting on it. A named pipe would block open() until
// a writer comes and a device can stream without end, so only regular files are opened; the
// kind is checked before opening (opening some devices acts on them) and again on what was
// opened, in case the path was replaced in between.
bool OpenRegularFile(const std::string& path, std::string_view name, FileHandle& file, std::uint64_t& size,
                     std::string& error) {
  const std::string opened = "The pattern file " + Quoted(name) + " cannot be opened: ";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = opened + SystemReason(errno) + ".";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = opened + "it is " + KindOf(info.st_mode) + ".";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = opened + SystemReason(errno) + ".";
    return false;
  }
  file.Reset(fd);
  if (::fstat(fd, &info) != 0) {
    error = opened + SystemReason(errno) + ".";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = opened + "it is " + KindOf(info.st_mode) + ".";
    return false;
  }
  // Reads wait as usual from here on (a regular file never makes them wait for long).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Walks the numbers of a pattern file one after another, keeping the line for messages. The
// text is either all in memory or read from a file in large pieces; either way the scanner only
// ever converts tokens that it sees whole, up to the last separator read so far.
class ValueScanner {
 public:
  enum class Step { Value, End, Refused };

  // All of `text` at once.
  ValueScanner(std::string_view text, std::string_view name)
      : name_(name), data_(text.data()), cur_(text.data()), safe_(text.data() + text.size()),
        end_(text.data() + text.size()), eof_(true), size_(text.size()) {
    if (text.starts_with(kByteOrderMark)) cur_ += kByteOrderMark.size();
  }

  // The open regular file `fd`, said to hold `size` bytes, read in pieces of `chunkBytes`.
  // Throws std::bad_alloc when the first piece cannot be held.
  ValueScanner(int fd, std::uint64_t size, std::size_t chunkBytes, std::string_view name)
      : name_(name), fd_(fd), capacity_(std::max(chunkBytes, kMinBufferBytes)), size_(size) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    data_ = cur_ = safe_ = end_ = buffer_.get();
  }

  // The next value. Step::Refused leaves the message in Error().
  Step Next(double& value) {
    const char* p = cur_;
    while (p < safe_ && IsSeparator(*p)) {
      line_ += *p == '\n';
      ++p;
    }
    if (p < safe_) {
      const PointNumber n = ReadPointNumber(p, safe_);
      if (n.End != p && (n.End == safe_ || IsSeparator(*n.End)) && n.Number.Error == NumberError::None &&
          static_cast<std::size_t>(n.End - p) <= kMaxNumberChars) {
        value = n.Number.Value;
        cur_ = n.End;
        ++count_;
        return Step::Value;
      }
    }
    cur_ = p;
    return NextSlowly(value);
  }

  // Counts the tokens after the last value taken, whatever they hold, reading to the end.
  std::size_t CountRest() {
    std::size_t n = 0;
    bool midToken = false;  // the bytes in hand continue a token already counted
    for (;;) {
      if (midToken) {
        while (cur_ < safe_ && !IsSeparator(*cur_)) ++cur_;
        if (cur_ < safe_) midToken = false;
      }
      while (cur_ < safe_) {
        while (cur_ < safe_ && IsSeparator(*cur_)) ++cur_;
        if (cur_ == safe_) break;
        ++n;
        while (cur_ < safe_ && !IsSeparator(*cur_)) ++cur_;
      }
      if (eof_) return n;
      if (!Refill()) return n;
      if (cur_ == safe_ && !eof_ && cur_ != end_) {
        // One token fills the whole buffer: count it and let its bytes go.
        if (!midToken) ++n;
        midToken = true;
        cur_ = end_;
      }
    }
  }

  // Number of values (tokens) taken so far, the refused one included.
  std::size_t Count() const { return count_; }

  // Bytes of the text after the last value taken, as far as the file's size tells; none when the
  // file turned out longer than its size said (some system files give no size).
  std::optional<std::uint64_t> RemainingBytes() const {
    const std::uint64_t taken = discarded_ + static_cast<std::uint64_t>(cur_ - data_);
    if (taken > size_) return std::nullopt;
    return size_ - taken;
  }

  const std::string& Error() const { return error_; }

 private:
  Step NextSlowly(double& value) {
    for (;;) {
      while (cur_ < safe_ && IsSeparator(*cur_)) {
        line_ += *cur_ == '\n';
        ++cur_;
      }
      if (cur_ < safe_) break;  // a whole token starts here
      if (eof_) return Step::End;
      if (!Refill()) return Step::Refused;
      if (cur_ == safe_ && !eof_) {
        // No separator in the whole buffer: one token fills it. Refuse it as soon as it cannot
        // become a number (a file of zero bytes, say); hold more of it only while it can.
        const std::string_view held(cur_, static_cast<std::size_t>(end_ - cur_));
        if (!FollowsNotation(held) || held.size() > kMaxNumberChars) {
          ++count_;
          return Refuse(LongTokenRefusal(held));
        }
        if (!Grow()) return Step::Refused;
      }
    }
    const char* tokenEnd = cur_;
    while (tokenEnd < safe_ && !IsSeparator(*tokenEnd)) ++tokenEnd;
    const std::string_view token(cur_, static_cast<std::size_t>(tokenEnd - cur_));
    ++count_;
    if (token.size() > kMaxNumberChars) return Refuse(LongTokenRefusal(token));
    const PointNumber n = ReadPointNumber(token.data(), token.data() + token.size());
    if (n.End != token.data() + token.size()) return Refuse(NotANumber(token));
    if (n.Number.Error == NumberError::Overflow) return Refuse(Overflow(token));
    value = n.Number.Value;
    cur_ = tokenEnd;
    return Step::Value;
  }

  // Moves the bytes not yet taken to the front of the buffer and reads after them until the
  // buffer is full or the file ends. False on a read error, with the system's reason.
  bool Refill() {
    if (fd_ < 0) {
      eof_ = true;
      safe_ = end_;
      return true;
    }
    const std::size_t keep = static_cast<std::size_t>(end_ - cur_);
    const bool first = discarded_ == 0 && end_ == data_;
    discarded_ += static_cast<std::uint64_t>(cur_ - data_);
    std::memmove(buffer_.get(), cur_, keep);
    char* const start = buffer_.get();
    char* write = start + keep;
    char* const limit = start + capacity_;
    while (write < limit) {
      const ssize_t n = ::read(fd_, write, static_cast<std::size_t>(limit - write));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = "The pattern file " + Quoted(name_) + " cannot be read: " + SystemReason(errno) + ".";
        return false;
      }
      if (n == 0) {
        eof_ = true;
        break;
      }
      write += n;
    }
    data_ = cur_ = start;
    end_ = write;
    // The buffer holds at least the first kMinBufferBytes of the file, so a mark is seen whole.
    if (first && std::string_view(data_, static_cast<std::size_t>(end_ - data_)).starts_with(kByteOrderMark))
      cur_ += kByteOrderMark.size();
    if (eof_) {
      safe_ = end_;
    } else {
      const char* p = end_;
      while (p > cur_ && !IsSeparator(p[-1])) --p;
      safe_ = p;
    }
    return true;
  }

  // Doubles the buffer to hold more of a long token.
  bool Grow() {
    try {
      const std::size_t capacity = capacity_ * 2;
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
      const std::size_t held = static_cast<std::size_t>(end_ - data_);
      const std::size_t at = static_cast<std::size_t>(cur_ - data_);
      std::memcpy(bigger.get(), data_, held);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
      data_ = buffer_.get();
      cur_ = safe_ = data_ + at;
      end_ = data_ + held;
      return true;
    } catch (const std::bad_alloc&) {
      error_ = "The pattern file " + Quoted(name_) + " cannot be read: there is not enough memory.";
      return false;
    }
  }

  // Whether the first kMaxNumberChars + 1 bytes of a token follow the number notation.
  static bool FollowsNotation(std::string_view token) {
    const std::size_t n = std::min(token.size(), kMaxNumberChars + 1);
    return MayStartANumber(token.data(), token.data() + n);
  }

  // The refusal of a token known to be longer than kMaxNumberChars, or (the end not yet read) not
  // to follow the notation within its first bytes: the same message whether the text is in
  // memory or read in pieces of any size.
  std::string LongTokenRefusal(std::string_view token) const {
    return FollowsNotation(token) ? TooLong(token) : NotANumber(token);
  }

  Step Refuse(std::string message) {
    error_ = std::move(message);
    return Step::Refused;
  }

  std::string Where() const {
    return "value " + std::to_string(count_) + " (line " + std::to_string(line_) + ")";
  }
  std::string NotANumber(std::string_view token) const {
    return "The pattern file " + Quoted(name_) + " cannot be read: " + Where() + ", \"" + Shortened(token) +
           "\", is not a number.";
  }
  std::string Overflow(std::string_view token) const {
    return "The pattern file " + Quoted(name_) + " cannot be read: " + Where() + ", \"" + Shortened(token) +
           "\", is too large for a number (Overflow).";
  }
  std::string TooLong(std::string_view token) const {
    return "The pattern file " + Quoted(name_) + " cannot be read: " + Where() + ", \"" + Shortened(token) +
           "\", is longer than the " + std::to_string(kMaxNumberChars) + " characters a number may take.";
  }

  std::string_view name_;
  int fd_ = -1;                      // -1: all the text is in memory
  std::unique_ptr<char[]> buffer_;   // the piece of the file in hand (file only)
  std::size_t capacity_ = 0;
  const char* data_ = nullptr;       // first byte in hand
  const char* cur_ = nullptr;        // next byte to look at
  const char* safe_ = nullptr;       // tokens that start before it end before it (or at the end)
  const char* end_ = nullptr;        // end of the bytes in hand
  bool eof_ = false;                 // the bytes in hand are the last of the text
  std::uint64_t size_ = 0;           // size of the text, as the file system gives it
  std::uint64_t discarded_ = 0;      // bytes of the text before data_, taken and let go
  std::size_t line_ = 1;
  std::size_t count_ = 0;
  std::string error_;
};

const char* const kCountNames[4] = {"number of output units", "number of hidden units",
                                    "number of input units", "number of patterns"};

// Reads and checks the four counts. With skipHidden, the hidden count only has to be a number.
bool ReadHead(ValueScanner& reader, std::string_view name, bool skipHidden, PatternFileHead& head,
              std::string& error) {
  double v[4]{};
  for (int k = 0; k < 4; ++k) {
    switch (reader.Next(v[k])) {
      case ValueScanner::Step::Value:
        break;
      case ValueScanner::Step::Refused:
        error = reader.Error();
        return false;
      case ValueScanner::Step::End:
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

std::string EndsAfter(std::string_view name, std::size_t count, std::size_t total) {
  return "The pattern file " + Quoted(name) + " ends after " + std::to_string(count) + " of the " +
         std::to_string(total) + " values that its counts announce.";
}

// Reads `rows` rows of `cols` values into columns 1..cols of rows 1..rows of `table`.
bool ReadRows(ValueScanner& reader, Matrix& table, int rows, int cols, std::string_view name, std::size_t total,
              std::string& error) {
  for (int r = 1; r <= rows; ++r) {
    double* row = table.Row(r) + 1;
    for (int c = 0; c < cols; ++c) {
      switch (reader.Next(row[c])) {
        case ValueScanner::Step::Value:
          continue;
        case ValueScanner::Step::Refused:
          error = reader.Error();
          return false;
        case ValueScanner::Step::End:
          error = EndsAfter(name, reader.Count(), total);
          return false;
      }
    }
  }
  return true;
}

PatternFileResult ReadPatterns(NetworkState& state, ValueScanner& reader, std::string_view name,
                               const PatternFileLimits& limits) {
  PatternFileHead head;
  std::string error;
  if (!ReadHead(reader, name, state.SkipHiddenCount, head, error)) return {false, error};

  const std::int32_t numHidden = state.SkipHiddenCount ? state.NumHidden : head.NumHidden;
  // The hidden-unit responses table is sized by a count, not by values in the file: the memory
  // check below counts it with the other tables, so a short file cannot demand more than there is.

  // A training file is of use only with the network the setup page builds for its counts, so
  // that network counts too; a generalisation file keeps the current one.
  std::uint64_t bytes = PatternTableBytes(head.NumOutputs, numHidden, head.NumInputs, head.NumPatterns);
  if (!state.SkipHiddenCount) bytes += NetworkTableBytes(head.NumOutputs, head.NumHidden, head.NumInputs);
  if (bytes > limits.MemoryBytes) {
    return {false, "The pattern file " + Quoted(name) + " is too large for this computer: the tables for its " +
                       (state.SkipHiddenCount ? "patterns" : "patterns and for a network of its counts") +
                       " would take " + MemorySizeText(bytes) + ", but the program can be given at most " +
                       MemorySizeText(limits.MemoryBytes) + " of memory."};
  }

  const std::size_t inputCount = static_cast<std::size_t>(head.NumPatterns) * static_cast<std::size_t>(head.NumInputs);
  const std::size_t needed = inputCount + static_cast<std::size_t>(head.NumPatterns) * static_cast<std::size_t>(head.NumOutputs);
  const std::size_t total = needed + 4;

  // Every value takes at least two bytes (a separator and a digit), so a file whose size cannot
  // hold them all is short: its values are counted for the message, and no table is built.
  if (const auto remaining = reader.RemainingBytes(); remaining && *remaining / 2 < needed) {
    double value = 0.0;
    for (std::size_t k = 0; k < needed; ++k) {
      switch (reader.Next(value)) {
        case ValueScanner::Step::Value:
          continue;
        case ValueScanner::Step::Refused:
          return {false, reader.Error()};
        case ValueScanner::Step::End:
          return {false, EndsAfter(name, reader.Count(), total)};
      }
    }
    return {false, "The pattern file " + Quoted(name) + " grew while it was being read; please read it again."};
  }

  std::size_t leftover = 0;
  try {
    Matrix inputs(head.NumPatterns, head.NumInputs);
    Matrix targets(head.NumPatterns, head.NumOutputs);
    if (!ReadRows(reader, inputs, head.NumPatterns, head.NumInputs, name, total, error) ||
        !ReadRows(reader, targets, head.NumPatterns, head.NumOutputs, name, total, error))
      return {false, error};
    leftover = reader.CountRest();
    Matrix outputResponses(head.NumPatterns, head.NumOutputs);
    Matrix hiddenResponses(head.NumPatterns, numHidden);
    std::vector<std::int16_t> order(static_cast<std::size_t>(head.NumPatterns) + 1, 0);

    // Everything is read and checked: commit.
    state.NumOutputs = head.NumOutputs;
    if (!state.SkipHiddenCount) {
      state.NumHidden = head.NumHidden;
      state.NetworkBuiltForPatterns = false;  // a new training problem: its network is still to be built
      state.NetworkTrainedForPatterns = false;  // and then trained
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
  PatternFileResult done{true, {}};
  done.LeftoverValues = leftover;
  return done;
}

std::string_view NameOr(std::string_view displayName, const std::string& path) {
  return displayName.empty() ? std::string_view(path) : displayName;
}

std::string NoMemoryToRead(std::string_view name) {
  return "The pattern file " + Quoted(name) + " cannot be read: there is not enough memory.";
}

}  // namespace

std::string LeftoverValuesNotice(std::size_t leftoverValues) {
  if (leftoverValues == 0) return {};
  return std::to_string(leftoverValues) + (leftoverValues == 1 ? " value" : " values") +
         " after the last target " + (leftoverValues == 1 ? "was" : "were") +
         " not read: is this file laid out one pattern per row? See Import Table...";
}

PatternFileResult ReadPatternText(NetworkState& state, std::string_view text, std::string_view name,
                                  const PatternFileLimits& limits) {
  ValueScanner reader(text, name);
  return ReadPatterns(state, reader, name, limits);
}

PatternFileResult ReadPatternFile(NetworkState& state, const std::string& path, std::string_view displayName,
                                  const PatternFileLimits& limits) {
  const std::string_view name = NameOr(displayName, path);
  FileHandle file;
  std::uint64_t size = 0;
  std::string error;
  if (!OpenRegularFile(path, name, file, size, error)) return {false, error};
  try {
    ValueScanner reader(file.Get(), size, limits.ChunkBytes, name);
    return ReadPatterns(state, reader, name, limits);
  } catch (const std::bad_alloc&) {
    return {false, NoMemoryToRead(name)};
  }
}

PatternFileResult LoadPatternTables(NetworkState& state, std::int32_t numInputs, std::int32_t numOutputs,
                                    std::int32_t numPatterns, std::int32_t numHidden, const double* inputs,
                                    const double* targets, std::string_view name, const PatternFileLimits& limits) {
  const std::int32_t counts[4] = {numOutputs, numHidden, numInputs, numPatterns};
  for (int k = 0; k < 4; ++k) {
    if (counts[k] < 0 || counts[k] > kMaxCount)
      return {false, "The patterns " + Quoted(name) + " cannot be used: their " + kCountNames[k] + " is " +
                         std::to_string(counts[k]) + ", but it must be a whole number from 0 to " +
                         std::to_string(kMaxCount) + "."};
  }
  const long long targetCount = static_cast<long long>(numOutputs) * numPatterns;
  if (targetCount > kMaxTargetValues)
    return {false, "The patterns " + Quoted(name) + " cannot be used: their " + std::to_string(numOutputs) +
                       " output units and " + std::to_string(numPatterns) + " patterns make " +
                       std::to_string(targetCount) + " target values, but at most " +
                       std::to_string(kMaxTargetValues) + " can be counted as hits."};
  const std::uint64_t bytes = PatternTableBytes(numOutputs, numHidden, numInputs, numPatterns) +
                              NetworkTableBytes(numOutputs, numHidden, numInputs);
  if (bytes > limits.MemoryBytes)
    return {false, "The patterns " + Quoted(name) +
                       " are too large for this computer: the tables for them and for a network of their counts "
                       "would take " + MemorySizeText(bytes) + ", but the program can be given at most " +
                       MemorySizeText(limits.MemoryBytes) + " of memory."};
  // The file's numbers are always finite; tables must be too, or the first epoch would diverge.
  const double* const tables[2] = {inputs, targets};
  const std::int32_t widths[2] = {numInputs, numOutputs};
  for (int t = 0; t < 2; ++t)
    for (std::int32_t r = 0; r < numPatterns; ++r)
      for (std::int32_t c = 0; c < widths[t]; ++c)
        if (!std::isfinite(tables[t][static_cast<std::size_t>(r) * widths[t] + c]))
          return {false, "The patterns " + Quoted(name) + " cannot be used: " + (t == 0 ? "input " : "target ") +
                             std::to_string(c + 1) + " of pattern " + std::to_string(r + 1) +
                             " is not a finite number."};
  try {
    Matrix inputTable(numPatterns, numInputs);
    Matrix targetTable(numPatterns, numOutputs);
    for (std::int32_t r = 1; r <= numPatterns; ++r) {
      std::copy_n(inputs + static_cast<std::size_t>(r - 1) * numInputs, numInputs, inputTable.Row(r) + 1);
      std::copy_n(targets + static_cast<std::size_t>(r - 1) * numOutputs, numOutputs, targetTable.Row(r) + 1);
    }
    Matrix outputResponses(numPatterns, numOutputs);
    Matrix hiddenResponses(numPatterns, numHidden);
    std::vector<std::int16_t> order(static_cast<std::size_t>(numPatterns) + 1, 0);
    state.NumOutputs = numOutputs;
    state.NumHidden = numHidden;
    state.NetworkBuiltForPatterns = false;    // a new training problem, as from a training file:
    state.NetworkTrainedForPatterns = false;  // its network is still to be built and trained
    state.NumInputs = numInputs;
    state.NumPatterns = numPatterns;
    std::swap(state.InputPatterns, inputTable);
    std::swap(state.TargetPatterns, targetTable);
    std::swap(state.OutputResponses, outputResponses);
    std::swap(state.HiddenResponses, hiddenResponses);
    state.PatternOrder.swap(order);
    state.NumTargetValues = numOutputs * numPatterns;
  } catch (const std::bad_alloc&) {
    return {false, "The patterns " + Quoted(name) + " cannot be used: there is not enough memory to hold them."};
  }
  return {true, {}};
}

PatternFileHeadResult ReadPatternHeadText(std::string_view text, std::string_view name) {
  ValueScanner reader(text, name);
  PatternFileHeadResult result;
  // The head is read for a generalisation file, whose hidden-unit count is discarded.
  if (!ReadHead(reader, name, true, result.Head, result.Message)) return result;
  result.Ok = true;
  return result;
}

PatternFileHeadResult ReadPatternFileHead(const std::string& path, std::string_view displayName,
                                          const PatternFileLimits& limits) {
  const std::string_view name = NameOr(displayName, path);
  PatternFileHeadResult result;
  FileHandle file;
  std::uint64_t size = 0;
  if (!OpenRegularFile(path, name, file, size, result.Message)) return result;
  try {
    ValueScanner reader(file.Get(), size, limits.ChunkBytes, name);
    if (!ReadHead(reader, name, true, result.Head, result.Message)) return result;
  } catch (const std::bad_alloc&) {
    result.Message = NoMemoryToRead(name);
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace quorvel
