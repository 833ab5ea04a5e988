#pragma once
// Number texts and text-to-number conversion with the user's separators, free of any UI toolkit.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The user's locale separators (UTF-8), passed in by the pages.
struct NumberSeparators {
  std::string Decimal = ".";
  std::string Thousands = ",";
};

// General number text: at most 15 significant digits, shortest form, no thousands separators,
// a 0 before the separator below 1, "-" only for negative values; exponent form
// (mantissa, "E", sign, at least two digits) below 1E-04 and from 1E+15. 0.5 -> "0.5", 0 -> "0".
std::string GeneralNumberText(double value, const NumberSeparators& separators);

// "Standard": thousands separators, at least one integer digit, exactly two decimals.
// 1234.5 -> "1,234.50"; 8 -> "8.00"; a negative value gets a leading "-".
std::string StandardText(double value, const NumberSeparators& separators);

// "Scientific": one digit, two decimals, "E", sign, at least two exponent digits.
// 0.001234 -> "1.23E-03"; -12.5 -> "-1.25E+01"; 0 -> "0.00E+00".
std::string ScientificText(double value, const NumberSeparators& separators);

// "+###.00;-###.00": the sign by value < 0, then |value| to two decimals without a leading zero.
// 0.95 -> "+.95"; 0 -> "+.00"; -0.001 -> "-.00"; 1234.5 -> "+1234.50".
std::string SignedValueText(double value, const NumberSeparators& separators);

// Plain integer text: the digits, "-" when negative. 1000 -> "1000".
std::string IntegerText(long long value);

// Rounding in all texts above is half away from zero on the exact value of the double.
// A value that is not finite gives "NaN", "Inf" or "-Inf" in every format.

enum class NumberError { None, NotANumber, Overflow };

// Description of a conversion error as the unexpected-error message names it.
std::string_view NumberErrorDescription(NumberError error);

struct NumberResult {
  double Value = 0.0;
  NumberError Error = NumberError::NotANumber;
  bool Ok() const { return Error == NumberError::None; }
};

struct WholeNumberResult {
  std::int32_t Value = 0;
  NumberError Error = NumberError::NotANumber;
  bool Ok() const { return Error == NumberError::None; }
};

// Reads a text in the locale's number syntax: blanks around it, optional sign, digits with an
// optional decimal separator, optional exponent (E or e, optional sign, digits). At least one
// digit. No thousands separators. A value too large for a double is an Overflow; one too small
// for a double reads as the nearest double (0 or a subnormal), as strtod rounds it.
NumberResult TextToNumber(std::string_view text, const NumberSeparators& separators);

// Where a number written with a point ends, and its value.
struct PointNumber {
  const char* End = nullptr;  // just after the number; the start when there is none (NotANumber)
  NumberResult Number;
};

// Reads the longest number written with a point at the start of [first, last): optional sign,
// digits with an optional point and fraction (at least one digit), optional exponent (E or e,
// optional sign, digits). Overflow and underflow as for TextToNumber. Whatever follows the
// number is left to the caller.
PointNumber ReadPointNumber(const char* first, const char* last);

// TextToNumber, then rounded to the nearest integer, halves to even; outside 32 bits: Overflow.
WholeNumberResult TextToWholeNumber(std::string_view text, const NumberSeparators& separators);

// The same rounding applied to a number: nearest 32-bit integer, halves to even.
WholeNumberResult ToWholeNumber(double value);

}  // namespace quorvel
