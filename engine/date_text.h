#pragma once
// The date and time texts of the results report, from the C library's locale: the trainer's save
// page and quorvel-train write the same texts for the same moment and locale.

#include <ctime>
#include <string>

namespace quorvel {

// The local date of `when` in the short form of the locale LC_TIME names (strftime's %x):
// "01/03/27" in the C locale, "03.01.2027" in de_DE.
std::string ReportDateText(std::time_t when);

// The local time of `when` in the time form of that locale, with seconds (strftime's %X):
// "02:21:50" in the C locale and in de_DE.
std::string ReportTimeText(std::time_t when);

}  // namespace quorvel
