// The report's date and time texts: the C library's short date form and time form of the locale
// LC_TIME names, in local time. The trainer and quorvel-train both take them from here.

#include "engine/date_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace quorvel {
namespace {

// 2027-01-03 13:05:09 UTC: day and month differ, so their order shows.
constexpr std::time_t kMoment = 1798981509;

struct LocaleCase {
  const char* Name;
  const char* Locale;
  const char* Date;
  const char* Time;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.Name; }

class ReportDateAndTime : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override { std::setlocale(LC_TIME, "C"); }
};

TEST_P(ReportDateAndTime, AreTheLocalesShortDateAndTimeWithSeconds) {
  const LocaleCase& c = GetParam();
  if (std::setlocale(LC_TIME, c.Locale) == nullptr) GTEST_SKIP() << "no " << c.Locale << " locale here";
  EXPECT_EQ(ReportDateText(kMoment), c.Date);
  EXPECT_EQ(ReportTimeText(kMoment), c.Time);
}

INSTANTIATE_TEST_SUITE_P(Locales, ReportDateAndTime,
                         ::testing::Values(LocaleCase{"C", "C", "01/03/27", "13:05:09"},
                                           LocaleCase{"German", "de_DE.UTF-8", "03.01.2027", "13:05:09"},
                                           LocaleCase{"AmericanEnglish", "en_US.UTF-8", "01/03/2027", "01:05:09 PM"}),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace quorvel
