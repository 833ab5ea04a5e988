/*
 * Installs the environment's locale for the whole process and reads its number separators; a null
 * or empty one leaves the NumberSeparators default in place.
 */
#include "cli/user_locale.h"

#include <clocale>

namespace quorvel::cli {

void UseEnvironmentLocale() { std::setlocale(LC_ALL, ""); }

NumberSeparators UserSeparators() {
  const std::lconv* conv = std::localeconv();
  NumberSeparators separators;
  if (conv->decimal_point != nullptr && *conv->decimal_point != '\0') separators.Decimal = conv->decimal_point;
  if (conv->thousands_sep != nullptr && *conv->thousands_sep != '\0') separators.Thousands = conv->thousands_sep;
  return separators;
}

}  // namespace quorvel::cli
