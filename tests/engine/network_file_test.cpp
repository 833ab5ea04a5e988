// The network file: every network type round-trips bit for bit, a reopened network gives the same
// report and trains on exactly as the unsaved one, and each damaged file is refused with its line.

#include "engine/network_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include "engine/pattern_file.h"
#include "engine/record_responses.h"
#include "engine/results_report.h"
#include "engine/sha256.h"
#include "engine/start_values.h"
#include "engine/training_run.h"
#include "engine_test_support.h"
#include "temp_folder.h"

namespace quorvel {
namespace {

using testing::Snapshot;
using testing::TempFolder;

// Lets RunTraining run with nobody watching. StopRequested answers false at each call, so the
// length of a run depends on the entries that Train fills in and not on an outside stop.
class QuietObserver final : public TrainingObserver {
 public:
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout&) override {}
  bool StopRequested() override { return false; }
  void RunEnded(const Printout&) override {}
};

// The four header counts are outputs, hidden units, inputs and patterns, so "1 2 2 4" is one
// output, two hidden units, two inputs and four patterns. Four input rows follow, then four
// targets. Several tests depend on these exact bytes, through the digest or by searching for a
// piece of the text.
const char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// The defaults are part of the refusal tests: SavedXor trains with them, and the damage cases look
// for lines they lead to, such as "learning-rate 0.5", "direct-connections no" and "seed fixed 7
// reseeds". Changing a default here means changing those cases. An empty Seed stands for a run
// seeded from the clock.
struct RunSetup {
  std::string Type = "IntDev";
  int Hidden = 2;
  bool Direct = false;
  bool RandomOrder = false;
  std::optional<std::uint64_t> Seed = 7;
  int PrintInterval = 100;
};

// Reads the pattern text as the load-file page does and builds the network as the setup page's
// load does.
void LoadPatterns(NetworkState& s, std::string_view text, const std::string& name) {
  s.SkipHiddenCount = false;
  const PatternFileResult read = ReadPatternText(s, text, name);
  // GoogleTest's fatal assertions need a function that returns void, so the helpers hand their
  // results back through the state. A failure here leaves this helper, not the test that called
  // it.
  ASSERT_TRUE(read.Ok) << read.Message;
  s.PatternFileName = name;
  // Makes the next Train take the type, ranges and seed from its setup. InstallNetwork clears the
  // flag again, so a Train after it goes on from the opened weights.
  s.FreshStart = true;
  AllocateNetwork(s);
}

// Runs ValidateTrainingSetup with the setup's entries and trains `epochs` epochs: a fresh start
// when s.FreshStart is set, else a continued run.
void Train(NetworkState& s, const RunSetup& setup, int epochs) {
  TrainingEntries e;
  e.SweepsBox = std::to_string(epochs);
  // Value and Hybrid1 units get a ten times smaller rate. For the other types the entry "0.5" is
  // what shows up later as "learning-rate 0.5" in the saved text.
  e.LRateBox = setup.Type == "Value" || setup.Type == "Hybrid1" ? "0.05" : "0.5";
  e.HiddenUnitsBox = std::to_string(setup.Hidden);
  e.PrintSweepsBox = std::to_string(setup.PrintInterval);
  e.MinErrorBox = "0.1";
  // Without the early stop a run makes the full number of epochs asked for. The continuation test
  // needs this, since it expects EpochsDone to be exactly N + M.
  e.StopAtAllHitsTicked = false;
  e.ConnectionYes = setup.Direct;
  // Read once, so that the settings before validation and the start values after it are both done
  // or both left out.
  const bool fresh = s.FreshStart;
  if (fresh) {
    s.NetworkType = setup.Type;
    s.RandomizeOrder = setup.RandomOrder;
    // The weight and threshold ranges and signs are all different, so if the file swapped two of
    // them, NetworkBits would show it.
    s.WeightStartMin = -0.5;
    s.WeightStartMax = 0.5;
    s.WeightStartSign = "Both";
    s.ThresholdStartMin = -0.25;
    s.ThresholdStartMax = 0.25;
    s.ThresholdStartSign = "Pos";
    // Done on a fresh start only. A continued run keeps the seed and the reseed count it already
    // has; setting the seed again would break the comparison of continued runs in random order.
    s.Random.SetFixedSeed(setup.Seed);
    if (setup.Direct) {
      s.DirectConnections = true;
      AllocateDirectConnections(s);
    } else {
      s.DirectConnections = false;
    }
  }
  const ValidationResult valid = ValidateTrainingSetup(s, e, NumberSeparators{});
  ASSERT_TRUE(valid.Ok) << valid.Message.Text;
  // Start values are drawn for a fresh run only; on a continued run this would wipe out what was
  // learned or opened from a file.
  if (fresh) {
    InitializeWeights(s);
    InitializeThresholds(s);
  }
  QuietObserver observer;
  RunTraining(s, observer, valid.ProgressMaximum);
}

// Builds the record from text in memory, with no file on disk. Embedded stays unset, so the saved
// network names the pattern file, its size and its digest but does not hold its bytes; a test that
// wants them sets the field itself.
PatternFileRecord RecordOf(std::string_view text, const std::string& name) {
  PatternFileRecord r;
  r.Name = name;
  r.Size = text.size();
  r.Sha256 = Sha256Hex(text);
  return r;
}

// The network, settings, progress and seed of a state, doubles as their bits.
std::string NetworkBits(const NetworkState& s) {
  std::ostringstream out;
  // Comparing bits is stricter than ==, which takes -0 and 0 as equal and a NaN as different from
  // itself. std::hex stays in force on the stream after the call, so whole numbers printed later
  // need std::dec first.
  auto bits = [&](double v) { out << std::hex << std::bit_cast<std::uint64_t>(v) << ' '; };
  // Rows and columns count from 1 up to the counts in use. With no hidden units the loops do not
  // run and only the name and an empty line are printed.
  auto matrix = [&](const char* name, const Matrix& m, int rows, int cols) {
    out << name << ':';
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) bits(m(r, c));
    out << '\n';
  };
  auto units = [&](const char* name, const std::vector<UnitRecord>& u, int count) {
    out << name << ':';
    for (int k = 1; k <= count; ++k) {
      out << u[static_cast<std::size_t>(k)].UnitType << '=';
      bits(u[static_cast<std::size_t>(k)].Threshold);
    }
    out << '\n';
  };
  out << std::dec << s.NumInputs << ' ' << s.NumHidden << ' ' << s.NumOutputs << ' ' << s.DirectConnections << ' '
      << s.NetworkType << '\n';
  units("hidden", s.HiddenUnits, s.NumHidden);
  units("output", s.OutputUnits, s.NumOutputs);
  matrix("ih", s.InputHiddenWeights, s.NumInputs, s.NumHidden);
  matrix("ho", s.HiddenOutputWeights, s.NumHidden, s.NumOutputs);
  // A state with direct connections cannot pass for one without them, because the flag itself is
  // printed in the first line.
  if (s.DirectConnections) matrix("io", s.InputOutputWeights, s.NumInputs, s.NumOutputs);
  // This word is a border: NetworkFileContinuation cuts the text here to compare weights alone.
  // Types, thresholds and weights must stay above it, and whatever depends on how a run was split,
  // such as MaxEpochs or the history, below it.
  out << "settings ";
  for (double v : {s.LearningRate, s.WeightStartMin, s.WeightStartMax, s.ThresholdStartMin, s.ThresholdStartMax,
                   s.HitCriterion, s.TotalSSE})
    bits(v);
  // Back to decimal after the doubles; otherwise a MaxEpochs of 10 would be printed as "a".
  out << std::dec << s.WeightStartSign << ' ' << s.ThresholdStartSign << ' ' << s.RandomizeOrder
      << s.FreezeThresholds << s.StopAtMaxEpochs << s.StopAtAllHits << ' ' << s.MaxEpochs << ' ' << s.PrintInterval
      << ' ' << s.ResultsFileName << ' ' << s.EpochsDone << ' ' << s.Hits << ' ' << s.LastStartSeed << '\n';
  // The second value keeps a missing seed apart from a fixed seed of 0: they print as "0 0" and "0
  // 1".
  out << "seed " << s.Random.FixedSeed().value_or(0) << ' ' << s.Random.FixedSeed().has_value() << ' '
      << s.Random.ReseedCount() << "\nhistory " << s.SSEHistoryCount << ':';
  // Entry 0 is not used. Epoch and SSE are both compared as bits, up to the count and no further.
  for (int k = 1; k <= s.SSEHistoryCount; ++k) {
    bits(s.SSEHistory[static_cast<std::size_t>(k)].Epoch);
    bits(s.SSEHistory[static_cast<std::size_t>(k)].SSE);
  }
  return out.str();
}

// A parameterised case's name for the test list.
template <class Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& param) {
  // Each case type used with this template needs a Name member. GoogleTest builds the test's name
  // from it, so it must be unique within its suite and made of letters, digits or underscores.
  return param.param.Name;
}

// ---- Round trip ----

struct Shape {
  const char* Name;
  std::string Type;
  int Inputs, Hidden, Outputs, Patterns;
  bool Direct;
  bool RandomOrder;
};

// Patterns of the given counts with values drawn from a fixed generator.
std::string MadeUpPatterns(int outputs, int hidden, int inputs, int patterns) {
  // The constant seed gives the same patterns on each run. Another standard library may turn the
  // same generator into other doubles, which does no harm: the tests compare against the text made
  // in the same run, not against stored values.
  std::mt19937 gen(1234);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::ostringstream out;
  // Seventeen significant digits are enough to get any double back exactly from its text.
  out.precision(17);
  out << outputs << ' ' << hidden << ' ' << inputs << ' ' << patterns << '\n';
  // Lines break after every sixteenth value, whatever the number of inputs. With 3 inputs and 6
  // patterns, the first line ends after the first value of pattern 6, so the pattern reader cannot
  // take one line as one pattern.
  for (int k = 0; k < inputs * patterns; ++k) out << value(gen) << (k % 16 == 15 ? '\n' : ' ');
  out << '\n';
  for (int k = 0; k < outputs * patterns; ++k) out << (value(gen) < 0.5 ? 0 : 1) << ' ';
  out << '\n';
  return out.str();
}

class NetworkRoundTrip : public ::testing::TestWithParam<Shape> {};

// Checks three things in turn: the network read back equals the trained one, saving it again gives
// the same text, and installing it over freshly read patterns gives the state from before the
// save.
TEST_P(NetworkRoundTrip, GivesBackEveryValueAndTheSameText) {
  const Shape& shape = GetParam();
  const std::string patterns = MadeUpPatterns(shape.Outputs, shape.Hidden, shape.Inputs, shape.Patterns);
  NetworkState s;
  LoadPatterns(s, patterns, "made.net");
  RunSetup setup;
  setup.Type = shape.Type;
  setup.Hidden = shape.Hidden;
  setup.Direct = shape.Direct;
  setup.RandomOrder = shape.RandomOrder;
  // With five epochs and a printout every two, the run ends between two regular printouts, so the
  // last epoch is off the interval.
  setup.PrintInterval = 2;
  // The large shape has 784 x 100 + 100 x 10 = 79,400 weights. One epoch is enough to give them
  // values worth comparing and keeps the test short.
  Train(s, setup, shape.Inputs > 100 ? 1 : 5);
  // The blanks check that a name of several words comes back whole from a format that separates
  // numbers by blanks.
  s.ResultsFileName = "my results.txt";

  const std::string text = NetworkFileText(s, RecordOf(patterns, "made.net"));
  NetworkFile file;
  const NetworkFileResult read = ReadNetworkText(text, "made.qnet", file);
  ASSERT_TRUE(read.Ok) << read.Message;
  EXPECT_EQ(NetworkBits(file.Network), NetworkBits(s));
  EXPECT_EQ(file.Patterns.Name, "made.net");
  EXPECT_EQ(file.Patterns.Sha256, Sha256Hex(patterns));
  EXPECT_FALSE(file.Patterns.Embedded);
  EXPECT_EQ(NetworkFileText(file.Network, file.Patterns), text);

  // Into a state that has read the same pattern file: the same network as before saving.
  NetworkState opened;
  LoadPatterns(opened, patterns, "made.net");
  const NetworkFileResult installed = InstallNetwork(opened, file, "made.qnet");
  ASSERT_TRUE(installed.Ok) << installed.Message;
  EXPECT_EQ(NetworkBits(opened), NetworkBits(s));
  // LoadPatterns set this flag to true, so false here shows that InstallNetwork cleared it and
  // that training would go on instead of starting over.
  EXPECT_FALSE(opened.FreshStart);
  EXPECT_EQ(opened.NetworkFileName, "made.qnet");
  EXPECT_TRUE(NetworkFitsPatternSet(opened));
}

// Each of the four types appears with and without direct connections. The shapes with no hidden
// units test empty unit lists and weight matrices without rows or columns, and the last shape
// tests a network of realistic size.
INSTANTIATE_TEST_SUITE_P(
    EveryType, NetworkRoundTrip,
    ::testing::Values(Shape{"IntDev", "IntDev", 2, 2, 1, 4, false, false},
                      Shape{"IntDevDirect", "IntDev", 2, 2, 1, 4, true, true},
                      Shape{"Value", "Value", 3, 4, 2, 6, false, true},
                      Shape{"ValueDirect", "Value", 3, 4, 2, 6, true, false},
                      Shape{"Hybrid1", "Hybrid1", 4, 3, 2, 5, false, false},
                      Shape{"Hybrid1Direct", "Hybrid1", 4, 3, 2, 5, true, true},
                      Shape{"Hybrid2", "Hybrid2", 4, 3, 2, 5, false, true},
                      Shape{"Hybrid2Direct", "Hybrid2", 4, 3, 2, 5, true, false},
                      Shape{"NoHiddenUnits", "IntDev", 3, 0, 2, 4, false, false},
                      Shape{"NoHiddenUnitsDirect", "Value", 3, 0, 2, 4, true, false},
                      Shape{"Mnist784x100x10", "IntDev", 784, 100, 10, 3, false, true}),
    NameOf<Shape>);

// The values are placed by hand and not trained, so that zeros with a sign, denormals, the largest
// doubles and infinities all pass through the file.
TEST(NetworkFile, KeepsEveryDoubleBitForBitAndWritesPoints) {
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  const double values[] = {0.1,
                           1.0 / 3.0,
                           -0.0,
                           5e-324,
                           std::numeric_limits<double>::denorm_min() * 3,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           123456789.125,
                           std::nextafter(1.0, 2.0)};
  // The order of filling matters. The infinities land on the output threshold and TotalSSE, while
  // the learning rate gets 123456789.125 and the hit criterion the double just above 1, because
  // the reader refuses a rate or criterion that is not finite. The third value, -0, lands in
  // weight (2, 1), which is checked for its sign below.
  int k = 0;
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 2; ++h) s.InputHiddenWeights(i, h) = values[k++];
  for (int h = 1; h <= 2; ++h) s.HiddenOutputWeights(h, 1) = values[k++];
  s.HiddenUnits[1].Threshold = values[k++];
  s.HiddenUnits[2].Threshold = values[k++];
  s.OutputUnits[1].Threshold = values[k++];
  s.TotalSSE = values[k++];
  s.LearningRate = values[k++];
  s.HitCriterion = values[k++];
  // Holds the list and the fields together: a value added to the array needs a field of its own
  // here, and the count must follow.
  ASSERT_EQ(k, 12);
  s.HiddenUnits[1].UnitType = "odd type\\with\tblanks";  // a text with what the format escapes

  const std::string text = NetworkFileText(s, RecordOf(kXor, "xor.net"));
  // This number is exact in binary, since .125 is 1/8, so its text must have just these digits,
  // with no exponent and no thousands separators.
  EXPECT_NE(text.find("learning-rate 123456789.125\n"), std::string::npos) << text;
  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(text, "f.qnet", file).Ok);
  EXPECT_EQ(NetworkBits(file.Network), NetworkBits(s));
  EXPECT_TRUE(std::signbit(file.Network.InputHiddenWeights(2, 1)));  // -0 keeps its sign

  // A weight that is not a number (a diverged run) is kept as one.
  s.InputHiddenWeights(1, 1) = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(ReadNetworkText(NetworkFileText(s, RecordOf(kXor, "xor.net")), "f.qnet", file).Ok);
  // Tested with isnan and not by bits, because the text says only that the value is not a number
  // and need not carry the NaN's payload.
  EXPECT_TRUE(std::isnan(file.Network.InputHiddenWeights(1, 1)));
}

TEST(NetworkFile, WritesAndReadsDecimalPointsInAGermanLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the pointer from setlocale may refer to storage that the next call
  // overwrites.
  const std::string saved = old ? old : "C";
  // A failed setlocale changes nothing, so the test can be skipped here without restoring
  // anything.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  // Sets the C++ side too: streams created from now on take this locale, while functions such as
  // strtod and printf follow the C locale.
  std::locale::global(std::locale("de_DE.UTF-8"));
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  Train(s, RunSetup{}, 20);
  const std::string text = NetworkFileText(s, RecordOf(kXor, "xor.net"));
  NetworkFile file;
  const NetworkFileResult read = ReadNetworkText(text, "de.qnet", file);
  // Both locales are put back before the first assertion of this test, because a failed ASSERT
  // returns at once and would leave later tests in German. The order counts: setting the classic
  // global locale also sets the C locale to "C", so the saved one must come after it.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(read.Ok) << read.Message;
  EXPECT_NE(text.find("learning-rate 0.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("hit-criterion 0.1\n"), std::string::npos) << text;
  EXPECT_EQ(NetworkBits(file.Network), NetworkBits(s));
}

TEST(NetworkFile, EmbedsThePatternFileAndChecksIt) {
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  Train(s, RunSetup{}, 10);
  PatternFileRecord record = RecordOf(kXor, "xor.net");
  record.Embedded = kXor;
  const std::string text = NetworkFileText(s, record);
  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(text, "f.qnet", file).Ok);
  ASSERT_TRUE(file.Patterns.Embedded);
  EXPECT_EQ(*file.Patterns.Embedded, kXor);

  // One changed byte inside the embedded file no longer matches the recorded SHA-256.
  std::string damaged = text;
  // Finds the end of the embedded bytes: the last input row "1 1" followed by the four targets.
  const std::size_t at = damaged.find("1 1\n0\n1\n1\n0\n");
  ASSERT_NE(at, std::string::npos);
  // One digit replaces another, so the size still agrees with the recorded one and only the digest
  // can reveal the change.
  damaged[at] = '0';
  const NetworkFileResult r = ReadNetworkText(damaged, "f.qnet", file);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("does not match its SHA-256"), std::string::npos) << r.Message;
}

// ---- Refusals ----

struct Damage {
  const char* Name;
  // A plain function pointer, so the lambdas in the list must not capture anything. The text comes
  // by value and each case may change it freely.
  std::string (*Apply)(std::string text);
  const char* Message;  // what the message must hold, the line included
};

// Changes the first occurrence only. If the piece is not there, the returned sentence is no
// network file at all, so the case fails on its message instead of running on undamaged text.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "fixture does not hold " + std::string(from);
  return text.replace(at, from.size(), to);
}

// The xor network of RunSetup{} saved after 10 epochs, with lines numbered as the tests expect.
std::string SavedXor() {
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  Train(s, RunSetup{}, 10);
  return NetworkFileText(s, RecordOf(kXor, "xor.net"));
}

class NetworkFileRefusal : public ::testing::TestWithParam<Damage> {};

TEST_P(NetworkFileRefusal, NamesTheLineAndChangesNothing) {
  const std::string text = GetParam().Apply(SavedXor());
  NetworkFile file;
  // Markers that a refused read must leave alone: the result may be filled in only once the whole
  // text has been accepted.
  file.Network.NetworkType = "untouched";
  file.Patterns.Name = "untouched";
  NetworkFileLimits limits;
  // 1 << 20 bytes is the "1 MB available" that the memory case expects in its message; the small
  // xor network fits well within it.
  limits.MemoryBytes = 1 << 20;
  const NetworkFileResult r = ReadNetworkText(text, "xor.qnet", file, limits);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find(GetParam().Message), std::string::npos) << r.Message;
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the file's name.
  EXPECT_EQ(r.Message.rfind("The network file \"xor.qnet\"", 0), 0u) << r.Message;
  EXPECT_EQ(file.Network.NetworkType, "untouched");
  EXPECT_EQ(file.Patterns.Name, "untouched");
}

// Lines of SavedXor(): 1 format, 2 type, 3-5 counts, 6 direct, 7-8 unit types, 9-10 thresholds,
// 11 input-hidden header, 12-13 its rows, 14 hidden-output header, 15-16 its rows, 17 rate ...
INSTANTIATE_TEST_SUITE_P(
    EachFault, NetworkFileRefusal,
    ::testing::Values(
        Damage{"AnotherFormat", [](std::string) { return std::string("1 2 2 4\n0 0\n"); },
               "line 1: this is not a network file"},
        Damage{"Empty", [](std::string) { return std::string(); }, "line 1: the file ends here"},
        Damage{"NewerVersion", [](std::string in) { return Replace(in, "quorvel-network 1\n", "quorvel-network 2\n"); },
               "line 1: the file is of version 2 of the format, newer than this program reads (1)"},
        Damage{"VersionNotANumber",
               [](std::string in) { return Replace(in, "quorvel-network 1\n", "quorvel-network one\n"); },
               "line 1: the version \"one\" is not a whole number"},
        Damage{"CutInsideWeights", [](std::string in) { return in.substr(0, in.find("hidden-output-weights")); },
               "line 14: the file ends here, before \"hidden-output-weights\" (it is cut short)"},
        Damage{"CutMidLine", [](std::string in) { return in.substr(0, in.find("learning-rate") + 5); },
               "line 17: the file ends in the middle of this line"},
        Damage{"NoEnd", [](std::string in) { return in.substr(0, in.rfind("end\n")); }, "before \"end\""},
        Damage{"RowTooShort",
               [](std::string in) {
                 // The first line break after the header, plus one, is the start of row 1. Erasing
                 // from its first blank to the end of the line leaves one number where two are
                 // expected.
                 const std::size_t row = in.find('\n', in.find("input-hidden-weights")) + 1;
                 return in.erase(in.find(' ', row), in.find('\n', row) - in.find(' ', row));
               },
               "line 12: input-hidden-weights row 1: 2 numbers expected, 1 found"},
        Damage{"RowTooLong",
               [](std::string in) {
                 // The inner search finds the end of the header line and the outer one the end of
                 // row 1, so " 0.5" becomes a second number in a row that should hold one.
                 return in.insert(in.find('\n', in.find('\n', in.find("hidden-output-weights")) + 1), " 0.5");
               },
               "line 15: hidden-output-weights row 1: 1 numbers expected, more found"},
        Damage{"ThresholdCountLow", [](std::string in) {
                 const std::size_t at = in.find("hidden-thresholds");
                 return in.replace(at, in.find('\n', at) - at, "hidden-thresholds 0.5");
               },
               "line 9: hidden-thresholds: 2 numbers expected, 1 found"},
        Damage{"HiddenCountDisagrees", [](std::string in) { return Replace(in, "hidden 2\n", "hidden 3\n"); },
               "line 7: \"hidden-unit-types\": 3 unit types expected, 2 found"},
        Damage{"WeightNotANumber",
               [](std::string in) {
                 const std::size_t row = in.find('\n', in.find("input-hidden-weights")) + 1;
                 // A decimal comma must be refused, not read as 0 with the rest dropped.
                 return in.replace(row, in.find(' ', row) - row, "0,25");
               },
               "line 12: input-hidden-weights row 1 value 1 \"0,25\" is not a number"},
        Damage{"RateNotANumber", [](std::string in) { return Replace(in, "learning-rate 0.5", "learning-rate x"); },
               "line 17: \"learning-rate\" \"x\" is not a number"},
        Damage{"RateNoNumber", [](std::string in) { return Replace(in, "learning-rate 0.5", "learning-rate nan"); },
               "line 17: \"learning-rate\" \"nan\" is not a finite number"},
        Damage{"HitCriterionInfinite",
               [](std::string in) {
                 // Replaces the line up to its end, so the case does not depend on the value that
                 // was saved.
                 const std::size_t at = in.find("hit-criterion ");
                 return in.replace(at, in.find('\n', at) - at, "hit-criterion inf");
               },
               "\"hit-criterion\" \"inf\" is not a finite number"},
        Damage{"NumberTooLarge", [](std::string in) { return Replace(in, "learning-rate 0.5", "learning-rate 1e999"); },
               "line 17: \"learning-rate\" \"1e999\" is too large or too small"},
        Damage{"CountNegative", [](std::string in) { return Replace(in, "inputs 2\n", "inputs -2\n"); },
               "line 3: \"inputs\" \"-2\" is out of range (0 to 32767)"},
        Damage{"KeyMisspelt", [](std::string in) { return Replace(in, "outputs 1\n", "output 1\n"); },
               "line 5: expected \"outputs\", found \"output\""},
        Damage{"FlagNotYesOrNo",
               [](std::string in) { return Replace(in, "direct-connections no", "direct-connections maybe"); },
               "line 6: \"direct-connections\" must be yes or no, not \"maybe\""},
        Damage{"HistoryCountTooLarge",
               [](std::string in) {
                 // One more than the largest count allowed, so the case tests the limit itself.
                 const std::size_t at = in.find("sse-history ");
                 return in.replace(at, in.find('\n', at) - at, "sse-history 2001");
               },
               "\"sse-history\" \"2001\" is out of range (0 to 2000)"},
        Damage{"HistoryCut",
               [](std::string in) {
                 // Announcing one entry leaves the next entry's line to be read as the following
                 // key. That line starts with its epoch, 10, the last one SavedXor trains, which
                 // is why the message names "10".
                 const std::size_t at = in.find("sse-history ");
                 return in.replace(at, in.find('\n', at) - at, "sse-history 1");
               },
               "expected \"pattern-file-name\", found \"10\""},
        Damage{"BadDigest",
               [](std::string in) {
                 const std::size_t at = in.find("pattern-file-sha256 ");
                 return in.replace(at, in.find('\n', at) - at, "pattern-file-sha256 ABC");
               },
               "must be 64 lowercase hexadecimal digits"},
        Damage{"TooLargeForMemory",
               [](std::string in) {
                 // 30000 x 30000 weights of 8 bytes are 7.2 GB. Both counts are within the 32767
                 // allowed, so only the memory check can refuse them. It must also come before the
                 // unit types are read, since the file still lists just two and would otherwise be
                 // refused for that.
                 return Replace(Replace(in, "inputs 2\n", "inputs 30000\n"), "hidden 2\n", "hidden 30000\n");
               },
               "needs 7.2 GB of memory, more than the 1 MB available"},
        Damage{"EmbeddedSizeCut",
               [](std::string in) { return Replace(in, "end\n", "pattern-file-embedded 32\n1 2 2 4\n"); },
               "the embedded pattern file is cut short: 32 bytes announced"},
        Damage{"SomethingAfterEnd", [](std::string in) { return in + "more\n"; }, "there is more after \"end\""},
        Damage{"SeedWord", [](std::string in) { return Replace(in, "seed fixed 7 reseeds", "seed fixed 7 again"); },
               "must be followed by the seed and \"reseeds\""}),
    NameOf<Damage>);

TEST(NetworkFile, ReadsACarriageReturnLineEndAndAPlusSign) {
  std::string text = SavedXor();
  text = Replace(text, "learning-rate 0.5\n", "learning-rate +0.5\n");
  std::string crlf;
  // Every line end becomes a carriage return and a line feed, so keys, flags and rows of weights
  // are all read with the extra character behind them.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  NetworkFile file;
  const NetworkFileResult r = ReadNetworkText(crlf, "dos.qnet", file);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(file.Network.LearningRate, 0.5);
}

// ---- Opening into the trainer's state ----

TEST(InstallNetwork, RefusesAPatternSetOfOtherCountsAndLeavesTheStateAsItWas) {
  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(SavedXor(), "xor.qnet", file).Ok);
  NetworkState s;
  // Header "2 2 2 1" gives two outputs and two inputs. The inputs agree with the xor network, so
  // the refusal rests on the outputs alone.
  LoadPatterns(s, "2 2 2 1\n0 1\n1 0\n", "two.net");
  const std::string before = Snapshot(s);
  const NetworkFileResult r = InstallNetwork(s, file, "xor.qnet");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message,
            "The network of \"xor.qnet\" has 2 inputs and 1 outputs, but the pattern file \"two.net\" has 2 inputs "
            "and 2 outputs.");
  EXPECT_EQ(Snapshot(s), before);
}

// The opened network's SSE history is of the patterns read with it: it counts as the current
// problem's (the Explore page shows it), whatever was read and not trained before.
TEST(InstallNetwork, ItsHistoryBelongsToTheProblemReadWithIt) {
  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(SavedXor(), "xor.qnet", file).Ok);
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  // Two different numbers, so that finding 5 in HistoryProblem afterwards shows that installing
  // set it from ProblemsRead.
  s.ProblemsRead = 5;
  s.HistoryProblem = 2;
  ASSERT_TRUE(InstallNetwork(s, file, "xor.qnet").Ok);
  EXPECT_GT(s.SSEHistoryCount, 0);
  EXPECT_EQ(s.HistoryProblem, 5u);
}

TEST(InstallNetwork, GivesTheSameReportByteForByte) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct connections" : "no direct connections");
    NetworkState s;
    LoadPatterns(s, kXor, "xor.net");
    RunSetup setup;
    setup.Type = "Value";
    setup.Direct = direct;
    // 50 is not a multiple of 7, so the report also covers a run whose last epoch lies off the
    // printout interval.
    setup.PrintInterval = 7;
    Train(s, setup, 50);
    RecordNetworkResponses(s);
    const ReportSections all{true, true, true, true, true, true, true};
    ReportContext context;
    // Fixed date and time texts; with the real clock the two reports could differ for that reason
    // alone.
    context.DateText = "1/2/2027";
    context.TimeText = "03:04:05";
    const std::string before = BuildResultsReport(s, all, context);

    NetworkFile file;
    ASSERT_TRUE(ReadNetworkText(NetworkFileText(s, RecordOf(kXor, "xor.net")), "xor.qnet", file).Ok);
    NetworkState opened;
    LoadPatterns(opened, kXor, "xor.net");
    ASSERT_TRUE(InstallNetwork(opened, file, "xor.qnet").Ok);
    RecordNetworkResponses(opened);  // as the post-training menu does before the report
    EXPECT_EQ(BuildResultsReport(opened, all, context), before);
  }
}

// Training N epochs, saving, opening and training M more against N + M in one go (fixed order)
// and against Continue Training in memory (random order from a fixed seed).
struct Continuation {
  const char* Name;
  bool RandomOrder;
  bool Direct;
  int N, M, PrintInterval;
};

class NetworkFileContinuation : public ::testing::TestWithParam<Continuation> {};

TEST_P(NetworkFileContinuation, TrainsOnToTheSameWeights) {
  const Continuation& c = GetParam();
  RunSetup setup;
  setup.Type = "Hybrid2";
  setup.Hidden = 3;
  setup.Direct = c.Direct;
  setup.RandomOrder = c.RandomOrder;
  setup.PrintInterval = c.PrintInterval;

  NetworkState oneGo;
  LoadPatterns(oneGo, kXor, "xor.net");
  Train(oneGo, setup, c.N + c.M);

  NetworkState inMemory;
  LoadPatterns(inMemory, kXor, "xor.net");
  Train(inMemory, setup, c.N);
  // Saved before the run in memory goes on, because Train changes the same state and a later save
  // would already hold the M extra epochs.
  const std::string saved = NetworkFileText(inMemory, RecordOf(kXor, "xor.net"));
  // Without this, Train would draw new start values. The reopened network needs no such line,
  // since InstallNetwork clears the flag.
  inMemory.FreshStart = false;
  Train(inMemory, setup, c.M);

  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(saved, "xor.qnet", file).Ok);
  NetworkState reopened;
  LoadPatterns(reopened, kXor, "xor.net");
  ASSERT_TRUE(InstallNetwork(reopened, file, "xor.qnet").Ok);
  Train(reopened, setup, c.M);

  // Compares everything, including the history, seed and reseed count: both runs stopped at N and
  // went on with the same settings.
  EXPECT_EQ(NetworkBits(reopened), NetworkBits(inMemory));
  // The weights (not the history, which records the stop at N) equal those of one run.
  auto weights = [](const NetworkState& s) {
    std::string bits = NetworkBits(s);
    // Keeps the part of the text above "settings", that is counts, type, unit types, thresholds
    // and weights.
    return bits.substr(0, bits.find("settings"));
  };
  // Holds for random order too, so the pattern order after reopening must carry on where it
  // stopped. With N = 23 and M = 19, epoch 24 must see the same order as in a single run of 42.
  EXPECT_EQ(weights(reopened), weights(oneGo));
  EXPECT_EQ(reopened.EpochsDone, c.N + c.M);
}

// 30 is a multiple of its printout interval, while 17 and 23 are not, so the network is saved both
// on and between regular printouts. M = 1 is the shortest possible continuation.
INSTANTIATE_TEST_SUITE_P(
    FixedAndRandomOrder, NetworkFileContinuation,
    ::testing::Values(Continuation{"FixedOrder", false, false, 30, 45, 10},
                      Continuation{"FixedOrderDirect", false, true, 17, 1, 5},
                      Continuation{"RandomOrder", true, false, 30, 45, 10},
                      Continuation{"RandomOrderDirectOffPrintout", true, true, 23, 19, 10}),
    NameOf<Continuation>);

TEST(NetworkFile, SaysWhenTheRunWasSeededFromTheClock) {
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  RunSetup setup;
  setup.Seed = std::nullopt;
  Train(s, setup, 5);
  const std::string text = NetworkFileText(s, RecordOf(kXor, "xor.net"));
  EXPECT_NE(text.find("\nseed clock\n"), std::string::npos);
  NetworkFile file;
  ASSERT_TRUE(ReadNetworkText(text, "f.qnet", file).Ok);
  EXPECT_FALSE(file.Network.Random.FixedSeed());
  // The seed that the start was really drawn from is still kept, although the file records no
  // fixed seed.
  EXPECT_EQ(file.Network.LastStartSeed, s.LastStartSeed);
}

// ---- Files ----

TEST(NetworkFileOnDisk, WritesReadsAndRefusesWhatIsNoFile) {
  TempFolder dir("network_file_test");
  ASSERT_FALSE(dir.Path().empty());
  NetworkState s;
  LoadPatterns(s, kXor, "xor.net");
  Train(s, RunSetup{}, 10);
  const std::string path = (dir.Path() / "xor.qnet").string();
  ASSERT_TRUE(WriteNetworkFile(path, s, RecordOf(kXor, "xor.net")).Ok);
  NetworkFile file;
  const NetworkFileResult r = ReadNetworkFile(path, file, "xor.qnet");
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(NetworkBits(file.Network), NetworkBits(s));

  // On Linux a folder can be opened for reading and only the read itself fails, so this case needs
  // a check and a message of its own.
  const NetworkFileResult folder = ReadNetworkFile(dir.Path().string(), file, "here");
  EXPECT_EQ(folder.Message, "The network file \"here\" cannot be opened: it is a folder, not a file.");
  const NetworkFileResult missing = ReadNetworkFile((dir.Path() / "none.qnet").string(), file, "none.qnet");
  EXPECT_EQ(missing.Message, "The network file \"none.qnet\" cannot be opened: No such file or directory.");
  NetworkFileLimits small;
  // Fewer bytes than the saved file has, so a file that was read without trouble above is now
  // refused for its size alone.
  small.MemoryBytes = 100;
  const NetworkFileResult large = ReadNetworkFile(path, file, "xor.qnet", small);
  EXPECT_NE(large.Message.find("is too large to read"), std::string::npos) << large.Message;

  // A save that cannot be made leaves the older file whole.
  const std::string older = (dir.Path() / "xor.qnet").string();
  const NetworkFileResult intoMissingFolder =
      WriteNetworkFile((dir.Path() / "no such folder" / "x.qnet").string(), s, RecordOf(kXor, "xor.net"));
  EXPECT_FALSE(intoMissingFolder.Ok);
  EXPECT_NE(intoMissingFolder.Message.find("\"x.qnet\""), std::string::npos) << intoMissingFolder.Message;
  EXPECT_TRUE(ReadNetworkFile(older, file).Ok);
}

TEST(NetworkFileOnDisk, RecordsThePatternFileWithOrWithoutItsBytes) {
  TempFolder dir("network_file_test");
  const std::string path = (dir.Path() / "xor.net").string();
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before it is recorded. Binary mode keeps the line ends as they are, so the size equals
  // strlen(kXor).
  std::ofstream(path, std::ios::binary) << kXor;
  PatternFileRecord plain, embedded;
  ASSERT_TRUE(RecordPatternFile(path, false, plain).Ok);
  ASSERT_TRUE(RecordPatternFile(path, true, embedded).Ok);
  EXPECT_EQ(plain.Name, "xor.net");
  EXPECT_EQ(plain.Size, std::strlen(kXor));
  EXPECT_EQ(plain.Sha256, Sha256Hex(std::string_view(kXor)));
  EXPECT_FALSE(plain.Embedded);
  EXPECT_EQ(embedded.Sha256, plain.Sha256);
  // value_or makes missing bytes show up as a failed comparison; reading an empty optional
  // directly would be undefined.
  EXPECT_EQ(embedded.Embedded.value_or(""), kXor);
  PatternFileRecord none;
  EXPECT_FALSE(RecordPatternFile((dir.Path() / "gone.net").string(), false, none).Ok);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The example network a teacher hands out: opened from its own bytes, it answers every xor
// pattern on the right side of 0.5 and within the hit criterion, as its file says.
TEST(ExampleNetwork, XorWithValueUnitsOpensAndRecallsEveryPattern) {
  NetworkFile file;
  const NetworkFileResult read = ReadNetworkFile(std::string(QUORVEL_EXAMPLES) + "/xor-value.qnet", file);
  ASSERT_TRUE(read.Ok) << read.Message;
  EXPECT_EQ(file.Network.NetworkType, "Value");
  ASSERT_TRUE(file.Patterns.Embedded);
  std::ifstream beside(std::string(QUORVEL_EXAMPLES) + "/xor.net", std::ios::binary);
  // The extra parentheses around the first argument keep the compiler from taking this line as the
  // declaration of a function. If the file cannot be opened, the string is empty and the
  // comparison below fails.
  const std::string xor_((std::istreambuf_iterator<char>(beside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(*file.Patterns.Embedded, xor_);  // the same problem as the example pattern file

  NetworkState s;
  // The patterns must be read first, because InstallNetwork checks the network's inputs and
  // outputs against the pattern set in the state.
  LoadPatterns(s, *file.Patterns.Embedded, file.Patterns.Name);
  ASSERT_TRUE(InstallNetwork(s, file, "xor-value.qnet").Ok);
  RecordNetworkResponses(s);
  // A hit is counted for each target value, so four patterns with one output need four hits.
  EXPECT_EQ(s.Hits, s.NumTargetValues);
  for (int p = 1; p <= s.NumPatterns; ++p)
    EXPECT_EQ(s.OutputResponses(p, 1) > 0.5, s.TargetPatterns(p, 1) > 0.5) << "pattern " << p;
  EXPECT_EQ(s.TotalSSE, file.Network.TotalSSE);  // recorded again from the weights, bit for bit
}

}  // namespace
}  // namespace quorvel
