// The pattern-file reader: layouts, what it stores, the hidden-count rule and every refusal.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <set>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine_test_support.h"

namespace quorvel {
namespace {

using testing::Snapshot;

// Exclusive-or, laid out one pattern to a line.
constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// Values live at indexes 1 and up, so four patterns fill rows 1 to 4 and row 0 and column 0 are
// expected to hold zeros. A failed ASSERT in this void helper returns from the helper alone; the
// calling test carries on after it.
void ExpectXor(const NetworkState& s) {
  EXPECT_EQ(s.NumOutputs, 1);
  EXPECT_EQ(s.NumHidden, 2);
  EXPECT_EQ(s.NumInputs, 2);
  EXPECT_EQ(s.NumPatterns, 4);
  EXPECT_EQ(s.NumTargetValues, 4);
  // The leading zero row and zero column stand for index 0. The third input pair of kXor, "1 0",
  // is therefore inputs[3] = {0, 1, 0}, and its target is targets[3] = 1.
  const double inputs[5][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}};
  const double targets[5] = {0, 0, 1, 1, 0};
  // The bounds are asserted before the loop because the loop indexes up to them. With a smaller
  // matrix the comparisons would reach outside it, so a mismatch has to end the helper here.
  ASSERT_EQ(s.InputPatterns.LastRow(), 4);
  ASSERT_EQ(s.InputPatterns.LastCol(), 2);
  ASSERT_EQ(s.TargetPatterns.LastRow(), 4);
  ASSERT_EQ(s.TargetPatterns.LastCol(), 1);
  for (int p = 0; p <= 4; ++p) {
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(s.InputPatterns(p, i), inputs[p][i]) << p << ',' << i;
    EXPECT_EQ(s.TargetPatterns(p, 0), 0.0);
    EXPECT_EQ(s.TargetPatterns(p, 1), targets[p]) << p;
  }
}

// Name becomes the last part of the generated test name, so it must be unique in the list and hold
// letters and digits only. Both pointers refer to string literals, which outlive the tests.
struct LayoutCase {
  const char* Name;
  const char* Text;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// LayoutCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, ReadsTheSameValuesAsTheExampleLayout) {
  NetworkState s;
  const PatternFileResult r = ReadPatternText(s, GetParam().Text, "xor.net");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Message, "");
  ExpectXor(s);
}

// Each text starts with the same sixteen values: 4 counts, 4 x 2 inputs and 4 x 1 targets. In
// "Notation", 0.4e1 is 4, .1e1 and 10e-1 are 1, and -0 compares equal to 0. The byte order mark is
// a literal of its own because a hexadecimal escape takes in as many hex digits as follow, and
// would swallow the "1". The last two cases show that what follows the sixteenth value, number or
// word, does not make the file fail.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(LayoutCase{"Example", kXor}, LayoutCase{"OneLine", "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0"},
                      LayoutCase{"OnePerLine", "1\n2\n2\n4\n0\n0\n0\n1\n1\n0\n1\n1\n0\n1\n1\n0\n"},
                      LayoutCase{"Commas", "1,2,2,4,0,0,0,1,1,0,1,1,0,1,1,0"},
                      LayoutCase{"CommasAndBlanks", "1, 2, 2, 4,\n0, 0,\n0, 1,\n1, 0,\n1, 1,\n0, 1, 1, 0"},
                      LayoutCase{"Tabs", "1\t2\t2\t4\n0\t0\t0\t1\t1\t0\t1\t1\n0\t1\t1\t0"},
                      LayoutCase{"WindowsLineEnds", "1 2 2 4\r\n0 0\r\n0 1\r\n1 0\r\n1 1\r\n0\r\n1\r\n1\r\n0\r\n"},
                      LayoutCase{"ExtraBlanks", "   1    2 2 4  \n\n\n 0 0 0 1 1 0 1 1 0 1 1 0   "},
                      LayoutCase{"Notation", "1.0 +2 2E0 0.4e1 0.0 -0 0 1.0 1 0 10e-1 .1e1 0 1. 1 0e5"},
                      LayoutCase{"ByteOrderMark", "\xEF\xBB\xBF" "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0"},
                      LayoutCase{"ValuesAfterTheLastTarget", "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0 7 8 9\n"},
                      LayoutCase{"TextAfterTheLastTarget", "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0 end of file"}),
    [](const auto& tp) { return std::string(tp.param.Name); });

// Two outputs, no hidden units, three inputs and two patterns need 6 inputs and then 4 targets.
// The values count from 1 to 10, so a reader that took targets after each pattern, or swapped rows
// and columns, would put a recognisably wrong number in one of these cells.
TEST(PatternFile, TargetsFollowTheInputsOfTheLastPattern) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "2 0 3 2  1 2 3  4 5 6  7 8  9 10", "order.net"));
  EXPECT_EQ(s.InputPatterns(1, 1), 1);
  EXPECT_EQ(s.InputPatterns(1, 3), 3);
  EXPECT_EQ(s.InputPatterns(2, 1), 4);
  EXPECT_EQ(s.InputPatterns(2, 3), 6);
  EXPECT_EQ(s.TargetPatterns(1, 1), 7);
  EXPECT_EQ(s.TargetPatterns(1, 2), 8);
  EXPECT_EQ(s.TargetPatterns(2, 1), 9);
  EXPECT_EQ(s.TargetPatterns(2, 2), 10);
  EXPECT_EQ(s.NumTargetValues, 4);
}

// The comparisons are exact on purpose: 0.1 passing through a float would come back as about
// 0.1000000015 and fail. 1e-400 lies below the smallest positive double and is accepted as zero,
// while 1e400 at the other end is refused in the "Overflow" case below.
TEST(PatternFile, AnyNumberIsATargetAndValuesKeepFullPrecision) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "1 0 1 2  0.1 -3.25e2  -7.5 1e-400", "any.net"));
  EXPECT_EQ(s.InputPatterns(1, 1), 0.1);
  EXPECT_EQ(s.InputPatterns(2, 1), -325.0);
  EXPECT_EQ(s.TargetPatterns(1, 1), -7.5);
  EXPECT_EQ(s.TargetPatterns(2, 1), 0.0);  // too small to be told from zero
}

// The four counts all differ (2 outputs, 3 hidden, 1 input, 4 patterns), so a table built from the
// wrong count shows up. PatternOrder has 5 entries because index 0 is kept beside the 4 patterns,
// and 2 x 4 gives the 8 target values.
TEST(PatternFile, AllocatesThePatternGroupForTheNewCountsAllZero) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "2 3 1 4  1 2 3 4  1 1 1 1 1 1 1 1", "shape.net"));
  EXPECT_EQ(s.OutputResponses.LastRow(), 4);
  EXPECT_EQ(s.OutputResponses.LastCol(), 2);
  EXPECT_EQ(s.HiddenResponses.LastRow(), 4);
  EXPECT_EQ(s.HiddenResponses.LastCol(), 3);
  EXPECT_EQ(s.PatternOrder.size(), 5u);
  for (auto v : s.PatternOrder) EXPECT_EQ(v, 0);
  for (int p = 0; p <= 4; ++p) {
    for (int h = 0; h <= 3; ++h) EXPECT_EQ(s.HiddenResponses(p, h), 0.0);
    for (int o = 0; o <= 2; ++o) EXPECT_EQ(s.OutputResponses(p, o), 0.0);
  }
  EXPECT_EQ(s.NumTargetValues, 8);
}

// Four counts alone make a complete file when the last is 0. The tables still have their row 0,
// and PatternOrder its entry 0, hence a size of 1 and not 0.
TEST(PatternFile, ZeroPatternsReadsOnlyTheCounts) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "3 2 5 0", "empty.net"));
  EXPECT_EQ(s.NumOutputs, 3);
  EXPECT_EQ(s.NumInputs, 5);
  EXPECT_EQ(s.NumPatterns, 0);
  EXPECT_EQ(s.NumTargetValues, 0);
  EXPECT_EQ(s.InputPatterns.LastRow(), 0);
  EXPECT_EQ(s.TargetPatterns.LastRow(), 0);
  EXPECT_EQ(s.HiddenResponses.LastRow(), 0);
  EXPECT_EQ(s.PatternOrder.size(), 1u);
}

// A trained-looking network with settings and progress, to show what the reader leaves alone.
NetworkState TrainedXor() {
  NetworkState s;
  // EXPECT is used and not ASSERT because a fatal assertion returns without a value, which does
  // not compile in a function that returns a NetworkState.
  EXPECT_TRUE(ReadPatternText(s, kXor, "xor.net"));
  // The counts must have been read before this call, since the state is its only argument. The
  // weights and thresholds written below index into what the two Allocate calls set up, so they
  // have to come after both.
  AllocateNetwork(s);
  s.NetworkType = "Hybrid2";
  ApplyNetworkType(s);
  s.DirectConnections = true;
  AllocateDirectConnections(s);
  // Gives 0.11, 0.12, 0.21 and 0.22: four different weights, so that a swapped or lost cell
  // changes the snapshot.
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = 0.1 * i + 0.01 * h;
  s.HiddenOutputWeights(1, 1) = -0.7;
  s.HiddenOutputWeights(2, 1) = 0.3;
  s.InputOutputWeights(2, 1) = 0.05;
  s.HiddenUnits[1].Threshold = 0.2;
  s.OutputUnits[1].Threshold = -0.4;
  s.OutputUnits[1].Activity = 0.6;
  s.LearningRate = 0.5;
  s.HitCriterion = 0.01;
  s.EpochsDone = 12;
  s.TotalSSE = 0.9;
  s.Hits = 2;
  s.SSEHistoryCount = 2;
  s.SSEHistory[2] = {12, 0.9};
  s.PatternFileName = "xor.net";
  // A response other than zero inside the pattern group. The generalisation test reads this same
  // cell afterwards to tell a newly zeroed table from an old one left in place.
  s.HiddenResponses(3, 2) = 0.75;
  return s;
}

// Removes the pattern group from a snapshot, leaving network, settings and progress.
std::string WithoutPatternGroup(NetworkState s) {
  // The state is taken by value, so clearing it here leaves the caller's copy whole. NumHidden is
  // deliberately not cleared: it belongs to the trained network as well, and a test that expects
  // it to change must put it back before comparing.
  s.NumOutputs = s.NumInputs = s.NumPatterns = s.NumTargetValues = 0;
  s.InputPatterns.Clear();
  s.TargetPatterns.Clear();
  s.HiddenResponses.Clear();
  s.OutputResponses.Clear();
  s.PatternOrder.clear();
  return Snapshot(s);
}

TEST(PatternFile, TrainingFileReplacesNumHiddenButNotTheNetworkSettingsOrProgress) {
  NetworkState s = TrainedXor();
  const std::string before = WithoutPatternGroup(s);
  // The file announces 5 hidden units while the network in the state was allocated for 2. The
  // count and the response table follow the file; the weights stay as they were, as the comparison
  // at the end shows.
  ASSERT_TRUE(ReadPatternText(s, "1 5 2 1  0.5 0.5  1", "new.net"));
  EXPECT_EQ(s.NumHidden, 5);
  EXPECT_EQ(s.HiddenResponses.LastCol(), 5);
  EXPECT_EQ(s.NumPatterns, 1);
  EXPECT_EQ(s.PatternFileName, "xor.net");  // the caller names the file
  // Puts the old count back so that the snapshots can match. This shows that NumHidden is the one
  // difference outside the pattern group.
  s.NumHidden = 2;
  EXPECT_EQ(WithoutPatternGroup(s), before);
}

TEST(PatternFile, GeneralisationFileKeepsNumHiddenAndTheTrainedNetwork) {
  NetworkState s = TrainedXor();
  // The flag is set before the snapshot is taken, so that it cannot itself count as a difference.
  s.SkipHiddenCount = true;
  const std::string before = WithoutPatternGroup(s);
  // The 7 is read past and the network's own 2 is kept, so the response table becomes 3 patterns
  // by 2 hidden units.
  ASSERT_TRUE(ReadPatternText(s, "1 7 2 3  1 1  0 0  0.5 0.5  0 1 0.5", "test.net"));
  EXPECT_EQ(s.NumHidden, 2);
  EXPECT_EQ(s.HiddenResponses.LastRow(), 3);
  EXPECT_EQ(s.HiddenResponses.LastCol(), 2);
  // TrainedXor left 0.75 in this cell, so a zero here proves that the table was made anew for the
  // new file.
  EXPECT_EQ(s.HiddenResponses(3, 2), 0.0);
  EXPECT_EQ(s.NumPatterns, 3);
  EXPECT_EQ(s.TargetPatterns(3, 1), 0.5);
  EXPECT_EQ(WithoutPatternGroup(s), before);
}

TEST(PatternFile, SkippedHiddenCountNeedOnlyBeANumber) {
  // -4, 99999 and 1e9 lie outside the 0 to 32767 demanded of a count that is used, and 2.5 is not
  // whole. All pass here because the value is discarded; a word in its place is still refused, as
  // "WordInTheCountsWhenSkipped" checks.
  for (const char* hidden : {"-4", "99999", "2.5", "1e9"}) {
    NetworkState s = TrainedXor();
    s.SkipHiddenCount = true;
    const std::string text = std::string("1 ") + hidden + " 2 1  0 0  1";
    const PatternFileResult r = ReadPatternText(s, text, "test.net");
    EXPECT_TRUE(r.Ok) << hidden << ": " << r.Message;
    EXPECT_EQ(s.NumHidden, 2) << hidden;
  }
}

TEST(PatternFile, WholeNumberCountsRoundHalvesToEven) {
  NetworkState s;
  // 0.6 gives 1, 2.5 gives 2, 1.4 gives 1 and 1.5 gives 2. The 2.5 rules out rounding halves up,
  // which would give 3, and the 1.5 rules out rounding them down. The rounded counts then decide
  // the layout: two inputs followed by two targets.
  ASSERT_TRUE(ReadPatternText(s, "0.6 2.5 1.4 1.5  1 2  3 4", "round.net"));
  EXPECT_EQ(s.NumOutputs, 1);
  EXPECT_EQ(s.NumHidden, 2);
  EXPECT_EQ(s.NumInputs, 1);
  EXPECT_EQ(s.NumPatterns, 2);
  EXPECT_EQ(s.TargetPatterns(2, 1), 4);
}

TEST(PatternFile, LargestAllowedCountsAreRead) {
  // 32767 patterns of one output and no inputs: the hit count reaches its limit exactly.
  std::string text = "1 0 0 32767";
  // p starts at 0 while patterns start at 1, so pattern p + 1 gets 1 when p is odd. Pattern 32767
  // comes from p = 32766 and is 0, and pattern 32766 is 1, which are the two cells checked below.
  for (int p = 0; p < 32767; ++p) text += p % 2 ? " 1" : " 0";
  NetworkState s;
  const PatternFileResult r = ReadPatternText(s, text, "big.net");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(s.NumTargetValues, 32767);
  EXPECT_EQ(s.TargetPatterns(32767, 1), 0.0);
  EXPECT_EQ(s.TargetPatterns(32766, 1), 1.0);
}

// Text is a std::string here, unlike in LayoutCase, because some of the cases build theirs at run
// time.
struct RefusalCase {
  const char* Name;
  std::string Text;
  // Copied to SkipHiddenCount before the read, so a case can show whether a refusal depends on the
  // hidden count being used.
  bool SkipHidden;
  std::vector<std::string> MessageParts;  // each must appear in the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

// Repeats a piece of several bytes, which the fill constructor of std::string cannot do as it
// takes a single char. A count of zero or less gives an empty string.
std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithAClearMessageAndLeavesTheStateExactlyAsItWas) {
  const RefusalCase& c = GetParam();
  // Two starting points are needed: a fresh state shows that nothing is half filled in, and a
  // state holding a file shows that its old patterns survive a refusal.
  for (bool fresh : {true, false}) {
    NetworkState s = fresh ? NetworkState{} : TrainedXor();
    s.SkipHiddenCount = c.SkipHidden;
    // Taken after SkipHiddenCount is set, so that only what the reader does can make the two
    // snapshots differ.
    const std::string before = Snapshot(s);
    const PatternFileResult r = ReadPatternText(s, c.Text, "bad.net");
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_NE(r.Message.find("\"bad.net\""), std::string::npos) << r.Message;
    for (const std::string& part : c.MessageParts) EXPECT_NE(r.Message.find(part), std::string::npos) << r.Message;
    EXPECT_EQ(Snapshot(s), before) << (fresh ? "fresh state" : "state holding a file");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyFile", "", false, {"ends after 0 values", "four counts"}},
        RefusalCase{"BlanksOnly", " \n\t, \n", false, {"ends after 0 values"}},
        RefusalCase{"ThreeCounts", "1 2 2", false, {"ends after 3 values"}},
        RefusalCase{"OneCount", "1", false, {"ends after 1 value;"}},
        RefusalCase{"EndsInTheInputs", "1 2 2 4 0 0 0 1 1", false, {"ends after 9 of the 16 values"}},
        RefusalCase{"EndsInTheTargets", "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1", false, {"ends after 15 of the 16 values"}},
        RefusalCase{"WordInTheCounts", "1 two 2 4", false, {"value 2 (line 1)", "\"two\"", "is not a number"}},
        RefusalCase{"WordInTheCountsWhenSkipped", "1 two 2 4", true, {"value 2", "is not a number"}},
        RefusalCase{"WordInTheValues", "1 2 2 4\n0 0\n0 x\n", false, {"value 8 (line 3)", "\"x\"", "not a number"}},
        RefusalCase{"TwoPoints", "1 0 1 1 1.2.3 0", false, {"\"1.2.3\"", "not a number"}},
        RefusalCase{"BareExponent", "1 0 1 1 1e 0", false, {"\"1e\"", "not a number"}},
        RefusalCase{"DecimalComma", "1 0 1 1 0;5 0", false, {"\"0;5\""}},
        RefusalCase{"Hexadecimal", "1 0 1 1 0x1A 0", false, {"\"0x1A\""}},
        RefusalCase{"Infinity", "1 0 1 1 inf 0", false, {"\"inf\""}},
        RefusalCase{"NotANumber", "1 0 1 1 nan 0", false, {"\"nan\""}},
        RefusalCase{"DoubleSign", "1 0 1 1 --1 0", false, {"\"--1\""}},
        RefusalCase{"Overflow", "1 0 1 1 1e400 0", false, {"\"1e400\"", "too large for a number (Overflow)"}},
        RefusalCase{"LongTokenIsShortened", "1 0 1 1 " + std::string(100, 'z') + " 0", false,
                    {"\"" + std::string(24, 'z') + "...\""}},
        RefusalCase{"LongTokenIsCutBetweenCharacters", "1 0 1 1 a" + Repeated("\u00E9", 20) + " 0", false,
                    {"\"a" + Repeated("\u00E9", 11) + "...\""}},
        RefusalCase{"NegativeOutputs", "-1 2 2 4", false, {"number of output units is -1", "0 to 32767"}},
        RefusalCase{"NegativeHidden", "1 -2 2 4", false, {"number of hidden units is -2"}},
        RefusalCase{"NegativeInputs", "1 2 -2 4", false, {"number of input units is -2"}},
        RefusalCase{"NegativePatterns", "1 2 2 -4", false, {"number of patterns is -4"}},
        RefusalCase{"NegativePatternsWhenSkipped", "1 2 2 -4", true, {"number of patterns is -4"}},
        RefusalCase{"TooManyInputs", "1 2 32768 0", false, {"number of input units is 32768", "0 to 32767"}},
        RefusalCase{"TooManyHidden", "1 32768 1 0", false, {"number of hidden units is 32768"}},
        RefusalCase{"TooManyOutputs", "32768 0 1 0", false, {"number of output units is 32768"}},
        RefusalCase{"TooManyPatterns", "0 0 0 32768", false, {"number of patterns is 32768"}},
        RefusalCase{"HugeCount", "1 2 1e30 1", false, {"number of input units is 1e+30"}},
        RefusalCase{"TooManyTargetValues", "2 0 0 16384", false, {"16384 patterns make 32768 target values",
                                                                "at most 32767"}}),
    [](const auto& tp) { return std::string(tp.param.Name); });

// The hidden-unit responses table is sized by counts, not by values in the file: a short file
// that announces many hidden units and patterns is refused by the memory it would need (its
// own hidden units, or for a generalisation file the current network's), before anything is
// allocated. The memory the program may have is 1 GB here, as a limit of the process gives it.
TEST(PatternFile, AResponseTableBeyondTheMemoryIsRefusedBeforeAnythingIsAllocated) {
  PatternFileLimits limits;
  limits.MemoryBytes = 1'000'000'000;
  // With no inputs and no outputs the four counts are a complete file, and the target count is 0,
  // so no other limit is hit first. The table would need about 32767 x 32767 x 8 bytes, or 8.6 GB,
  // against the 1 GB given.
  for (const bool generalisation : {false, true}) {
    NetworkState s;
    // For a generalisation file the large count sits in the state and the file says just 1. The
    // refusal must therefore be worked out from the count that will really size the table.
    s.NumHidden = generalisation ? 32767 : 0;
    s.SkipHiddenCount = generalisation;
    const std::string before = Snapshot(s);
    const PatternFileResult r = ReadPatternText(s, generalisation ? "0 1 0 32767" : "0 32767 0 32767", "wide.net",
                                                limits);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("is too large for this computer"), std::string::npos) << r.Message;
    EXPECT_NE(r.Message.find("at most 1 GB of memory"), std::string::npos) << r.Message;
    EXPECT_EQ(Snapshot(s), before);
  }
}

// A file that every count limit and the memory allow is read, however large its table of
// hidden-unit responses (600 hidden units for 30000 patterns: 144 MB, beyond the fixed cap of
// 128 MB the reader once had).
TEST(PatternFile, ALargeResponseTableThatFitsTheMemoryIsRead) {
  std::string text = "1 600 1 30000\n";
  // Inputs alternate 0 and 1 from pattern 1 on, and the targets below are 1 for patterns 1, 4, 7
  // and so on. Pattern 29998 comes from p = 29997, which divides by 3, so its target is 1; pattern
  // 30000 comes from p = 29999 and gets 0.
  for (int p = 0; p < 30000; ++p) text += p % 2 ? "1\n" : "0\n";
  for (int p = 0; p < 30000; ++p) text += p % 3 ? "0\n" : "1\n";
  NetworkState s;
  const PatternFileResult r = ReadPatternText(s, text, "wide.net");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(s.NumHidden, 600);
  EXPECT_EQ(s.NumPatterns, 30000);
  EXPECT_GE(s.HiddenResponses.LastRow(), 30000);
  EXPECT_GE(s.HiddenResponses.LastCol(), 600);
  EXPECT_EQ(s.InputPatterns(29999, 1), 0.0);
  EXPECT_EQ(s.TargetPatterns(30000, 1), 0.0);
  EXPECT_EQ(s.TargetPatterns(29998, 1), 1.0);
}

TEST(PatternFile, ReadsWithAPointWhateverTheNumericLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string that the query returned, so the name is copied
  // before the locale is changed.
  const std::string saved = old ? old : "C";
  // A setlocale call that fails leaves the locale as it was, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  NetworkState s;
  // Under this locale the C library's own number parsing would stop at the point in 0.5 and take
  // 1,5 as one and a half. Expected here are 0.5, then 1, with the 5 left over after the last
  // target.
  const PatternFileResult r = ReadPatternText(s, "1 0 1 1 0.5 1,5", "de.net");
  // Restored before the assertions, because a failing ASSERT returns at once and the locale
  // belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(s.InputPatterns(1, 1), 0.5);
  EXPECT_EQ(s.TargetPatterns(1, 1), 1.0);  // the comma separates values
}

class PatternFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name of the running test is part of the path, so that tests of this fixture do not write
    // into or delete one another's folder.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("pattern_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    // Binary mode keeps the line ends as the test wrote them. The stream is a temporary, destroyed
    // at the end of this statement, so the file is flushed and closed before its path is handed
    // out.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(PatternFileOnDisk, ReadsAFileAndNamesItByItsDisplayName) {
  const std::string path = Write("xor.net", kXor);
  NetworkState s;
  const PatternFileResult r = ReadPatternFile(s, path, "xor.net");
  ASSERT_TRUE(r.Ok) << r.Message;
  ExpectXor(s);
  // Reading from disk does not store the name in the state either; that is left to the caller, as
  // with ReadPatternText.
  EXPECT_EQ(s.PatternFileName, "");

  // Six of the sixteen values are there: the counts and the first pattern's inputs. The read goes
  // into the state that already holds exclusive-or, which must come through unchanged.
  const std::string shortPath = Write("short.net", "1 2 2 4 0 0");
  const PatternFileResult bad = ReadPatternFile(s, shortPath, "short.net");
  EXPECT_FALSE(bad.Ok);
  EXPECT_NE(bad.Message.find("\"short.net\" ends after 6 of the 16 values"), std::string::npos) << bad.Message;
  ExpectXor(s);
}

TEST_F(PatternFileOnDisk, MissingFileOrFolderIsRefusedNamingIt) {
  NetworkState s = TrainedXor();
  const std::string before = Snapshot(s);
  const std::string missing = (dir_ / "missing.net").string();
  // Without a display name the message quotes the path as it was passed in.
  PatternFileResult r = ReadPatternFile(s, missing);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("\"" + missing + "\" cannot be opened"), std::string::npos) << r.Message;
  r = ReadPatternFile(s, dir_.string(), "folder.net");
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("\"folder.net\" cannot be opened: it is a folder"), std::string::npos) << r.Message;
  EXPECT_EQ(Snapshot(s), before);
}

TEST_F(PatternFileOnDisk, HeadReaderReadsOnlyTheFourCounts) {
  // The full reader would need 4 + 5 x 3 + 5 x 2 = 29 numbers and would refuse the words. Success
  // here shows that nothing after the fourth count is examined.
  const std::string path = Write("head.net", "2, 9, 3, 5\n this is not read");
  const PatternFileHeadResult h = ReadPatternFileHead(path, "head.net");
  ASSERT_TRUE(h.Ok) << h.Message;
  EXPECT_EQ(h.Head.NumOutputs, 2);
  EXPECT_EQ(h.Head.NumHidden, 9);
  EXPECT_EQ(h.Head.NumInputs, 3);
  EXPECT_EQ(h.Head.NumPatterns, 5);
  const PatternFileHeadResult missing = ReadPatternFileHead((dir_ / "none.net").string(), "none.net");
  EXPECT_FALSE(missing.Ok);
  EXPECT_NE(missing.Message.find("\"none.net\" cannot be opened"), std::string::npos) << missing.Message;
}

struct HeadCase {
  const char* Text;
  bool Ok;
  // Looked at for refused heads alone; the accepted cases leave it empty.
  const char* MessagePart;
};

class HeadTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadTest, ChecksTheCountsButNotTheDiscardedHiddenCount) {
  const HeadCase& c = GetParam();
  const PatternFileHeadResult h = ReadPatternHeadText(c.Text, "g.net");
  EXPECT_EQ(h.Ok, c.Ok) << h.Message;
  if (!c.Ok) {
    EXPECT_NE(h.Message.find(c.MessagePart), std::string::npos) << h.Message;
  }
}

// A hidden count of -2 passes without a flag being set, since the head reader takes no state. In
// the last case 20000 patterns is within the limit by itself, and it is 3 x 20000 = 60000 target
// values that goes beyond 32767.
INSTANTIATE_TEST_SUITE_P(Heads, HeadTest,
                         ::testing::Values(HeadCase{"1 2 3 4", true, ""}, HeadCase{"1 -2 3 4", true, ""},
                                           HeadCase{"1 2 3 4 x y z", true, ""}, HeadCase{"1 2 3", false, "ends after 3"},
                                           HeadCase{"1 2 x 4", false, "\"x\", is not a number"},
                                           HeadCase{"1 2 3 -4", false, "number of patterns is -4"},
                                           HeadCase{"40000 2 3 4", false, "number of output units is 40000"},
                                           HeadCase{"3 0 1 20000", false, "60000 target values"}));

// The teaching files shipped in examples/: each reads, has the counts it claims, and its targets
// follow the rule it teaches.
struct ExampleCase {
  // Path below the examples folder. The part before the first point also names the test, so it
  // must be unique and free of other signs.
  const char* File;
  int Outputs, Hidden, Inputs, Patterns;
  // Target of output o for inputs x[1..Inputs] (x[0] unused).
  double (*Rule)(const double* x, int inputs, int o);
};

double AndRule(const double* x, int, int) { return x[1] == 1 && x[2] == 1 ? 1 : 0; }
double OrRule(const double* x, int, int) { return x[1] == 1 || x[2] == 1 ? 1 : 0; }
// Gives 1 for an odd number of ones. For two inputs that is exclusive-or (1 1 has two ones and
// gives 0), which is why xor.net is checked with this rule too.
double ParityRule(const double* x, int n, int) {
  int ones = 0;
  for (int i = 1; i <= n; ++i) ones += x[i] == 1;
  return ones % 2;
}
// Output o must repeat input o, so the rule needs at least as many inputs as outputs;
// encoder424.net has 4 of each.
double IdentityRule(const double* x, int, int o) { return x[o]; }
double MirrorRule(const double* x, int n, int) {
  // With six inputs this compares 1 with 6, 2 with 5 and 3 with 4, then the same pairs from the
  // other side. In an odd row the middle input would meet itself and match.
  for (int i = 1; i <= n; ++i)
    if (x[i] != x[n + 1 - i]) return 0;
  return 1;
}

class ExampleFileTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleFileTest, ReadsAndTeachesItsRule) {
  const ExampleCase& c = GetParam();
  NetworkState s;
  const PatternFileResult r = ReadPatternFile(s, std::string(QUORVEL_EXAMPLES) + "/" + c.File, c.File);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(s.NumOutputs, c.Outputs);
  EXPECT_EQ(s.NumHidden, c.Hidden);
  EXPECT_EQ(s.NumInputs, c.Inputs);
  EXPECT_EQ(s.NumPatterns, c.Patterns);
  std::set<std::vector<double>> distinct;
  for (int p = 1; p <= s.NumPatterns; ++p) {
    // The row pointer starts at the unused column 0, so the inputs run from x + 1 up to, but not
    // including, x + 1 + Inputs.
    const double* x = s.InputPatterns.Row(p);
    distinct.insert(std::vector<double>(x + 1, x + 1 + c.Inputs));
    // Comes after the insert, so that spirals.net, which has no rule, is still checked for
    // repeated patterns.
    if (!c.Rule) continue;
    for (int o = 1; o <= c.Outputs; ++o)
      EXPECT_EQ(s.TargetPatterns(p, o), c.Rule(x, c.Inputs, o)) << c.File << " pattern " << p << " output " << o;
  }
  // A set drops equal rows, so a repeated input row would make it smaller than the pattern count.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(c.Patterns)) << "patterns repeat";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleFileTest,
    ::testing::Values(ExampleCase{"xor.net", 1, 2, 2, 4, ParityRule}, ExampleCase{"and.net", 1, 1, 2, 4, AndRule},
                      ExampleCase{"or.net", 1, 1, 2, 4, OrRule}, ExampleCase{"parity3.net", 1, 4, 3, 8, ParityRule},
                      ExampleCase{"parity4.net", 1, 4, 4, 16, ParityRule},
                      ExampleCase{"encoder424.net", 4, 2, 4, 4, IdentityRule},
                      ExampleCase{"symmetry.net", 1, 2, 6, 64, MirrorRule},
                      ExampleCase{"spirals.net", 1, 40, 2, 200, nullptr}),
    [](const auto& tp) {
      std::string name = tp.param.File;
      // GoogleTest does not allow a point in a test name, so the extension is cut off:
      // "parity3.net" becomes "parity3".
      return name.substr(0, name.find('.'));
    });

TEST(ExampleFiles, SpiralsAreTwoPointMirroredClassesInsideTheUnitSquare) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternFile(s, std::string(QUORVEL_EXAMPLES) + "/spirals.net"));
  int ones = 0;
  for (int p = 1; p <= s.NumPatterns; ++p) {
    EXPECT_LE(std::fabs(s.InputPatterns(p, 1)), 1.0);
    EXPECT_LE(std::fabs(s.InputPatterns(p, 2)), 1.0);
    ones += s.TargetPatterns(p, 1) == 1;
    EXPECT_TRUE(s.TargetPatterns(p, 1) == 0 || s.TargetPatterns(p, 1) == 1);
  }
  EXPECT_EQ(ones, 100);
  // Each point of one spiral has its mirror image through the origin on the other.
  for (int p = 1; p + 1 <= s.NumPatterns; p += 2) {
    // Exact equality holds because a number and its negative, written with the same digits, are
    // read as exactly opposite doubles.
    EXPECT_EQ(s.InputPatterns(p + 1, 1), -s.InputPatterns(p, 1)) << p;
    EXPECT_EQ(s.InputPatterns(p + 1, 2), -s.InputPatterns(p, 2)) << p;
    EXPECT_NE(s.TargetPatterns(p + 1, 1), s.TargetPatterns(p, 1)) << p;
  }
}

}  // namespace
}  // namespace quorvel
