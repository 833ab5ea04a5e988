// Tables into pattern files: the reader's quoting, separators, header and decimal marks; the
// columns' roles and the class order; every refusal with its row and column; scaling on the
// training rows applied to the test rows; the stratified, seeded split; the generated sets;
// and the files, which the pattern-file reader reads back.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/class_accuracy.h"
#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/table_import.h"
#include "engine/table_text.h"
#include "engine/whole_file.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using testing::TempFolder;

// Runs the table importer from raw text to pattern files and back. Text first goes through
// TableCursor and SniffTableFormat alone, then through TableRows, which fills an ImportRows, and
// on to WriteImport, which splits and scales those rows into files that ReadPatternFile loads into
// a NetworkState. Parameterised fixtures hold the cases for sniffing, class order, refusals and
// generated sets, so each case runs under a name of its own. Tests that write files do so in a
// TempFolder. The last tests leave tables aside and check the count of leftover values in pattern
// files and the class accuracy.
std::vector<std::vector<std::string>> AllRows(std::string_view text, char separator) {
  TableCursor cursor(text, separator);
  std::vector<std::vector<std::string>> rows;
  // The cursor hands out views and the vector is filled again for each row, so the loop copies the
  // fields into strings before it asks for the next row.
  std::vector<std::string_view> fields;
  while (cursor.NextRow(fields)) rows.emplace_back(fields.begin(), fields.end());
  // NextRow returns false both at the end of the text and on an error; only the empty error text
  // shows that the whole table was read.
  EXPECT_EQ(cursor.Error(), "");
  return rows;
}

// Binary mode keeps line ends as they are, so two files can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Reading the text -----------------------------------------------------------------------

TEST(TableText, QuotedFieldsHoldSeparatorsQuotesAndLineBreaks) {
  // A byte-order mark, CRLF line ends, a blank line, and a quoted field of each kind.
  const std::string text = "\xEF\xBB\xBF" "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n 1 , \"two\nlines\",3\r\n";
  const auto rows = AllRows(text, ',');
  // Two rows, not three: the blank line between them makes no row, and the line break inside
  // quotes ends none.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
  // The blanks around the unquoted 1 are trimmed, and the blank before the opening quote does not
  // stop the field from being read as a quoted one.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "two\nlines", "3"}));
}

TEST(TableText, RowNumbersCountLinesAsASpreadsheetDoes) {
  TableCursor cursor("h1,h2\n\n1,\"x\ny\"\n2,3\n", ',');
  std::vector<std::string_view> f;
  ASSERT_TRUE(cursor.NextRow(f));
  EXPECT_EQ(cursor.Row(), 1u);
  ASSERT_TRUE(cursor.NextRow(f));
  EXPECT_EQ(cursor.Row(), 3u);  // after the blank line 2
  ASSERT_TRUE(cursor.NextRow(f));
  EXPECT_EQ(cursor.Row(), 5u);  // the quoted field spanned line 4
}

TEST(TableText, UnclosedQuoteIsAnError) {
  TableCursor cursor("1,2\n3,\"4\n", ',');
  std::vector<std::string_view> f;
  ASSERT_TRUE(cursor.NextRow(f));
  EXPECT_FALSE(cursor.NextRow(f));
  EXPECT_EQ(cursor.Error(), "row 2, column 2: a quoted field is not closed");
}

// Name becomes part of the test's name, which GoogleTest allows only letters, digits and
// underscores in; it must also be unique within the suite.
struct SniffCase {
  std::string Name, Text;
  char Separator;
  bool Header, DecimalComma;
};
// GoogleTest finds this overload by the argument's type and prints the name for a failed case;
// without it the struct would be shown as raw bytes.
void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.Name; }


class Sniffing : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniffing, FindsSeparatorHeaderAndDecimalMark) {
  const SniffCase& c = GetParam();
  // The empty choice leaves separator, header and decimal mark all to be found from the text.
  const TableFormat f = SniffTableFormat(c.Text, {});
  EXPECT_EQ(f.Separator, c.Separator);
  EXPECT_EQ(f.Header, c.Header);
  EXPECT_EQ(f.DecimalComma, c.DecimalComma);
}

// A header is expected where words stand over numbers, as "x,y,class" over "0.5,1,a". Words over
// words, as "name,kind" over "cat,animal", count as data. In SemicolonDecimalComma the lines hold
// 0, 1 and 1 commas but one semicolon each, so the semicolon is the separator and the comma is
// left as the decimal mark.
INSTANTIATE_TEST_SUITE_P(
    Tables, Sniffing,
    ::testing::Values(
        SniffCase{"CommaWithHeader", "x,y,class\n0.5,1,a\n0.25,2,b\n", ',', true, false},
        SniffCase{"CommaNoHeader", "0.5,1,0\n0.25,2,1\n", ',', false, false},
        // Decimal commas would split a comma count unevenly; the semicolon splits evenly.
        SniffCase{"SemicolonDecimalComma", "Gewicht;Größe\n1,5;2\n3;4,25\n", ';', true, true},
        SniffCase{"SemicolonDecimalPoint", "1.5;2\n3;4.25\n", ';', false, false},
        SniffCase{"Tab", "a\tb\n1\t2\n", '\t', true, false},
        SniffCase{"WordsOnlyAboveWords", "name,kind\ncat,animal\n", ',', false, false},
        // A ragged table is refused later with the row that differs; its separator and header
        // are still found, so that refusal names the right row.
        SniffCase{"RaggedCommaWithHeader", "x,y,c\n1,2,a\n3,4\n5,6,b\n", ',', true, false},
        SniffCase{"RaggedLongRowWithHeader", "x,y,c\n1,2,a\n3,4,b,5\n", ',', true, false},
        SniffCase{"RaggedSemicolonWithHeader", "a;b;k\n1,5;2;x\n3;4\n", ';', true, true}),
    [](const auto& param) { return param.param.Name; });

TEST(TableText, ChoicesOverrideWhatIsSniffed) {
  TableFormatChoice choice;
  choice.Separator = ',';
  choice.Header = true;
  choice.DecimalComma = false;
  // The text has one semicolon on each line and numbers from the top, so both the comma and the
  // header here can only come from the choice.
  const TableFormat f = SniffTableFormat("1;2\n3;4\n", choice);
  EXPECT_EQ(f.Separator, ',');
  EXPECT_TRUE(f.Header);
  EXPECT_FALSE(f.DecimalComma);
}

TEST(TableText, CellNumbers) {
  EXPECT_EQ(ReadCellNumber(" 0.5 ", false), 0.5);
  EXPECT_EQ(ReadCellNumber("-1,25", true), -1.25);
  EXPECT_EQ(ReadCellNumber("+2e-3", false), 0.002);
  // The reader takes the decimal mark of the whole table and does not guess for a single cell: a
  // cell with the other mark gives no value rather than half a number.
  EXPECT_EQ(ReadCellNumber("0,5", false), std::nullopt);  // two numbers to a point reader
  EXPECT_EQ(ReadCellNumber("1.5", true), std::nullopt);   // a point in a decimal-comma table
  // Spellings that common number parsers accept, such as "nan" and "inf", must give no value here,
  // nor may "1e999", which overflows a double, or "1 2", which has text after its first number.
  for (const char* bad : {"nan", "inf", "1e999", "abc", "1 2", ""}) EXPECT_EQ(ReadCellNumber(bad, false), std::nullopt) << bad;
  EXPECT_TRUE(IsMissingCell("  "));
  EXPECT_TRUE(IsMissingCell("NA"));
  // A zero is a value. Were it taken for a missing cell, dropping missing rows would lose good
  // data.
  EXPECT_FALSE(IsMissingCell("0"));
}

// ---- Columns, classes and refusals ----------------------------------------------------------

ImportOutcome Rows(const std::string& text, ImportSettings s, ImportRows& rows) {
  // The fixed table name is the prefix of each message that the refusal cases expect.
  return TableRows(text, "t.csv", s, rows);
}

TEST(TableImport, SemicolonTableWithDecimalCommasAndAQuotedSeparator) {
  const std::string text = "name;weight;height;kind\n\"a;b\";1,5;2;cat\nx;2,5;3,25;dog\ny;0,5;1;cat\n";
  ImportSettings s;
  s.Classes = "kind";
  // Columns may be chosen by number, counted from 1, as well as by header name; this ignores
  // "name", whose quoted cell holds the separator.
  s.Ignore = {"1"};
  ImportRows rows;
  const ImportOutcome out = Rows(text, s, rows);
  ASSERT_TRUE(out.Ok) << out.Message;
  EXPECT_EQ(rows.NumInputs, 2);
  EXPECT_EQ(rows.InputNames, (std::vector<std::string>{"weight", "height"}));
  // Values are stored row by row, the inputs of one row side by side: 1.5 and 2 are the first row.
  // The ignored column and the class column leave no gap.
  EXPECT_EQ(rows.Values, (std::vector<double>{1.5, 2, 2.5, 3.25, 0.5, 1}));
  EXPECT_EQ(rows.ClassNames, (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(rows.Class, (std::vector<std::int32_t>{0, 1, 0}));
}

// Labels is a list split at spaces, one label for each row of the table. Given is the order asked
// for, empty when the importer is to find it, and Expected is the resulting order.
struct OrderCase {
  std::string Name, Labels;
  std::vector<std::string> Given, Expected;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.Name; }


class ClassOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ClassOrder, NumbersAscendingWordsInByteOrderOrAsGiven) {
  const OrderCase& c = GetParam();
  std::string text = "x,label\n";
  std::size_t start = 0;
  while (start < c.Labels.size()) {
    // The min clamps the npos of the last label to the length. For "10 9 2 10", of length 9, the
    // last label starts at 7, space becomes 9 and start 10, which ends the loop. Without the
    // clamp, npos + 1 would wrap to 0 and the loop would start over for ever.
    const std::size_t space = std::min(c.Labels.find(' ', start), c.Labels.size());
    text += "1," + c.Labels.substr(start, space - start) + "\n";
    start = space + 1;
  }
  ImportSettings s;
  s.Classes = "label";
  s.ClassOrder = c.Given;
  ImportRows rows;
  const ImportOutcome out = Rows(text, s, rows);
  ASSERT_TRUE(out.Ok) << out.Message;
  EXPECT_EQ(rows.ClassNames, c.Expected);
}

// Numbers sort by value, so 9 comes before 10; one word among the labels makes all of them sort by
// bytes, which puts "10" before "2" and "Zebra" before "cat". Labels of equal value are one class,
// named "1" here although "1.0" comes first in the table. A given order is kept as it stands, and
// "bird" keeps its place without having a row.
INSTANTIATE_TEST_SUITE_P(
    Labels, ClassOrder,
    ::testing::Values(OrderCase{"Numbers", "10 9 2 10", {}, {"2", "9", "10"}},
                      OrderCase{"Words", "dog cat Zebra cat", {}, {"Zebra", "cat", "dog"}},
                      OrderCase{"Mixed", "2 b 10", {}, {"10", "2", "b"}},
                      // A spreadsheet may write one number two ways: still one class, one output.
                      OrderCase{"EqualNumbersWrittenTwoWays", "1.0 0 1 2 0.0 1e0", {}, {"0", "1", "2"}},
                      OrderCase{"Given", "dog cat", {"dog", "cat", "bird"}, {"dog", "cat", "bird"}}),
    [](const auto& param) { return param.param.Name; });

// Set changes the settings for one case and is left empty where the defaults of the test will do.
// Message is compared in full, so a change of wording in the importer must be made here too.
struct RefusalCase {
  std::string Name, Text;
  std::function<void(ImportSettings&)> Set;
  std::string Message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }


class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesRowAndColumn) {
  const RefusalCase& c = GetParam();
  ImportSettings s;
  // Column 3 holds the classes unless a case says otherwise. Set runs afterwards, so that it can
  // replace this choice or reset it.
  s.Classes = "3";
  // Calling an empty std::function throws, so the cases without a Set have to be passed over.
  if (c.Set) c.Set(s);
  ImportRows rows;
  const ImportOutcome out = Rows(c.Text, s, rows);
  EXPECT_FALSE(out.Ok);
  EXPECT_EQ(out.Message, c.Message);
}

// Row numbers count the header line: in NotANumber the bad cell is in the second data row and is
// reported as row 3. The cases for numeric targets and for no targets reset Classes first, since
// column 3 would otherwise keep its role as the class column; TwoRoles provokes just that clash by
// ignoring column 3 as well. In LargerThanMemory the 12 bytes of text and 60 bytes of rows make
// 72, over the limit of 20.
INSTANTIATE_TEST_SUITE_P(
    Tables, Refusal,
    ::testing::Values(
        RefusalCase{"Empty", "", {}, "t.csv: the table is empty"},
        RefusalCase{"BlankLinesOnly", "\r\n\n", {}, "t.csv: the table is empty"},
        RefusalCase{"HeaderOnly", "a,b,c\n", [](auto& s) { s.Format.Header = true; },
                    "t.csv: the table has a header row but no rows of data"},
        RefusalCase{"Ragged", "1,2,a\n3,4,b\n5,6\n", {}, "t.csv: row 3 has 2 columns, but the first row has 3"},
        RefusalCase{"RaggedBelowAHeader", "x,y,k\n1,2,a\n3,4\n", {},
                    "t.csv: row 3 has 2 columns, but the first row has 3"},
        RefusalCase{"RaggedSemicolonBelowAHeader", "x;y;k\n1,5;2;a\n3;4;b;7\n", {},
                    "t.csv: row 3 has 4 columns, but the first row has 3"},
        RefusalCase{"NotANumber", "x,y,k\n1,2,a\n3,abc,b\n", {},
                    "t.csv: row 3, column 2 (\"y\"): \"abc\" is not a number"},
        RefusalCase{"DecimalCommaInPointTable", "1,2,a\n\"0,5\",1,b\n", {},
                    "t.csv: row 2, column 1: \"0,5\" is not a number"},
        RefusalCase{"EmptyCell", "1,2,a\n3,,b\n", {},
                    "t.csv: row 2, column 2: the cell is empty (--missing=drop drops such rows)"},
        RefusalCase{"NACell", "1,2,a\n3,4,NA\n", {},
                    "t.csv: row 2, column 3: the cell holds \"NA\" (--missing=drop drops such rows)"},
        RefusalCase{"OneClass", "1,2,a\n3,4,a\n", {}, "t.csv: column 3 holds only one class, \"a\": a network learns nothing from it"},
        RefusalCase{"OneClassWrittenTwoWays", "1,2,1\n3,4,1.0\n", {},
                    "t.csv: column 3 holds only one class, \"1\": a network learns nothing from it"},
        RefusalCase{"ClassNotInOrder", "1,2,a\n3,4,b\n", [](auto& s) { s.ClassOrder = {"a"}; },
                    "t.csv: row 2, column 3: the class \"b\" is not in the class order"},
        RefusalCase{"TargetOutsideZeroToOne", "1,2,0.5\n3,4,1.5\n", [](auto& s) { s.Classes.reset(); s.Targets = {"3"}; },
                    "t.csv: row 2, column 3: the target \"1.5\" is outside 0..1, which no unit reaches "
                    "(--scale-targets maps the column to 0..1)"},
        RefusalCase{"NoSuchName", "a,b,c\n1,2,x\n", [](auto& s) { s.Classes = "kind"; },
                    "t.csv: there is no column named \"kind\""},
        RefusalCase{"NameOfTwoColumns", "x,x,k\n1,2,a\n3,4,b\n", [](auto& s) { s.Ignore = {"x"}; },
                    "t.csv: columns 1 and 2 are both named \"x\": name the one you mean by its number"},
        RefusalCase{"NoSuchNumber", "1,2,x\n", [](auto& s) { s.Classes = "4"; },
                    "t.csv: there is no column 4: the table has 3 columns"},
        RefusalCase{"TwoRoles", "1,2,x\n3,4,y\n", [](auto& s) { s.Ignore = {"3"}; },
                    "t.csv: column 3 is given more than one role"},
        RefusalCase{"NoTargets", "1,2\n3,4\n", [](auto& s) { s.Classes.reset(); },
                    "t.csv: no targets: name a column of class labels (--classes) or of numeric targets (--target)"},
        RefusalCase{"UnclosedQuote", "1,2,a\n3,4,\"b\n", {}, "t.csv: row 2, column 3: a quoted field is not closed"},
        RefusalCase{"LargerThanMemory", "1,2,a\n3,4,b\n", [](auto& s) { s.MemoryBytes = 20; },
                    "t.csv: the table is larger than memory allows: its rows would need 60 bytes beside the "
                    "table's 12 bytes, but the program can be given at most 20 bytes"}),
    [](const auto& param) { return param.param.Name; });

TEST(TableImport, MissingCellsDropTheirRowsWhenAskedAndSaySo) {
  ImportSettings s;
  s.Classes = "3";
  // Without this setting the NA cell would refuse the whole table, as the cases above show.
  s.DropMissing = true;
  ImportRows rows;
  const ImportOutcome out = Rows("1,2,a\n3,NA,b\n5,6,\n7,8,b\n", s, rows);
  ASSERT_TRUE(out.Ok) << out.Message;
  // Row 2 goes for its NA input and row 3 for its empty class cell, so a gap in either kind of
  // column drops the row. Class "b" is still there through row 4, which keeps the table at two
  // classes.
  EXPECT_EQ(rows.Rows, 2u);
  EXPECT_EQ(rows.Values, (std::vector<double>{1, 2, 7, 8}));
  ASSERT_EQ(out.Notes.size(), 1u);
  EXPECT_EQ(out.Notes[0], "2 of 4 rows dropped for an empty or NA cell");
}

// ---- Split, scaling and the files -----------------------------------------------------------

TEST(TableImport, StratifiedSplitKeepsEachClassShareWithinOneRowAndFollowsTheSeed) {
  // Classes of 10, 7 and 3 rows.
  ImportRows rows;
  rows.NumInputs = 1;
  rows.ClassNames = {"a", "b", "c"};
  for (int k = 0; k < 20; ++k) {
    rows.Values.push_back(k);
    // Rows 0 to 9 are class 0, rows 10 to 16 class 1 and rows 17 to 19 class 2.
    rows.Class.push_back(k < 10 ? 0 : k < 17 ? 1 : 2);
  }
  // The count is a field of its own and must agree with Values and Class when the rows are filled
  // by hand, as here.
  rows.Rows = 20;
  for (const double fraction : {0.3, 0.5, 0.25}) {
    for (std::uint64_t seed : {1u, 2u, 99u}) {
      const std::vector<bool> test = ChooseTestRows(rows, fraction, seed);
      int held[3] = {0, 0, 0};
      // Each flag adds 0 or 1 to the count of its row's class.
      for (std::size_t r = 0; r < 20; ++r) held[rows.Class[r]] += test[r];
      const int sizes[3] = {10, 7, 3};
      // The exact share is seldom a whole number: 0.25 of 7 rows is 1.75, so 1 or 2 held-out rows
      // pass and 0 or 3 fail.
      for (int c = 0; c < 3; ++c) EXPECT_LE(std::fabs(held[c] - fraction * sizes[c]), 1.0) << fraction << " " << c;
      EXPECT_EQ(test, ChooseTestRows(rows, fraction, seed));
    }
  }
  // The seed decides which rows are held out, while the shares per class stay bound to the
  // fraction.
  EXPECT_NE(ChooseTestRows(rows, 0.5, 1), ChooseTestRows(rows, 0.5, 2));
  const std::vector<bool> none = ChooseTestRows(rows, 0.0, 1);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

// Four training rows and a held-out one, chosen by a fixed mask.
ImportRows FiveRows() {
  ImportRows rows;
  rows.NumInputs = 2;
  rows.InputNames = {"a", "b"};
  rows.InputColumns = {1, 2};
  rows.ClassNames = {"0", "1"};
  // Row by row, a then b: column a is 0, 2, 4, 6, 10 and column b is 5, 5, 5, 5, 7. The last row
  // is the only one to differ in b and the largest in a, so its leaking into the scales would show
  // in both columns.
  rows.Values = {0, 5, 2, 5, 4, 5, 6, 5, 10, 7};
  rows.Class = {0, 1, 0, 1, 1};
  // Rows and RowsRead are equal because no row was dropped.
  rows.Rows = rows.RowsRead = 5;
  return rows;
}

TEST(TableImport, ScalesComeFromTheTrainingRowsOnly) {
  const ImportRows rows = FiveRows();
  const std::vector<bool> training{true, true, true, true, false};
  // Column a on the training rows: 0, 2, 4, 6: min 0, range 6; mean 3, population sd sqrt(5).
  const auto minmax = ComputeScales(rows, training, InputScaling::MinMax, 0, 2);
  EXPECT_EQ(minmax[0].Offset, 0.0);
  // With the held-out 10 included, the range would be 10 instead of 6.
  EXPECT_EQ(minmax[0].Divisor, 6.0);
  EXPECT_FALSE(minmax[0].Constant);
  // A column without spread has a range and a deviation of 0, which cannot serve as a divisor, so
  // it is marked instead.
  EXPECT_TRUE(minmax[1].Constant);  // column b is 5 on every training row
  const auto z = ComputeScales(rows, training, InputScaling::ZScore, 0, 2);
  EXPECT_EQ(z[0].Offset, 3.0);
  // The squared distances from 3 are 9, 1, 1 and 9; their sum 20 is divided by all 4 rows, not by
  // 3, which gives 5 under the root.
  EXPECT_DOUBLE_EQ(z[0].Divisor, std::sqrt(5.0));
  EXPECT_TRUE(z[1].Constant);
}

TEST(TableImport, WrittenFilesApplyTheTrainingScalesToTheTestRowsAndReadBack) {
  TempFolder dir("table-import");
  // Rows of a table: the split holds out round(0.2 x 3) = 1 of class 1's three rows and
  // round(0.2 x 2) = 0 of class 0's, whichever the seed.
  const std::string table = "a,b,k\n0,5,0\n2,5,1\n4,5,0\n6,5,1\n10,7,1\n";
  ImportSettings s;
  s.Classes = "k";
  s.TestFraction = 0.2;
  s.Seed = 3;
  s.Hidden = 6;
  ImportRows rows;
  ASSERT_TRUE(TableRows(table, "t.csv", s, rows).Ok);
  // WriteImport does not say which row it held out. The same fraction and seed give the same
  // choice, so this call finds it; both numbers must stay equal to the settings above.
  const std::vector<bool> test = ChooseTestRows(rows, 0.2, 3);
  const std::string name = (dir.Path() / "t").string();
  const ImportOutcome out = WriteImport(rows, s, name, "t.csv");
  ASSERT_TRUE(out.Ok) << out.Message;
  EXPECT_EQ(out.TrainingRows, 4u);
  EXPECT_EQ(out.TestRows, 1u);
  ASSERT_EQ(out.Notes.size(), 1u);
  // Column b is constant in training only if the row "10,7,1" is the one held out, so this note
  // also depends on the choice made by seed 3. Another seed may hold out a different row of class
  // 1 and leave b varying.
  EXPECT_EQ(out.Notes[0], "input 2 (column 2, \"b\") is the same on every training row: it is written as 0");

  // The expected values, computed by hand from the training rows' own min and max of column a.
  std::vector<double> trainingA;
  double heldA = 0;
  for (std::size_t r = 0; r < 5; ++r) {
    // Each row has two inputs, so r * 2 is its value in column a. The training values are gathered
    // in table order, the order in which the file is expected to list them.
    if (test[r]) heldA = rows.Values[r * 2];
    else trainingA.push_back(rows.Values[r * 2]);
  }
  const double lo = *std::min_element(trainingA.begin(), trainingA.end());
  const double hi = *std::max_element(trainingA.begin(), trainingA.end());

  NetworkState state;
  ASSERT_TRUE(ReadPatternFile(state, out.TrainingFile));
  EXPECT_EQ(state.NumOutputs, 2);
  // The hidden count has no source in the table; it comes from the settings and is carried in the
  // file's header.
  EXPECT_EQ(state.NumHidden, 6);
  EXPECT_EQ(state.NumInputs, 2);
  EXPECT_EQ(state.NumPatterns, 4);
  for (int p = 1; p <= 4; ++p) {
    // The pattern arrays count from 1 and the vector from 0. With 0, 2, 4 and 6 for training, the
    // value 2 is written as (2 - 0) / 6.
    EXPECT_EQ(state.InputPatterns(p, 1), (trainingA[static_cast<std::size_t>(p - 1)] - lo) / (hi - lo));
    EXPECT_EQ(state.InputPatterns(p, 2), 0.0);
    // The two targets of a row are a 1 for its class and a 0 for the other.
    EXPECT_EQ(state.TargetPatterns(p, 1) + state.TargetPatterns(p, 2), 1.0);
  }
  // The same state is loaded again, so the four training patterns must give way to the single test
  // pattern.
  ASSERT_TRUE(ReadPatternFile(state, out.TestFile));
  EXPECT_EQ(state.NumPatterns, 1);
  // With 10 held out this is 10 / 6, about 1.67: the value is neither clipped to 1 nor scaled by
  // its own range.
  EXPECT_EQ(state.InputPatterns(1, 1), (heldA - lo) / (hi - lo));  // the held-out row may lie beyond 1
  EXPECT_EQ(state.TargetPatterns(1, 2), 1.0);                       // class 1's row was held out

  const std::string summary = ReadFile(out.SummaryFile);
  // The cast prints the minimum without decimals, as "0"; it works because column a holds whole
  // numbers only.
  EXPECT_NE(summary.find("input\t1\ta\t" + std::to_string(static_cast<int>(lo)) + "\t"), std::string::npos) << summary;
  // Outputs are numbered from 1 in the summary while the labels are "0" and "1", so output 1
  // stands for label 0.
  EXPECT_NE(summary.find("class\t1\t0\nclass\t2\t1\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("seed\t3\n"), std::string::npos);
  EXPECT_NE(summary.find("rows\t5 read\t0 dropped\t4 training\t1 test\n"), std::string::npos) << summary;

  // The same seed makes the same files, byte for byte; another name, another seed, others.
  const std::string again = (dir.Path() / "again").string();
  // The table is read again into fresh rows, so the comparison covers reading, splitting and
  // writing, not just a second write of the same rows.
  ImportRows rows2;
  ASSERT_TRUE(TableRows(table, "t.csv", s, rows2).Ok);
  ASSERT_TRUE(WriteImport(rows2, s, again, "t.csv").Ok);
  EXPECT_EQ(ReadFile(again + ".net"), ReadFile(out.TrainingFile));
  EXPECT_EQ(ReadFile(again + "-test.net"), ReadFile(out.TestFile));
}

TEST(TableImport, ZScoreOnTrainingRowsAndAnotherTableWithTheRecordedScaling) {
  TempFolder dir("table-import");
  ImportSettings s;
  s.Classes = "k";
  s.Scaling = InputScaling::ZScore;
  ImportRows rows;
  // Column x: 1, 3 on the training rows: mean 2, population standard deviation 1.
  ASSERT_TRUE(TableRows("x,k\n1,a\n3,b\n", "train.csv", s, rows).Ok);
  const std::string name = (dir.Path() / "train").string();
  ASSERT_TRUE(WriteImport(rows, s, name, "train.csv").Ok);
  NetworkState state;
  ASSERT_TRUE(ReadPatternFile(state, name + ".net"));
  // (1 - 2) / 1 is -1 and (3 - 2) / 1 is 1.
  EXPECT_EQ(state.InputPatterns(1, 1), -1.0);
  EXPECT_EQ(state.InputPatterns(2, 1), 1.0);

  // A second table with its columns in another order and only class b: scaled as the first.
  ImportSettings follow;
  follow.ScalingFrom = name + ".import.txt";
  ImportRows other;
  const ImportOutcome read = TableRows("k,x\nb,5\nb,2\n", "test.csv", follow, other);
  ASSERT_TRUE(read.Ok) << read.Message;
  const std::string otherName = (dir.Path() / "test").string();
  const ImportOutcome written = WriteImport(other, follow, otherName, "test.csv");
  ASSERT_TRUE(written.Ok) << written.Message;
  ASSERT_TRUE(ReadPatternFile(state, otherName + ".net"));
  EXPECT_EQ(state.NumOutputs, 2);  // both classes, as recorded
  // (5 - 2) / 1 with the recorded mean and deviation, and 2 becomes 0. Scaled by its own rows,
  // with mean 3.5 and deviation 1.5, the table would give 1 and -1.
  EXPECT_EQ(state.InputPatterns(1, 1), 3.0);
  EXPECT_EQ(state.InputPatterns(2, 1), 0.0);
  // Class "b" keeps output 2 although "a" has no row in this table; a network trained on the first
  // set would otherwise meet its outputs swapped.
  EXPECT_EQ(state.TargetPatterns(1, 1), 0.0);
  EXPECT_EQ(state.TargetPatterns(1, 2), 1.0);

  // A class the first import never saw is refused.
  ImportRows unknown;
  // The recorded classes act like a given order, because a new class would need an output that the
  // first import did not make.
  const ImportOutcome refused = TableRows("k,x\nc,5\n", "test.csv", follow, unknown);
  EXPECT_EQ(refused.Message, "test.csv: row 2, column 1 (\"k\"): the class \"c\" is not in the class order");
}

// Quoted header cells and class labels may hold line breaks, tabs and backslashes (a
// spreadsheet's "Gewicht<Alt+Enter>(kg)"): the summary keeps them, and a second table is
// imported with it, matching its columns by those names.
TEST(TableImport, NamesWithLineBreaksAndTabsSurviveTheSummary) {
  TempFolder dir("table-import");
  ImportSettings s;
  // The tab inside the name is also the summary's own separator, so the name has to be written in
  // an escaped form to be found again.
  s.Classes = "Art\tder Probe";
  ImportRows rows;
  const ImportOutcome read =
      TableRows("\"Gewicht\n(kg)\",\"a\\b\",\"Art\tder Probe\"\n1,0,\"rot\r\nwein\"\n3,2,weiss\n", "train.csv", s, rows);
  ASSERT_TRUE(read.Ok) << read.Message;
  const std::string name = (dir.Path() / "train").string();
  ASSERT_TRUE(WriteImport(rows, s, name, "train.csv").Ok);
  // Every line of the summary is one of its own: no name spills onto a line of its own.
  std::istringstream summary(ReadFile(name + ".import.txt"));
  // The label "rot\r\nwein" is the sharpest case: a class line ends with its label, so a raw line
  // break would leave "wein" on a line with neither a tab nor a leading "#".
  for (std::string line; std::getline(summary, line);)
    EXPECT_TRUE(line.starts_with("#") || line.find('\t') != std::string::npos) << line;

  ImportSettings follow;
  follow.ScalingFrom = name + ".import.txt";
  ImportRows other;
  const ImportOutcome again =
      TableRows("\"Art\tder Probe\",\"a\\b\",\"Gewicht\n(kg)\"\nweiss,1,2\n\"rot\r\nwein\",2,5\n", "test.csv", follow, other);
  ASSERT_TRUE(again.Ok) << again.Message;
  EXPECT_EQ(other.ClassNames, (std::vector<std::string>{"rot\r\nwein", "weiss"}));
  // The inputs come in the order of the first table, although this one has its columns reversed;
  // they are matched by name, not by position.
  EXPECT_EQ(other.InputNames, (std::vector<std::string>{"Gewicht\n(kg)", "a\\b"}));
  // "weiss" stands in the first row here but keeps number 1 from the recorded order.
  EXPECT_EQ(other.Class, (std::vector<std::int32_t>{1, 0}));
}

TEST(TableImport, ScaledTargetsMapTheTrainingRangeToZeroToOne) {
  TempFolder dir("table-import");
  ImportSettings s;
  s.Targets = {"y"};
  s.ScaleTargets = true;
  s.Scaling = InputScaling::None;
  ImportRows rows;
  ASSERT_TRUE(TableRows("x,y\n1,10\n2,30\n3,20\n", "t.csv", s, rows).Ok);
  const std::string name = (dir.Path() / "t").string();
  ASSERT_TRUE(WriteImport(rows, s, name, "t.csv").Ok);
  // The header gives outputs, hidden units, inputs and patterns; then come all inputs, unscaled,
  // and after them all targets. The targets run from 10 to 30, so 20 becomes (20 - 10) / 20 = 0.5.
  EXPECT_EQ(ReadFile(name + ".net"), "1 4 1 3\n1\n2\n3\n0\n1\n0.5\n");
}

TEST(TableImport, NothingIsWrittenWhenAFileCannotBeMadeAndOldFilesStay) {
  TempFolder dir("table-import");
  const std::string name = (dir.Path() / "t").string();
  // The unnamed stream is closed at the end of the statement, so the old text is on disk before
  // the import starts.
  std::ofstream(name + ".net") << "old";
  // The test file's name is taken by a folder: the training file must not be replaced either.
  std::filesystem::create_directory(name + "-test.net");
  ImportRows rows = FiveRows();
  ImportSettings s;
  // A test file is written only for held-out rows; 0.4 of two and of three rows holds out one of
  // each class, so the import does reach the name that is taken.
  s.TestFraction = 0.4;
  const ImportOutcome out = WriteImport(rows, s, name, "t.csv");
  EXPECT_FALSE(out.Ok);
  EXPECT_NE(out.Message.find(name + "-test.net: cannot replace the file"), std::string::npos) << out.Message;
  // The training file could have been written without trouble. Keeping the old one means that all
  // files are prepared before any is replaced, so a failure does not leave a new training file
  // beside old companions.
  EXPECT_EQ(ReadFile(name + ".net"), "old");
  EXPECT_FALSE(std::filesystem::exists(name + ".import.txt"));
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  // The two are the old training file and the folder.
  EXPECT_EQ(entries, 2);
}

TEST(TableImport, TooManyRowsForAPatternFileAreRefused) {
  ImportRows rows;
  rows.NumInputs = 1;
  rows.NumTargets = 1;
  rows.Rows = 40000;
  // One input and one target for each row.
  rows.Values.assign(rows.Rows * 2, 0.5);
  ImportSettings s;
  // The folder does not exist, so a message about the row count, not about the path, shows that
  // the count is checked before any file is opened. No test fraction is set, so all 40000 rows are
  // for training.
  const ImportOutcome out = WriteImport(rows, s, "/nonexistent/never", "big.csv");
  EXPECT_EQ(out.Message, "big.csv: 40000 training rows, but a pattern file holds at most 32767 patterns");
}

TEST(TableImport, TablesFromFiles) {
  TempFolder dir("table-import");
  const std::string text = "x,k\n0.5,a\n0.25,b\n";
  std::ofstream(dir.Path() / "t.csv", std::ios::binary) << text;
  TableBytes read;
  // An empty string means success; otherwise the returned text is the message itself.
  EXPECT_EQ(ReadTableText((dir.Path() / "t.csv").string(), read, 1 << 20), "");
  EXPECT_EQ(read.View(), text);
  EXPECT_EQ(ReadTableText((dir.Path() / "t.csv").string(), read, 4),
            (dir.Path() / "t.csv").string() + ": the table is larger than memory allows (at most 4 bytes can be given to this program)");
  EXPECT_NE(ReadTableText((dir.Path() / "none.csv").string(), read, 1 << 20).find("cannot be read: No such file"),
            std::string::npos);
  // Linux lets a folder be opened for reading and fails only at the read, so the reader has to
  // tell it apart to give a clear message.
  EXPECT_NE(ReadTableText(dir.Path().string(), read, 1 << 20).find("it is a folder"), std::string::npos);
}

// A table of several megabytes, read in pieces on several threads: the rows keep their order,
// classes are numbered as they first appear whichever piece holds them, and a refusal names
// the first bad row of the table, not of the piece that met it first.
TEST(TableImport, LargeTablesReadInPiecesAsRowByRow) {
  TempFolder dir("table-import");
  constexpr int kRows = 250000;
  std::string text = "a,b,label\n";
  for (int r = 0; r < kRows; ++r) {
    // Class "zz" appears only in the last rows; "b" from row 3 on.
    const char* label = r >= kRows - 5 ? "zz" : (r % 3 == 1 ? "b" : "a");
    // The first column holds the row's own index, so a piece put in the wrong place shows at once
    // as a wrong value.
    text += std::to_string(r) + "," + std::to_string(r % 7) + "," + label + "\n";
  }
  ASSERT_GT(text.size(), std::size_t{2} << 20);  // three pieces of at least 1 MiB
  ImportSettings s;
  s.Classes = "label";
  ImportRows rows;
  const ImportOutcome out = TableRows(text, "big.csv", s, rows);
  ASSERT_TRUE(out.Ok) << out.Message;
  ASSERT_EQ(rows.Rows, static_cast<std::size_t>(kRows));
  EXPECT_EQ(rows.ClassNames, (std::vector<std::string>{"a", "b", "zz"}));
  // The step 997 is a multiple of neither 3 nor 7, so the samples meet each pattern of labels and
  // of the second column without checking every row.
  for (int r = 0; r < kRows; r += 997) {
    EXPECT_EQ(rows.Values[2 * r], r);
    EXPECT_EQ(rows.Values[2 * r + 1], r % 7);
    EXPECT_EQ(rows.Class[r], r >= kRows - 5 ? 2 : (r % 3 == 1 ? 1 : 0));
  }
  // The sampling ends at row 249250, short of the five "zz" rows, so the last row is checked by
  // itself.
  EXPECT_EQ(rows.Class[kRows - 1], 2);

  // Two bad rows far apart: the first is named.
  std::string bad = text;
  // The leading line break ties the match to the start of a row, and late + 1 steps over it. The
  // replacement is as long as the number it covers, so the length of the text and the ends of its
  // lines stay put.
  const std::size_t late = bad.find("\n100000,");
  bad.replace(late + 1, 6, "oops00");
  const std::size_t early = bad.find("\n50000,");
  bad.replace(early + 1, 5, "bad00");
  ImportRows refused;
  // Index 50000 is row 50002: one more for counting from 1 and one more for the header. The other
  // bad row, 100002, must not win even if its piece is finished first.
  EXPECT_EQ(TableRows(bad, "big.csv", s, refused).Message,
            "big.csv: row 50002, column 1 (\"a\"): \"bad00\" is not a number");

  // A file of several read pieces comes back whole.
  const std::string path = (dir.Path() / "big.csv").string();
  // The header repeats in the middle of this text, which does no harm since it is only read as
  // bytes and not parsed as a table.
  std::string larger;
  while (larger.size() < (std::size_t{20} << 20)) larger += text;
  std::ofstream(path, std::ios::binary) << larger;
  TableBytes read;
  ASSERT_EQ(ReadTableText(path, read, std::uint64_t{1} << 30), "");
  // A plain comparison, because EXPECT_EQ would print both texts of more than 20 MB on a mismatch.
  EXPECT_TRUE(read.View() == larger);
}

// ---- Generated sets -------------------------------------------------------------------------

class Generated : public ::testing::TestWithParam<GeneratedSet> {};

TEST_P(Generated, HasTheAskedSizeHalfOfEachClassInsideTheSquareAndRepeatsFromItsSeed) {
  const GeneratedSet set = GetParam();
  const ImportRows a = GenerateSet(set, 101, 0.05, 7);
  ASSERT_EQ(a.Rows, 101u);
  ASSERT_EQ(a.Values.size(), 303u);  // x, y and the target of each point
  EXPECT_EQ(a.NumOutputs(), 1);
  // 101 is odd, so the classes cannot be equal: class 0 takes the extra point, 51 to 50.
  EXPECT_EQ(std::count(a.Class.begin(), a.Class.end(), 0), 51);
  for (std::size_t r = 0; r < a.Rows; ++r) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(a.Values[3 * r + k], 0.0);
      // The noise could carry a point over the edge; the bounds must hold for it as well.
      EXPECT_LE(a.Values[3 * r + k], 1.0);
    }
    // There is a single output, so the class number itself, 0 or 1, is the target and comes third
    // after x and y.
    EXPECT_EQ(a.Values[3 * r + 2], a.Class[r]);
  }
  const ImportRows b = GenerateSet(set, 101, 0.05, 7);
  EXPECT_EQ(a.Values, b.Values);
  EXPECT_NE(a.Values, GenerateSet(set, 101, 0.05, 8).Values);
  // Name and set must convert both ways, so a new set needs its entry in both functions.
  EXPECT_EQ(GeneratedSetFromName(GeneratedSetName(set)), set);
}

INSTANTIATE_TEST_SUITE_P(Sets, Generated,
                         ::testing::Values(GeneratedSet::Circles, GeneratedSet::Moons, GeneratedSet::XorQuadrants,
                                           GeneratedSet::Gaussians, GeneratedSet::Spirals),
                         [](const auto& param) {
                           std::string n(GeneratedSetName(param.param));
                           // The names of the sets may hold hyphens, which GoogleTest does not
                           // allow in a test's name.
                           std::erase(n, '-');
                           return n;
                         });

TEST(Generated, ClassesLieWhereTheSetPutsThem) {
  // Without noise: circles by radius, quadrants by sign, gaussians by side of the diagonal.
  const ImportRows circles = GenerateSet(GeneratedSet::Circles, 40, 0.0, 1);
  const ImportRows quadrants = GenerateSet(GeneratedSet::XorQuadrants, 40, 0.0, 1);
  for (std::size_t r = 0; r < 40; ++r) {
    const double cx = circles.Values[3 * r] - 0.5, cy = circles.Values[3 * r + 1] - 0.5;
    // The centre of the square is taken off first. What is left is a radius of 1/3 for class 0 and
    // 1/6 for class 1, or 1 and 0.5 after the factor 3.
    EXPECT_NEAR(std::hypot(cx, cy) * 3.0, circles.Class[r] == 0 ? 1.0 : 0.5, 1e-5);
    const double qx = quadrants.Values[3 * r] - 0.5, qy = quadrants.Values[3 * r + 1] - 0.5;
    // Class 1 has exactly one coordinate above the centre: (0.8, 0.3) is class 1, (0.8, 0.7) is
    // class 0.
    EXPECT_EQ((qx > 0) != (qy > 0), quadrants.Class[r] == 1);
  }
  const ImportRows g = GenerateSet(GeneratedSet::Gaussians, 400, 0.0, 1);
  int wrongSide = 0;
  // Class 1 belongs above the line x + y = 1. The gaussians spread even without added noise, so
  // some points cross it; fewer than 20 of 400 keeps that under 5 percent.
  for (std::size_t r = 0; r < 400; ++r) wrongSide += (g.Values[3 * r] + g.Values[3 * r + 1] > 1.0) != (g.Class[r] == 1);
  EXPECT_LT(wrongSide, 20);
}

// ---- Values after the last target ------------------------------------------------------------

TEST(LeftoverValues, AreCountedAndTheFileStillLoads) {
  // A table saved one pattern per row: two inputs and a target on each line, read as counts
  // 1 2 2 4 and then eight inputs and four targets, leaving four values.
  NetworkState state;
  const PatternFileResult read = ReadPatternText(state, "1 2 2 4\n0 0 0\n0 1 1\n1 0 1\n1 1 0\n", "rows.net");
  ASSERT_TRUE(read) << read.Message;
  EXPECT_EQ(read.LeftoverValues, 0u);  // 12 values exactly: nothing left
  // The same twelve values with a pattern count of 2: the reader takes four inputs and two targets
  // and leaves six. The load still succeeds, so the count is the only sign of a wrong layout.
  const PatternFileResult more = ReadPatternText(state, "1 2 2 2\n0 0 0\n0 1 1\n1 0 1\n1 1 0\n", "rows.net");
  ASSERT_TRUE(more) << more.Message;
  EXPECT_EQ(more.LeftoverValues, 6u);
  EXPECT_EQ(state.NumPatterns, 2);
  EXPECT_EQ(LeftoverValuesNotice(6),
            "6 values after the last target were not read: is this file laid out one pattern per row? See Import Table...");
  // With nothing left over the notice is empty, so a caller can test the text itself.
  EXPECT_EQ(LeftoverValuesNotice(0), "");
}

TEST(LeftoverValues, CountedAcrossThePiecesAFileIsReadIn) {
  TempFolder dir("leftover");
  const std::string path = (dir.Path() / "long.net").string();
  std::string text = "1 1 1 1\n0.5\n1\n";
  std::string longToken(5000, '7');
  // The words are no numbers, yet they count: whatever follows the last target is counted by
  // token. Every seventh word ends in CRLF, which must count as one gap even where a piece ends
  // between its two bytes.
  for (int k = 0; k < 3000; ++k) text += "word" + std::to_string(k) + (k % 7 ? " " : "\r\n");
  text += longToken + "\n" + longToken;  // two tokens longer than a piece, the last without an end
  std::ofstream(path, std::ios::binary) << text;
  // The text is about 36 KB: with 4096 bytes it takes several pieces and the 5000-byte tokens run
  // across them, while with 256 KB it fits in one. Both must give the same count.
  for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1} << 18}) {
    NetworkState state;
    PatternFileLimits limits;
    limits.ChunkBytes = chunk;
    const PatternFileResult read = ReadPatternFile(state, path, "long.net", limits);
    ASSERT_TRUE(read) << read.Message;
    // 3000 words and the two long tokens, each counted once however many pieces it spans. The last
    // has no separator after it and is counted at the end of the file.
    EXPECT_EQ(read.LeftoverValues, 3002u) << chunk;
  }
}

// ---- Class accuracy --------------------------------------------------------------------------

TEST(ClassAccuracyTest, LargestOutputOrSideOfOneHalf) {
  NetworkState s;
  s.NumOutputs = 3;
  s.NumPatterns = 3;
  s.TargetPatterns.Allocate(3, 3);
  s.OutputResponses.Allocate(3, 3);
  const double targets[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // In the second pattern output 1 is largest with 0.6 while the target is class 2, so this is the
  // one miss.
  const double outputs[3][3] = {{0.9, 0.2, 0.1}, {0.6, 0.5, 0.1}, {0.1, 0.2, 0.3}};
  for (int p = 1; p <= 3; ++p)
    for (int o = 1; o <= 3; ++o) {
      s.TargetPatterns(p, o) = targets[p - 1][o - 1];
      s.OutputResponses(p, o) = outputs[p - 1][o - 1];
    }
  ClassAccuracy a = MeasureClassAccuracy(s);
  ASSERT_TRUE(a.Applies);
  EXPECT_EQ(a.Right, 2);
  // Row by row, with the target class as the row and the class the network gave as the column: the
  // 1 at index 3 is row 2, column 1, the miss of the second pattern.
  EXPECT_EQ(a.Confusion, (std::vector<std::int32_t>{1, 0, 0, 1, 0, 0, 0, 0, 1}));

  s.TargetPatterns(2, 3) = 1;  // two 1s in a row: not classes
  // One row that is not a single 1 among zeros rules out the whole set, so no accuracy is given
  // for such targets.
  EXPECT_FALSE(MeasureClassAccuracy(s).Applies);

  NetworkState one;
  one.NumOutputs = 1;
  one.NumPatterns = 3;
  one.TargetPatterns.Allocate(3, 1);
  one.OutputResponses.Allocate(3, 1);
  // A single output stands for two classes split at one half, and 0.5 itself counts as class 1:
  // 0.49 and 0.5 are right, while 0.2 misses its target of 1.
  const double t1[3] = {0, 1, 1}, o1[3] = {0.49, 0.5, 0.2};
  for (int p = 1; p <= 3; ++p) one.TargetPatterns(p, 1) = t1[p - 1], one.OutputResponses(p, 1) = o1[p - 1];
  a = MeasureClassAccuracy(one);
  ASSERT_TRUE(a.Applies);
  EXPECT_EQ(a.NumClasses, 2);
  EXPECT_EQ(a.Right, 2);
  // Two classes come from one output, so the table is 2 by 2: the miss lies in row 1, column 0.
  EXPECT_EQ(a.Confusion, (std::vector<std::int32_t>{1, 0, 1, 1}));
  // A target between 0 and 1 names neither class, so the measure no longer applies.
  one.TargetPatterns(1, 1) = 0.5;
  EXPECT_FALSE(MeasureClassAccuracy(one).Applies);
}

}  // namespace
}  // namespace quorvel
