/*
 * Reads number separators and date and time formats from the C library's process-wide locale. A
 * program starts in the "C" locale, so UseEnvironmentLocale must run before the others.
 */
#include "cli/user_locale.h"

#include <clocale>

namespace quorvel::cli {

void UseEnvironmentLocale() { std::setlocale(LC_ALL, ""); }

NumberSeparators UserSeparators() {
  const std::lconv* conv = std::localeconv();
  NumberSeparators separators;
  // An empty separator leaves the default of NumberSeparators in place.
  if (conv->decimal_point != nullptr && *conv->decimal_point != '\0') separators.Decimal = conv->decimal_point;
  if (conv->thousands_sep != nullptr && *conv->thousands_sep != '\0') separators.Thousands = conv->thousands_sep;
  return separators;
}

namespace {
std::string Formatted(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[128];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}
}  // namespace

std::string DateText(std::time_t when) { return Formatted(when, "%x"); }
std::string TimeText(std::time_t when) { return Formatted(when, "%X"); }

}  // namespace quorvel::cli
