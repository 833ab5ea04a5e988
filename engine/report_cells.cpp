#include "engine/report_cells.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/number_text.h"

namespace quorvel::report_cells {

// |value| = m 2^-s with m the 53-bit significand (hidden bit included). For 2^-10 <= |value| <
// 2^32, s lies in 21..62 and 100 m < 2^60, so 100 |value| = (100 m) 2^-s splits exactly into
// its integer part (100 m) >> s and a remainder compared with the half 2^(s-1): rounding is
// decided on the exact value, ties away from zero, with no decimal expansion. Below 2^-10,
// 100 |value| < 0.1 rounds to 0 cents.
bool ExactCents(double value, unsigned long long& cents) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value) & ~(std::uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  // biased exponent 1023 + e for |value| in [2^e, 2^(e+1)).
  if (biased < 1023 - 10) {
    cents = 0;
    return true;
  }
  if (biased >= 1023 + 32) return false;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int s = 1023 + 52 - biased;  // 21..62
  const std::uint64_t n = m * 100;
  const std::uint64_t whole = n >> s;
  const std::uint64_t rest = n & ((std::uint64_t{1} << s) - 1);
  cents = whole + (rest >= (std::uint64_t{1} << (s - 1)) ? 1 : 0);
  return true;
}

void SignedCells::Add(double value, char after) {
  unsigned long long cents = 0;
  if (!ExactCents(value, cents) || decimal_.size() > kBuffer / 4) {
    // Large values, NaN and infinities, and separators no locale has: the exact conversion.
    Flush();
    out_.append(SignedValueText(value, NumberSeparators{std::string(decimal_), ","}));
    out_.push_back(after);
    return;
  }
  if (kBuffer - used_ < kLongestDigits + decimal_.size()) Flush();
  // Digits written backwards from the end of a scratch area: their count is known only at the end.
  char digits[kLongestDigits];
  char* const end = digits + kLongestDigits;
  char* p = end;
  *--p = after;
  const unsigned two = static_cast<unsigned>(cents % 100);
  *--p = static_cast<char>('0' + two % 10);
  *--p = static_cast<char>('0' + two / 10);
  char* const fraction = p;
  for (unsigned long long u = cents / 100; u != 0; u /= 10) *--p = static_cast<char>('0' + u % 10);
  char* q = buffer_ + used_;
  *q++ = value < 0 ? '-' : '+';
  while (p != fraction) *q++ = *p++;
  if (decimal_.size() == 1) {
    *q++ = decimal_[0];
  } else {
    std::memcpy(q, decimal_.data(), decimal_.size());
    q += decimal_.size();
  }
  std::memcpy(q, fraction, 3);
  used_ = static_cast<std::size_t>(q + 3 - buffer_);
}

void SignedCells::Flush() {
  out_.append(buffer_, used_);
  used_ = 0;
}

void AppendSignedValue(std::string& out, double value, std::string_view decimal, char after) {
  SignedCells cells(out, decimal);
  cells.Add(value, after);
}

}  // namespace quorvel::report_cells
