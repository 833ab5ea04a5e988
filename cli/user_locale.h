#pragma once
// The user's number separators and date and time texts, from the C library's locale (the
// trainer takes them from Qt's locale; for the usual locales the two agree).

#include <ctime>
#include <string>

#include "engine/number_text.h"

namespace quorvel::cli {

// Call once at start: setlocale(LC_ALL, "") so that the environment's locale applies.
void UseEnvironmentLocale();

// Decimal and thousands separators of LC_NUMERIC. A locale without a thousands separator
// (C, POSIX) gets ",", as Qt's C locale has.
NumberSeparators UserSeparators();

// The date in the locale's short form (%x) and the time with seconds (%X) of `when`.
std::string DateText(std::time_t when);
std::string TimeText(std::time_t when);

}  // namespace quorvel::cli
