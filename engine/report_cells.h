#pragma once
// Internal to the engine: the report's table cells written straight into the report text.
// A cell is SignedValueText of its value, byte for byte; most values are formatted from the
// double's exact binary value in integer arithmetic, without any intermediate string.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::report_cells {

// The cents of |value| rounded half away from zero from its exact value, when |value| < 2^32;
// false (cents unchanged) for larger magnitudes and values that are not finite.
bool ExactCents(double value, unsigned long long& cents);

// Writes cells into `out` through a buffer of its own, appended whole when full and by Flush
// (also on destruction): one copy per few thousand bytes instead of one per cell.
class SignedCells {
 public:
  SignedCells(std::string& out, std::string_view decimal) : out_(out), decimal_(decimal) {}
  SignedCells(const SignedCells&) = delete;
  SignedCells& operator=(const SignedCells&) = delete;
  ~SignedCells() { Flush(); }

  // Adds SignedValueText(value, {decimal}) and then `after` (a TAB for a table cell).
  void Add(double value, char after);
  // Appends what the buffer holds to `out`.
  void Flush();

 private:
  static constexpr std::size_t kBuffer = 4096;
  // Longest cell of the fast path without its separator: sign, 12 digits, 2 decimals, `after`.
  static constexpr std::size_t kLongestDigits = 16;
  std::string& out_;
  std::string_view decimal_;
  std::size_t used_ = 0;
  char buffer_[kBuffer];
};

// Appends SignedValueText(value, {decimal}) to `out`, then `after`.
void AppendSignedValue(std::string& out, double value, std::string_view decimal, char after);

}  // namespace quorvel::report_cells
