#include "engine/report_cells.h"

#include <bit>
#include <cmath>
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

void AppendSignedValue(std::string& out, double value, std::string_view decimal, char after) {
  unsigned long long cents = 0;
  if (!ExactCents(value, cents)) {
    // Large values and NaN or infinities: the exact conversion.
    out.append(SignedValueText(value, NumberSeparators{std::string(decimal), ","}));
    out.push_back(after);
    return;
  }
  // Sign, integer digits without a leading zero, separator, two decimals, `after`: at most
  // 1 + 11 + separator + 3 bytes (cents < 2^32 * 100 + 1 < 10^12).
  char buf[16 + 16];
  char* const end = buf + sizeof buf;
  char* p = end;
  *--p = after;
  const unsigned long long units = cents / 100;
  const unsigned two = static_cast<unsigned>(cents % 100);
  *--p = static_cast<char>('0' + two % 10);
  *--p = static_cast<char>('0' + two / 10);
  if (decimal.size() <= 16) {
    p -= decimal.size();
    std::memcpy(p, decimal.data(), decimal.size());
  } else {
    // A separator longer than any locale's: written in two steps.
    out.push_back(value < 0 ? '-' : '+');
    out.append(units == 0 ? "" : std::to_string(units)).append(decimal).append(p, end);
    return;
  }
  for (unsigned long long u = units; u != 0; u /= 10) *--p = static_cast<char>('0' + u % 10);
  *--p = value < 0 ? '-' : '+';
  out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace quorvel::report_cells
