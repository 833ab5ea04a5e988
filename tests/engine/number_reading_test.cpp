// Reading numbers against the C library's strtod: over generated texts of every length and
// exponent, a text box and a pattern file give strtod's double, bit for bit, and a text that
// overflows a double is Overflow in both. Where a number overflows or underflows is decided by
// its value, not by the sign of its exponent.

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "engine/network_state.h"
#include "engine/number_text.h"
#include "engine/pattern_file.h"
#include "engine/training_run.h"

namespace quorvel {
namespace {

const NumberSeparators kPoint{".", ","};
const NumberSeparators kComma{",", "."};

// What strtod makes of a text, read in the C locale whatever the process's locale is.
struct Reference {
  double Value = 0.0;
  bool Overflow = false;
};

Reference Strtod(const std::string& text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  errno = 0;
  char* end = nullptr;
  const double v = strtod_l(text.c_str(), &end, c);
  EXPECT_EQ(static_cast<std::size_t>(end - text.c_str()), text.size()) << "not a whole number text: " << text;
  return {v, errno == ERANGE && std::isinf(v)};
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Digits(std::mt19937_64& rng, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) out.push_back(static_cast<char>('0' + rng() % 10));
  return out;
}

// A number text in the notation both readers share: sign, digits, point, fraction, exponent,
// with lengths and exponents chosen to reach both ends of the double range from either side.
std::string GeneratedText(std::mt19937_64& rng) {
  static const std::size_t kLengths[] = {0, 1, 1, 2, 3, 5, 9, 15, 17, 18, 19, 20, 25, 40, 120, 400, 800};
  const auto pick = [&rng](const auto& table) { return table[rng() % std::size(table)]; };
  std::string text;
  switch (rng() % 4) {
    case 0: text += '-'; break;
    case 1: text += '+'; break;
    default: break;
  }
  const std::size_t zeros = rng() % 3 == 0 ? pick(kLengths) : 0;  // leading zeros
  std::string integer = std::string(zeros, '0') + Digits(rng, pick(kLengths));
  std::string fraction;
  const bool point = rng() % 3 != 0;
  if (point) fraction = std::string(rng() % 3 == 0 ? pick(kLengths) : 0, '0') + Digits(rng, pick(kLengths));
  if (integer.empty() && fraction.empty()) integer = Digits(rng, 1 + rng() % 20);
  text += integer;
  if (point) text += "." + fraction;
  if (rng() % 5 != 0) {
    // Exponents that put the value near the largest and the smallest doubles, counted from
    // where the digits put it, and a few far beyond.
    const long long written = static_cast<long long>(integer.size()) - static_cast<long long>(zeros);
    static const long long kTargets[] = {308, 309, 310, -307, -308, -322, -323, -324, -325, -330, 0, 5, -5, 400, -400};
    long long exponent = pick(kTargets) - written + static_cast<long long>(rng() % 7) - 3;
    if (rng() % 20 == 0) exponent = rng() % 2 ? 99999999999999999LL : -99999999999999999LL;
    text += rng() % 2 ? 'e' : 'E';
    if (exponent >= 0 && rng() % 2) text += '+';
    text += std::to_string(exponent);
  }
  return text;
}

std::vector<std::string> GeneratedTexts() {
  std::mt19937_64 rng(20250611);
  std::vector<std::string> texts;
  for (int k = 0; k < 40000; ++k) texts.push_back(GeneratedText(rng));
  // The two texts that first showed the fault, and the edges of the double range.
  texts.push_back("1" + std::string(400, '0') + "e-10");
  texts.push_back("0." + std::string(400, '0') + "1");
  texts.push_back("-0." + std::string(400, '0') + "1e10");
  texts.push_back("0." + std::string(300, '0') + "1e700");
  for (const char* edge : {"1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
                           "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791.9",
                           "2.4703282292062327e-324", "2.4703282292062328e-324", "4.9406564584124654e-324",
                           "2.2250738585072011e-308", "2.2250738585072014e-308", "1e-400", "1e400", "0e999999", "0.0"})
    texts.push_back(edge);
  return texts;
}

TEST(NumberReading, TextBoxesReadWhatStrtodReads) {
  for (const std::string& text : GeneratedTexts()) {
    const Reference ref = Strtod(text);
    std::string comma = text;
    for (char& c : comma)
      if (c == '.') c = ',';
    for (const auto& [box, separators] : {std::pair{text, kPoint}, std::pair{comma, kComma}}) {
      const NumberResult r = TextToNumber(box, separators);
      if (ref.Overflow) {
        ASSERT_EQ(r.Error, NumberError::Overflow) << box;
      } else {
        ASSERT_EQ(r.Error, NumberError::None) << box;
        ASSERT_TRUE(SameBits(r.Value, ref.Value)) << box << ": " << r.Value << " against strtod's " << ref.Value;
      }
    }
  }
}

TEST(NumberReading, PatternFilesReadWhatStrtodReads) {
  std::vector<std::string> texts = GeneratedTexts();
  // The pattern file's own layout: the value among others, the counts before it.
  for (std::size_t k = 0; k < texts.size(); k += 4) {
    const std::string& text = texts[k];
    const Reference ref = Strtod(text);
    NetworkState s;
    const PatternFileResult r = ReadPatternText(s, "0 0 1 1\n" + text + "\n", "n.net");
    if (ref.Overflow) {
      ASSERT_FALSE(r.Ok) << text;
      ASSERT_NE(r.Message.find("is too large for a number (Overflow)"), std::string::npos) << r.Message;
      ASSERT_NE(r.Message.find("value 5 (line 2)"), std::string::npos) << r.Message;
    } else {
      ASSERT_TRUE(r.Ok) << text << ": " << r.Message;
      ASSERT_TRUE(SameBits(s.InputPatterns(1, 1), ref.Value)) << text << ": " << s.InputPatterns(1, 1);
    }
  }
}

// The learning-rate box, read by the run's check: an overflowing rate is an Overflow error, a
// rate too small for a double is 0, which the check accepts.
TEST(NumberReading, LearningRateBoxTellsOverflowFromUnderflowByTheValue) {
  struct Case {
    std::string Box;
    bool Overflow;
  };
  for (const Case& c : {Case{"1" + std::string(400, '0') + "e-10", true}, Case{"0." + std::string(400, '0') + "1", false},
                        Case{"1e-400", false}, Case{"0.5e310", true}}) {
    NetworkState s;
    ASSERT_TRUE(ReadPatternText(s, "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0", "xor.net"));
    AllocateNetwork(s);
    s.FreshStart = true;
    s.LearningRate = 0.25;
    TrainingEntries e;
    e.SweepsBox = "100";
    e.LRateBox = c.Box;
    e.HiddenUnitsBox = "2";
    e.PrintSweepsBox = "10";
    e.MinErrorBox = "0.01";
    const ValidationResult r = ValidateTrainingSetup(s, e, kPoint);
    if (c.Overflow) {
      EXPECT_FALSE(r.Ok) << c.Box;
      EXPECT_NE(r.Message.Text.find("Overflow"), std::string::npos) << r.Message.Text;
      EXPECT_EQ(s.LearningRate, 0.25);
    } else {
      EXPECT_TRUE(r.Ok) << c.Box << ": " << r.Message.Text;
      EXPECT_EQ(s.LearningRate, 0.0);
    }
  }
}

}  // namespace
}  // namespace quorvel
