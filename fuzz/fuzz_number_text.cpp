// Feeds arbitrary text to the text-to-number conversions, with separators picked by the first
// byte, and writes every accepted number back in all the number formats. Checks that an accepted
// number is finite, that its whole-number form is within a half of it, and that the general text
// reads back to a value equal to 15 significant digits (or overflows, for the very largest);
// and that a number written with a point reads as strtod reads it, overflow included.

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/number_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const quorvel::NumberSeparators kSeparators[] = {
    {".", ","}, {",", "."}, {",", "\u202F"}, {"\u066B", "\u066C"}, {"", ""}};

void WriteAll(double v, const quorvel::NumberSeparators& sep) {
  const std::string general = quorvel::GeneralNumberText(v, sep);
  quorvel::StandardText(v, sep);
  quorvel::ScientificText(v, sep);
  quorvel::SignedValueText(v, sep);
  Check(!general.empty());
  if (!std::isfinite(v) || sep.Decimal.empty()) return;
  const quorvel::NumberResult back = quorvel::TextToNumber(general, sep);
  // Fifteen digits round the very largest doubles up past the largest double itself.
  if (back.Error == quorvel::NumberError::Overflow && std::fabs(v) >= 1.797693134862315e308) return;
  Check(back.Ok());
  if (v == 0) {
    Check(back.Value == 0);
  } else {
    Check(std::fabs(back.Value - v) <= std::fabs(v) * 1e-14);
  }
}

// strtod's reading of a text that TextToNumber took with a point: the same double, bit for bit,
// or infinity with ERANGE where TextToNumber says Overflow.
void SameAsStrtod(std::string_view text, const quorvel::NumberResult& n) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string copy(text);
  errno = 0;
  const double v = strtod_l(copy.c_str(), nullptr, c);
  const bool overflow = errno == ERANGE && std::isinf(v);
  Check(overflow == (n.Error == quorvel::NumberError::Overflow));
  if (n.Ok()) Check(std::memcmp(&v, &n.Value, sizeof v) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const quorvel::NumberSeparators& sep = kSeparators[data[0] % std::size(kSeparators)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const quorvel::NumberResult n = quorvel::TextToNumber(text, sep);
  const quorvel::WholeNumberResult w = quorvel::TextToWholeNumber(text, sep);
  if (sep.Decimal == "." && n.Error != quorvel::NumberError::NotANumber) SameAsStrtod(text, n);
  if (n.Ok()) {
    Check(std::isfinite(n.Value));
    WriteAll(n.Value, sep);
    if (w.Ok()) Check(std::fabs(static_cast<double>(w.Value) - n.Value) <= 0.5);
  } else {
    Check(!w.Ok() && w.Error == n.Error);
  }

  // The bytes as a double too, so the formats also meet values no text would give.
  if (size >= 9) {
    double v = 0;
    std::memcpy(&v, data + 1, sizeof v);
    WriteAll(v, sep);
  }
  return 0;
}
