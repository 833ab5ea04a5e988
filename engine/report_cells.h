#pragma once
// Internal to the engine: the report's table cells written straight into the report text.
// A cell is SignedValueText of its value, byte for byte; most values are formatted from the
// double's exact binary value in integer arithmetic, without any intermediate string.

#include <string>
#include <string_view>

namespace quorvel::report_cells {

// Appends SignedValueText(value, {decimal}) to `out`, then `after` (a TAB for a table cell).
void AppendSignedValue(std::string& out, double value, std::string_view decimal, char after);

// The cents of |value| rounded half away from zero from its exact value, when |value| < 2^32;
// false (cents unchanged) for larger magnitudes and values that are not finite.
bool ExactCents(double value, unsigned long long& cents);

}  // namespace quorvel::report_cells
