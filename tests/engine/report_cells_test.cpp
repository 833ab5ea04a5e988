// The report's fast cell writer against the exact signed value text, over generated values:
// exact halves of a cent and their neighbours, values just below and above the fast path's
// bounds, large, tiny, subnormal, negative and non-finite values, with several separators.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "engine/report_cells.h"

namespace quorvel {
namespace {

// The value and its two neighbours, and the same three negated.
void AddAround(std::vector<double>& values, double v) {
  for (double x : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) {
    values.push_back(x);
    values.push_back(-x);
  }
}

std::vector<double> GeneratedValues() {
  std::vector<double> values;
  // Cents that are exact binary halves: (2k + 1) / 200 is never exact, but k + 0.5 cents is
  // whenever the value is a multiple of 2^-j with 100 v having a fraction of exactly 1/2,
  // e.g. 0.125, 0.375, 2.625, 1234.875.
  for (int k = 0; k < 4000; ++k) AddAround(values, k / 8.0);
  for (int k = 0; k < 2000; ++k) AddAround(values, (2.0 * k + 1.0) / 1024.0);
  // The nearest doubles to the decimal halves x.xx5, which lie on either side of the tie.
  for (int k = 0; k < 3000; ++k) AddAround(values, (k + 0.5) / 100.0);
  for (int k = 0; k < 200; ++k) AddAround(values, 1e6 + (k + 0.5) / 100.0);
  // The fast path's bounds: 2^-10 below, 2^32 above, and the rounding edge of 0.005.
  for (double edge : {0x1p-10, 0x1p-11, 0x1p32, 0x1p31, 0x1p33, 0.005, 0.004999, 0.995, 9.995, 99.995, 4294967295.995})
    AddAround(values, edge);
  // Large, tiny and special values.
  for (double v : {0.0, 1e-300, 5e-324, 2.2250738585072014e-308, 1e15, 1e17, 9.007199254740993e15, 1e300,
                   std::numeric_limits<double>::max(), 123456789.125, 0.01, 0.1, 1.0, 99.99, 100.0})
    AddAround(values, v);
  values.push_back(-0.0);
  values.push_back(std::numeric_limits<double>::infinity());
  values.push_back(-std::numeric_limits<double>::infinity());
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  // Random values over every magnitude the report meets, from uniform bits of the exponent
  // range 2^-40..2^45, both signs.
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> exponent(-40.0, 45.0), sign(-1.0, 1.0);
  for (int k = 0; k < 200000; ++k) {
    const double magnitude = std::exp2(exponent(random));
    values.push_back(sign(random) < 0 ? -magnitude : magnitude);
  }
  // Random activities and weights as a trained network holds them.
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 100000; ++k) values.push_back(unit(random));
  return values;
}

class ReportCellsTest : public testing::TestWithParam<const char*> {};

TEST_P(ReportCellsTest, GivesTheExactTextForEveryGeneratedValue) {
  const NumberSeparators separators{GetParam(), "'"};
  std::string out;
  int mismatches = 0;
  for (double v : GeneratedValues()) {
    out.clear();
    report_cells::AppendSignedValue(out, v, separators.Decimal, '\t');
    const std::string expected = SignedValueText(v, separators) + '\t';
    if (out != expected && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << "): fast \"" << out << "\", exact \""
                    << expected << "\"";
  }
  EXPECT_EQ(mismatches, 0);
}

// The same values as the cells of one long row: the writer's buffer fills and is appended many
// times over, and a value of the exact path in between appends what was buffered first.
TEST_P(ReportCellsTest, OneWriterOverAllValuesGivesTheExactTexts) {
  const NumberSeparators separators{GetParam(), "'"};
  std::string out = "Pattern 1\t", expected = out;
  {
    report_cells::SignedCells cells(out, separators.Decimal);
    for (double v : GeneratedValues()) {
      cells.Add(v, '\t');
      expected += SignedValueText(v, separators) + '\t';
    }
  }
  ASSERT_EQ(out.size(), expected.size());
  const auto first = std::mismatch(out.begin(), out.end(), expected.begin());
  EXPECT_TRUE(first.first == out.end()) << "first difference at byte " << (first.first - out.begin()) << ": \""
                                        << out.substr(static_cast<std::size_t>(first.first - out.begin()), 40)
                                        << "\"";
}

// Point, comma, a two-byte separator (Arabic), and one longer than any locale's.
INSTANTIATE_TEST_SUITE_P(Separators, ReportCellsTest,
                         testing::Values(".", ",", "\u066B", "<a separator of many bytes>"));

// Appending continues what the text holds and ends with the given character.
TEST(ReportCellsAppend, ContinuesTheTextAndEndsWithTheGivenCharacter) {
  std::string out = "HID 1\t";
  report_cells::AppendSignedValue(out, 0.125, ",", '\t');
  report_cells::AppendSignedValue(out, -1234.5, ".", '|');
  report_cells::AppendSignedValue(out, -0.001, ".", '|');
  EXPECT_EQ(out, "HID 1\t+,13\t-1234.50|-.00|");
  // A separator longer than a quarter of the writer's buffer takes the exact conversion.
  const std::string huge(1500, ',');
  out.clear();
  report_cells::AppendSignedValue(out, -2.5, huge, '\t');
  EXPECT_EQ(out, "-2" + huge + "50\t");
}

}  // namespace
}  // namespace quorvel
