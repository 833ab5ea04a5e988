#include "engine/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// A positive value as significant digits: value = 0.Digits x 10^Exp10, no leading zeros.
struct DecimalDigits {
  std::string Digits;
  int Exp10 = 0;
};

// Significant digits of a positive finite double, as to_chars writes them in scientific form
// with `precision` digits after the point (correctly rounded from the exact value).
DecimalDigits ScientificDigits(double x, int precision) {
  char buf[832];
  const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  const auto e = text.find('e');
  DecimalDigits d;
  d.Digits.reserve(e);
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.Digits.push_back(text[i]);
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  d.Exp10 = exponent + 1;
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

// The exact decimal expansion of a positive finite double (at most 767 significant digits).
DecimalDigits ExactDigits(double x) { return ScientificDigits(x, 780); }

// Digits of x good enough to round at the significant digit that keepFor(Exp10) names, half
// away from zero. 21 correctly rounded digits decide every case but a value that shows an exact
// half there (a tie, or within 1E-21 of one); only then is the full exact expansion written out.
template <class KeepFor>
DecimalDigits DigitsForRounding(double x, KeepFor keepFor) {
  constexpr int kFastDigits = 21;
  DecimalDigits d = ScientificDigits(x, kFastDigits - 1);
  const int keep = keepFor(d.Exp10);
  const bool looksLikeHalf = keep >= 0 && keep < kFastDigits && static_cast<int>(d.Digits.size()) == keep + 1 &&
                             d.Digits[static_cast<std::size_t>(keep)] == '5';
  if (keep >= kFastDigits - 1 || looksLikeHalf) return ExactDigits(x);
  return d;
}

// Keeps the first `keep` significant digits, rounding half away from zero. A result of zero
// has empty Digits.
void RoundDigits(DecimalDigits& d, int keep) {
  if (keep >= static_cast<int>(d.Digits.size())) return;
  if (keep < 0) {
    d.Digits.clear();
    return;
  }
  const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') d.Digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.Digits[static_cast<std::size_t>(i)];
    } else {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exp10;
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

// Digit at position `pos` of the number (pos 0 = first digit after the point of 0.Digits).
char DigitAt(const DecimalDigits& d, int pos) {
  return pos >= 0 && pos < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(pos)] : '0';
}

// Integer and two-decimal parts of |x| rounded to two decimals.
void FixedTwo(double x, std::string& integerPart, std::string& decimals) {
  integerPart.clear();
  decimals = "00";
  if (x == 0) return;
  DecimalDigits d = DigitsForRounding(x, [](int exp10) { return exp10 + 2; });
  RoundDigits(d, d.Exp10 + 2);
  if (d.Digits.empty()) return;
  for (int i = 0; i < d.Exp10; ++i) integerPart.push_back(DigitAt(d, i));
  decimals[0] = DigitAt(d, d.Exp10);
  decimals[1] = DigitAt(d, d.Exp10 + 1);
}

std::string Grouped(const std::string& digits, const std::string& separator) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out.push_back(digits[i]);
  }
  return out;
}

std::string ExponentText(int exponent) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return std::string(exponent < 0 ? "E-" : "E+") + digits;
}

// Text of a value that is not finite (a diverged training run can produce these): "NaN",
// "Inf" or "-Inf" in every format, as the general number text writes them.
std::string NonFiniteText(double value) { return std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the number written in [digits, end) (digits, an optional point and fraction, an
// optional exponent; no sign) is at least 1 in magnitude: its first significant digit stands at
// or left of the units place once the exponent is applied. Exponents of any length are taken.
bool AtLeastOne(const char* digits, const char* end) {
  long long place = 0;  // places of the first significant digit left of the point, as written
  bool seenPoint = false, significant = false;
  const char* p = digits;
  for (; p < end && (IsDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (!significant && *p != '0') {
      significant = true;
      if (!seenPoint) place = 1;
    } else if (!significant && seenPoint) {
      --place;
    } else if (significant && !seenPoint) {
      ++place;
    }
  }
  if (!significant) return false;
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    for (; p < end && IsDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return place + exponent > 0;
}

}  // namespace

std::string GeneralNumberText(double value, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return "0";
  DecimalDigits d = DigitsForRounding(std::fabs(value), [](int) { return 15; });
  RoundDigits(d, 15);
  std::string out = value < 0 ? "-" : "";
  const int exponent = d.Exp10 - 1;
  if (exponent < -4 || exponent >= 15) {
    out.push_back(d.Digits[0]);
    if (d.Digits.size() > 1) out += separators.Decimal + d.Digits.substr(1);
    out += ExponentText(exponent);
    return out;
  }
  if (d.Exp10 <= 0) {
    out += "0" + separators.Decimal + std::string(static_cast<std::size_t>(-d.Exp10), '0') + d.Digits;
    return out;
  }
  const int n = static_cast<int>(d.Digits.size());
  for (int i = 0; i < d.Exp10; ++i) out.push_back(DigitAt(d, i));
  if (n > d.Exp10) out += separators.Decimal + d.Digits.substr(static_cast<std::size_t>(d.Exp10));
  return out;
}

std::string StandardText(double value, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  std::string integerPart, decimals;
  FixedTwo(std::fabs(value), integerPart, decimals);
  if (integerPart.empty()) integerPart = "0";
  return (value < 0 ? "-" : "") + Grouped(integerPart, separators.Thousands) + separators.Decimal + decimals;
}

std::string ScientificText(double value, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return "0" + separators.Decimal + "00E+00";
  DecimalDigits d = DigitsForRounding(std::fabs(value), [](int) { return 3; });
  RoundDigits(d, 3);
  std::string out = value < 0 ? "-" : "";
  out.push_back(DigitAt(d, 0));
  out += separators.Decimal;
  out.push_back(DigitAt(d, 1));
  out.push_back(DigitAt(d, 2));
  return out + ExponentText(d.Exp10 - 1);
}

std::string SignedValueText(double value, const NumberSeparators& separators) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  std::string integerPart, decimals;
  FixedTwo(std::fabs(value), integerPart, decimals);
  return (value < 0 ? "-" : "+") + integerPart + separators.Decimal + decimals;
}

std::string IntegerText(long long value) { return std::to_string(value); }

std::string_view NumberErrorDescription(NumberError error) {
  switch (error) {
    case NumberError::None: return "";
    case NumberError::NotANumber: return "Type mismatch";
    case NumberError::Overflow: return "Overflow";
  }
  return "";
}

PointNumber ReadPointNumber(const char* first, const char* last) {
  // from_chars takes a "-" but no "+", and also reads "inf" and "nan": the sign is checked
  // here and a digit or the point must follow it.
  const char* digits = first;
  if (digits < last && (*digits == '+' || *digits == '-')) ++digits;
  if (digits == last || !(IsDigit(*digits) || *digits == '.')) return {first, {}};
  const char* from = *first == '+' ? digits : first;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(from, last, v, std::chars_format::general);
  if (ec == std::errc()) return {ptr, {v, NumberError::None}};
  if (ec != std::errc::result_out_of_range) return {first, {}};
  // from_chars leaves the value alone when it rounds to 0 or to infinity; which of the two it
  // was follows from where the first significant digit stands.
  if (AtLeastOne(digits, ptr)) return {ptr, {0.0, NumberError::Overflow}};
  return {ptr, {*first == '-' ? -0.0 : 0.0, NumberError::None}};
}

NumberResult TextToNumber(std::string_view text, const NumberSeparators& separators) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::string normal;
  normal.reserve(text.size());
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) normal.push_back(text[i++]), ++digits;
  const std::string_view decimal = separators.Decimal.empty() ? std::string_view(".") : separators.Decimal;
  if (text.substr(i).starts_with(decimal)) {
    i += decimal.size();
    normal.push_back('.');
    while (i < text.size() && IsDigit(text[i])) normal.push_back(text[i++]), ++digits;
  }
  if (digits == 0) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
    std::size_t expDigits = 0;
    while (i < text.size() && IsDigit(text[i])) normal.push_back(text[i++]), ++expDigits;
    if (expDigits == 0) return {};
  }
  if (i != text.size()) return {};
  const PointNumber n = ReadPointNumber(normal.data(), normal.data() + normal.size());
  if (n.End != normal.data() + normal.size()) return {};
  return n.Number;
}

WholeNumberResult ToWholeNumber(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
    return {0, NumberError::Overflow};
  return {static_cast<std::int32_t>(rounded), NumberError::None};
}

WholeNumberResult TextToWholeNumber(std::string_view text, const NumberSeparators& separators) {
  const NumberResult n = TextToNumber(text, separators);
  if (!n.Ok()) return {0, n.Error};
  return ToWholeNumber(n.Value);
}

}  // namespace quorvel
