#pragma once
// The user's number separators, from the C library's locale (the trainer takes them from Qt's
// locale; for the usual locales the two agree). The report's date and time texts come from
// engine/date_text.h, for the trainer and this program alike.

#include <string>

#include "engine/number_text.h"

namespace quorvel::cli {

// Call once at start: setlocale(LC_ALL, "") so that the environment's locale applies.
void UseEnvironmentLocale();

// Decimal and thousands separators of LC_NUMERIC. A locale without a thousands separator
// (C, POSIX) gets ",", as Qt's C locale has.
NumberSeparators UserSeparators();

}  // namespace quorvel::cli
