// Number texts (general, "Standard", "Scientific", signed value, plain integer) and the
// text-to-number conversions, with point/comma and other locale separators.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/number_text.h"

namespace quorvel {
namespace {

// Runs tables of cases through the number writers and readers and compares each result exactly. A
// TextCase goes through Render, which picks one of four writers by its Format; a ParseCase goes to
// TextToNumber, and a WholeCase to TextToWholeNumber with the point and comma pair. A round trip
// joins the two directions. NumberSeparators takes the decimal separator first and the thousands
// separator second, and the cases refer to these constants by address, so they must outlive the
// tests.
const NumberSeparators kPointComma{".", ","};
const NumberSeparators kCommaPoint{",", "."};
const NumberSeparators kCommaNarrowSpace{",", "\u202F"};  // narrow no-break space, three bytes
const NumberSeparators kArabic{"\u066B", "\u066C"};       // Arabic decimal and thousands separators

// PrintTo uses these values as indexes into its table of names, so both lists must keep the same
// order.
enum class Format { General, Standard, Scientific, Signed };

struct TextCase {
  Format Kind;
  // Whole constants such as 12 convert inside braces only when a double holds them exactly, so a
  // value like 123456789012345678.0 has to be written with its point.
  double Value;
  const NumberSeparators* Separators;
  std::string Expected;
};

std::string Render(const TextCase& c) {
  switch (c.Kind) {
    case Format::General: return GeneralNumberText(c.Value, *c.Separators);
    case Format::Standard: return StandardText(c.Value, *c.Separators);
    case Format::Scientific: return ScientificText(c.Value, *c.Separators);
    case Format::Signed: return SignedValueText(c.Value, *c.Separators);
  }
  return {};
}

void PrintTo(const TextCase& c, std::ostream* os) {
  static const char* const kNames[] = {"General", "Standard", "Scientific", "Signed"};
  *os << kNames[static_cast<int>(c.Kind)] << '(' << c.Value << ") -> \"" << c.Expected << '"';
}

class NumberTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTest, GivesTheExpectedText) { EXPECT_EQ(Render(GetParam()), GetParam().Expected); }

constexpr Format G = Format::General, St = Format::Standard, Sc = Format::Scientific, Si = Format::Signed;
const NumberSeparators* const P = &kPointComma;

// The examples given for each format, with a point and a comma.
INSTANTIATE_TEST_SUITE_P(
    StatedExamples, NumberTextTest,
    ::testing::Values(TextCase{G, 0.5, P, "0.5"}, TextCase{G, 12, P, "12"}, TextCase{G, 0, P, "0"},
                      TextCase{G, 1e-5, P, "1E-05"}, TextCase{G, 0.01, P, "0.01"},
                      TextCase{St, 1234.5, P, "1,234.50"}, TextCase{St, 12, P, "12.00"},
                      TextCase{St, 0.05, P, "0.05"}, TextCase{St, 8, P, "8.00"}, TextCase{St, 0, P, "0.00"},
                      TextCase{St, 1500, P, "1,500.00"}, TextCase{Sc, 0.001234, P, "1.23E-03"},
                      TextCase{Sc, -12.5, P, "-1.25E+01"}, TextCase{Sc, 0, P, "0.00E+00"},
                      TextCase{Sc, 0.2451, P, "2.45E-01"}, TextCase{Sc, 12.5, P, "1.25E+01"},
                      TextCase{Si, 0.95, P, "+.95"}, TextCase{Si, 0, P, "+.00"}, TextCase{Si, -0.5, P, "-.50"},
                      TextCase{Si, 1.5, P, "+1.50"}, TextCase{Si, -0.001, P, "-.00"},
                      TextCase{Si, 1234.5, P, "+1234.50"}, TextCase{Si, -0.031, P, "-.03"}));

// General text keeps at most 15 significant digits and drops trailing zeros: 0.1 + 0.2 is stored
// as 0.30000000000000004 and gives 0.3. Rounding comes before the choice between plain and
// exponent form, so 999999999999999.9, with 15 integer digits, becomes 1E+15. The exponent has a
// sign and at least two digits. The digits are those of the stored value, not of the literal:
// 5e-324 is the smallest positive double and prints as 4.94065645841247E-324.
INSTANTIATE_TEST_SUITE_P(
    GeneralForms, NumberTextTest,
    ::testing::Values(
        TextCase{G, -0.0, P, "0"}, TextCase{G, -1.5, P, "-1.5"}, TextCase{G, 0.1 + 0.2, P, "0.3"},
        TextCase{G, 2.0 / 3.0, P, "0.666666666666667"}, TextCase{G, 1.0 / 3.0, P, "0.333333333333333"},
        TextCase{G, 1234.5, P, "1234.5"}, TextCase{G, 100, P, "100"}, TextCase{G, 0.9999999999999999, P, "1"},
        // The switch points: plain from 1E-04 up to 15 integer digits.
        TextCase{G, 0.0001, P, "0.0001"}, TextCase{G, 0.00012345, P, "0.00012345"},
        TextCase{G, 0.000099999, P, "9.9999E-05"}, TextCase{G, -0.00001, P, "-1E-05"},
        TextCase{G, 0.0000999999999999999999, P, "0.0001"},  // rounds up across the switch point
        TextCase{G, 999999999999999, P, "999999999999999"}, TextCase{G, 1e15, P, "1E+15"},
        TextCase{G, 999999999999999.9, P, "1E+15"}, TextCase{G, 123456789012345678.0, P, "1.23456789012346E+17"},
        TextCase{G, 1e100, P, "1E+100"}, TextCase{G, 1.5e-300, P, "1.5E-300"},
        TextCase{G, 5e-324, P, "4.94065645841247E-324"},
        TextCase{G, 1.7976931348623157e308, P, "1.79769313486232E+308"}));

// The stored double decides. 0.125 is an exact half and gives 0.13, where rounding to even would
// give 0.12; 2.675 is stored slightly below its half and gives 2.67, 0.005 slightly above and
// gives 0.01. A carry can change the form: 999.995 becomes 1,000.00 and gains a separator, and
// 999.5, exactly 9.995E+02, becomes 1.00E+03, while 9.995 itself is stored just below the half and
// gives 9.99E+00. 35184372088832.125 is 2^45 plus an eighth, so it is still an exact half.
INSTANTIATE_TEST_SUITE_P(
    Rounding, NumberTextTest,
    ::testing::Values(
        // Exact halves round away from zero; values just below a half (as stored) round down.
        TextCase{St, 0.125, P, "0.13"}, TextCase{St, -0.125, P, "-0.13"}, TextCase{St, 0.375, P, "0.38"},
        TextCase{St, 2.675, P, "2.67"}, TextCase{St, 0.005, P, "0.01"}, TextCase{St, 999.995, P, "1,000.00"},
        TextCase{St, 999999.999, P, "1,000,000.00"}, TextCase{St, 1234567.891, P, "1,234,567.89"},
        TextCase{St, 100, P, "100.00"}, TextCase{St, -0.0, P, "0.00"}, TextCase{St, -1234.5, P, "-1,234.50"},
        TextCase{Sc, 1.125, P, "1.13E+00"}, TextCase{Sc, 999.5, P, "1.00E+03"}, TextCase{Sc, 9.995, P, "9.99E+00"},
        TextCase{Sc, 1e100, P, "1.00E+100"}, TextCase{Sc, 1.5e-300, P, "1.50E-300"}, TextCase{Sc, -0.0, P, "0.00E+00"},
        TextCase{Sc, 7, P, "7.00E+00"}, TextCase{Si, 0.125, P, "+.13"}, TextCase{Si, 0.995, P, "+.99"},
        TextCase{Si, 0.9951, P, "+1.00"}, TextCase{Si, -0.0, P, "+.00"}, TextCase{Si, -0.005, P, "-.01"},
        TextCase{Si, 12345678.125, P, "+12345678.13"},
        // Neighbours of exact halves (one unit in the last place away) round by the side they lie on,
        // however many digits it takes to tell; so do halves of numbers too large for fast digits.
        TextCase{Si, 0.12499999999999999, P, "+.12"}, TextCase{Si, 0.12500000000000003, P, "+.13"},
        TextCase{Sc, 1.1249999999999998, P, "1.12E+00"}, TextCase{Sc, 1.1250000000000002, P, "1.13E+00"},
        TextCase{Si, 35184372088832.125, P, "+35184372088832.13"},
        TextCase{St, 1e22 + 0.0, P, "10,000,000,000,000,000,000,000.00"},
        TextCase{G, 0.1234567890123450000001, P, "0.123456789012345"}));

// Of the formats here only the standard one groups digits, so 1234.5 stays 1234,5 in general form.
// Grouping starts at four integer digits, as 999 and 1000 show, and each separator is inserted
// whole even when it is several bytes long.
INSTANTIATE_TEST_SUITE_P(
    LocaleSeparators, NumberTextTest,
    ::testing::Values(TextCase{G, 0.5, &kCommaPoint, "0,5"}, TextCase{G, 1.5e-7, &kCommaPoint, "1,5E-07"},
                      TextCase{G, 1234.5, &kCommaPoint, "1234,5"},
                      TextCase{St, 1234567.891, &kCommaPoint, "1.234.567,89"},
                      TextCase{St, 0.05, &kCommaPoint, "0,05"}, TextCase{Sc, 0.001234, &kCommaPoint, "1,23E-03"},
                      TextCase{Si, 0.95, &kCommaPoint, "+,95"},
                      TextCase{St, 1234567.5, &kCommaNarrowSpace, "1\u202F234\u202F567,50"},
                      TextCase{St, 999, &kCommaNarrowSpace, "999,00"},
                      TextCase{St, 1000, &kCommaNarrowSpace, "1\u202F000,00"},
                      TextCase{St, 1234.5, &kArabic, "1\u066C234\u066B50"},
                      TextCase{G, 2.25, &kArabic, "2\u066B25"}));

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// NaN and the infinities come out as words, with no decimals or exponent. Negative infinity keeps
// its sign, but NaN gets no plus even in the signed format.
INSTANTIATE_TEST_SUITE_P(NotFinite, NumberTextTest,
                         ::testing::Values(TextCase{G, kNaN, P, "NaN"}, TextCase{G, kInf, P, "Inf"},
                                           TextCase{G, -kInf, P, "-Inf"}, TextCase{St, kNaN, P, "NaN"},
                                           TextCase{St, -kInf, P, "-Inf"}, TextCase{Sc, kInf, P, "Inf"},
                                           TextCase{Sc, kNaN, P, "NaN"}, TextCase{Si, kNaN, P, "NaN"},
                                           TextCase{Si, -kInf, P, "-Inf"}));

TEST(IntegerText, DigitsWithoutSeparators) {
  EXPECT_EQ(IntegerText(1000), "1000");
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(-32768), "-32768");
  EXPECT_EQ(IntegerText(1234567), "1234567");
}

// The values have at most 15 significant digits, so the text identifies the double and the
// comparison can be exact; 0.1 + 0.2 would come back as 0.3. 1e-5 and 1e20 are written with an
// exponent, so that notation is read back too.
TEST(NumberText, GeneralTextReadsBackToTheSameValueWhenFifteenDigitsSuffice) {
  for (double v : {0.5, 0.1, 123.456, 1e-5, 3.14159265358979, 1e20, 0.0001, 98765.4321}) {
    const NumberResult back = TextToNumber(GeneralNumberText(v, kCommaPoint), kCommaPoint);
    ASSERT_TRUE(back.Ok()) << v;
    EXPECT_EQ(back.Value, v);
  }
}

// Value is compared only when Error is None; in the failing cases its 0 is a filler.
struct ParseCase {
  const char* Text;
  const NumberSeparators* Separators;
  NumberError Error;
  double Value;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class TextToNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TextToNumberTest, ReadsTheLocaleNumberSyntax) {
  const ParseCase& c = GetParam();
  const NumberResult r = TextToNumber(c.Text, *c.Separators);
  EXPECT_EQ(r.Error, c.Error);
  EXPECT_EQ(r.Ok(), c.Error == NumberError::None);
  if (c.Error == NumberError::None) {
    EXPECT_EQ(r.Value, c.Value);
    // -0.0 == 0.0 is true, so the comparison above would let "-0" pass as plain zero; the sign bit
    // tells them apart.
    EXPECT_EQ(std::signbit(r.Value), std::signbit(c.Value));
  }
}

constexpr NumberError Ok = NumberError::None, Nan = NumberError::NotANumber, Over = NumberError::Overflow;

// The whole text must be one number, with spaces or tabs allowed around it. Digits may be missing
// on one side of the decimal separator but not on both, and an exponent letter needs digits after
// it. Thousands separators are refused, so 1,000 is read neither as 1000 nor as 1. Hexadecimal,
// inf and nan, which strtod would take, are not numbers here, nor is U+0661, a digit outside
// ASCII. Too small a value becomes 0 without an error, while too large a one is Overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToNumberTest,
    ::testing::Values(
        ParseCase{"0.5", P, Ok, 0.5}, ParseCase{" 5 ", P, Ok, 5}, ParseCase{"\t-2.5\t", P, Ok, -2.5},
        ParseCase{"+3", P, Ok, 3}, ParseCase{"1e3", P, Ok, 1000}, ParseCase{"1E+3", P, Ok, 1000},
        ParseCase{"2.5e-3", P, Ok, 0.0025}, ParseCase{"-1.5E2", P, Ok, -150}, ParseCase{".5", P, Ok, 0.5},
        ParseCase{"5.", P, Ok, 5}, ParseCase{"-0", P, Ok, -0.0}, ParseCase{"007", P, Ok, 7},
        ParseCase{"1e-400", P, Ok, 0}, ParseCase{"0.1", P, Ok, 0.1},
        ParseCase{"1e400", P, Over, 0}, ParseCase{"-1e400", P, Over, 0}, ParseCase{"1e99999999999", P, Over, 0},
        ParseCase{"", P, Nan, 0}, ParseCase{"   ", P, Nan, 0}, ParseCase{"abc", P, Nan, 0},
        ParseCase{"1.2.3", P, Nan, 0}, ParseCase{"1e", P, Nan, 0}, ParseCase{"1e+", P, Nan, 0},
        ParseCase{"e5", P, Nan, 0}, ParseCase{".", P, Nan, 0}, ParseCase{"-", P, Nan, 0},
        ParseCase{"+-1", P, Nan, 0}, ParseCase{"--1", P, Nan, 0}, ParseCase{"1,5", P, Nan, 0},
        ParseCase{"1,000", P, Nan, 0}, ParseCase{"1 000", P, Nan, 0}, ParseCase{"0x10", P, Nan, 0},
        ParseCase{"inf", P, Nan, 0}, ParseCase{"nan", P, Nan, 0}, ParseCase{"1.5 2", P, Nan, 0},
        ParseCase{"12abc", P, Nan, 0}, ParseCase{"1e5.5", P, Nan, 0}, ParseCase{"\u0661", P, Nan, 0},
        // The locale decimal separator replaces the point.
        ParseCase{"0,5", &kCommaPoint, Ok, 0.5}, ParseCase{"-1,25e2", &kCommaPoint, Ok, -125},
        ParseCase{" 3,75 ", &kCommaNarrowSpace, Ok, 3.75}, ParseCase{"0.5", &kCommaPoint, Nan, 0},
        ParseCase{"1.000", &kCommaPoint, Nan, 0}, ParseCase{"3\u066B25", &kArabic, Ok, 3.25},
        ParseCase{"3\u066C250", &kArabic, Nan, 0}));

TEST(TextToNumber, ErrorsAreDescribed) {
  EXPECT_EQ(NumberErrorDescription(NumberError::NotANumber), "Type mismatch");
  EXPECT_EQ(NumberErrorDescription(NumberError::Overflow), "Overflow");
  EXPECT_EQ(NumberErrorDescription(NumberError::None), "");
}

struct WholeCase {
  const char* Text;
  NumberError Error;
  std::int32_t Value;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class TextToWholeNumberTest : public ::testing::TestWithParam<WholeCase> {};

// Text that cannot be read gives the same errors as in TextToNumber; Overflow also covers a number
// that fits a double but not 32 bits, such as 1e10.
TEST_P(TextToWholeNumberTest, RoundsHalvesToEvenWithinThirtyTwoBits) {
  const WholeCase& c = GetParam();
  const WholeNumberResult r = TextToWholeNumber(c.Text, kPointComma);
  EXPECT_EQ(r.Error, c.Error);
  if (c.Error == NumberError::None) {
    EXPECT_EQ(r.Value, c.Value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToWholeNumberTest,
    ::testing::Values(WholeCase{"2.5", Ok, 2}, WholeCase{"3.5", Ok, 4}, WholeCase{"-2.5", Ok, -2},
                      WholeCase{"-3.5", Ok, -4}, WholeCase{"0.5", Ok, 0}, WholeCase{"1.5", Ok, 2},
                      WholeCase{"2.5000001", Ok, 3}, WholeCase{"2.4999999", Ok, 2}, WholeCase{" 7 ", Ok, 7},
                      WholeCase{"1e3", Ok, 1000}, WholeCase{"1e-400", Ok, 0}, WholeCase{"2147483647", Ok, 2147483647},
                      WholeCase{"2147483647.4", Ok, 2147483647}, WholeCase{"2147483647.5", Over, 0},
                      WholeCase{"-2147483648", Ok, INT32_MIN}, WholeCase{"-2147483648.5", Ok, INT32_MIN},
                      WholeCase{"-2147483649", Over, 0}, WholeCase{"1e10", Over, 0}, WholeCase{"1e400", Over, 0},
                      WholeCase{"abc", Nan, 0}, WholeCase{"", Nan, 0}, WholeCase{"1e", Nan, 0}));

TEST(ToWholeNumber, SameRoundingForNumbers) {
  EXPECT_EQ(ToWholeNumber(0.5).Value, 0);
  EXPECT_EQ(ToWholeNumber(1.5).Value, 2);
  EXPECT_EQ(ToWholeNumber(-0.5).Value, 0);
  EXPECT_EQ(ToWholeNumber(2.5).Value, 2);
  EXPECT_TRUE(ToWholeNumber(2147483647.0).Ok());
  EXPECT_EQ(ToWholeNumber(2147483648.0).Error, NumberError::Overflow);
  // NaN and infinity count as Overflow here, not as NotANumber, which the text readers give for
  // text that is no number.
  EXPECT_EQ(ToWholeNumber(kNaN).Error, NumberError::Overflow);
  EXPECT_EQ(ToWholeNumber(-kInf).Error, NumberError::Overflow);
}

}  // namespace
}  // namespace quorvel
