// CSV as the command line's --history and the Explore page's exports write it: one writer, so a
// diverged run's errors read the same ("NaN") whichever program saved them.

#include "engine/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(Csv, NumbersInShortestExactFormAndNonNumbersByName) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"},
               {-0.0, "-0"},
               {437.0, "437"},
               {1e300, "1e+300"},
               {0.020099453596586513, "0.020099453596586513"},
               {std::nan(""), "NaN"},
               {-std::nan(""), "NaN"},
               {std::numeric_limits<double>::infinity(), "Inf"},
               {-std::numeric_limits<double>::infinity(), "-Inf"}};
  for (const auto& c : cases) EXPECT_EQ(CsvNumber(c.value), c.text) << c.text;
}

TEST(Csv, FieldsAreQuotedOnlyWhereTheyMustBe) {
  EXPECT_EQ(CsvField("Total SSE"), "Total SSE");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
}

TEST(Csv, SSEHistoryOfADivergedRun) {
  NetworkState s;
  s.SSEHistoryCount = 4;
  s.SSEHistory[1] = {10.0, 0.5};
  s.SSEHistory[2] = {20.0, std::nan("")};
  // Long runs' epochs stay whole numbers, never exponent forms such as 3e+05.
  s.SSEHistory[3] = {300000.0, 1e-7};
  s.SSEHistory[4] = {2147483647.0, 0.25};
  EXPECT_EQ(SSEHistoryCsv(s), "Epoch,Total SSE\r\n10,0.5\r\n20,NaN\r\n300000,1e-07\r\n2147483647,0.25\r\n");
}

}  // namespace
}  // namespace quorvel
