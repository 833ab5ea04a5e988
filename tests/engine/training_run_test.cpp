// The training run: the check of the setup entries and the epoch loop with its stopping rules,
// printouts, colours and SSE history, driven through a recording observer.

#include "engine/training_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activation.h"
#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_epoch.h"

namespace quorvel {
namespace {

// Two inputs, two hidden units, one output: exclusive or.
constexpr const char* kXor = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";
// One input copied to one output, no hidden units: learnt quickly through direct connections.
constexpr const char* kCopy = "1 0 1 2\n0\n1\n0\n1\n";

// ---- Whole-state comparison for "nothing changed" -------------------------------------------

void Dump(std::ostringstream& out, const char* name, const Matrix& m) {
  // The last indices go first, so a table rebuilt in another size shows as changed even when it
  // holds nothing but zeros. LastRow and LastCol are indices, not counts, hence the inclusive
  // loops, which take in row 0 and column 0 as well.
  out << name << ' ' << m.LastRow() << 'x' << m.LastCol() << ':';
  for (int r = 0; r <= m.LastRow(); ++r)
    for (int c = 0; c <= m.LastCol(); ++c) out << ' ' << m(r, c);
  out << '\n';
}

// Walks the whole vector, so element 0 is compared along with the numbered units. The size at the
// front makes a resized layer differ even if the records it shares with the old one are equal.
void Dump(std::ostringstream& out, const char* name, const std::vector<UnitRecord>& units) {
  out << name << ' ' << units.size() << ':';
  for (const UnitRecord& u : units)
    out << " {" << u.UnitType << ' ' << u.NetInput << ' ' << u.Threshold << ' ' << u.Activity << ' ' << u.Target
        << ' ' << u.Error << '}';
  out << '\n';
}

// Every field of the state (except the generator) as text to full precision.
std::string Snapshot(const NetworkState& s) {
  std::ostringstream out;
  // Seventeen significant digits tell any two different doubles apart. With the stream's default
  // of six, 0.375 and 0.3750001 would both print as 0.375, and a changed value could pass for an
  // unchanged one.
  out.precision(17);
  out << s.NumOutputs << ' ' << s.NumHidden << ' ' << s.NumInputs << ' ' << s.NumPatterns << ' '
      << s.NumTargetValues << ' ' << s.PatternFileName << '\n';
  Dump(out, "InputPatterns", s.InputPatterns);
  Dump(out, "TargetPatterns", s.TargetPatterns);
  Dump(out, "HiddenResponses", s.HiddenResponses);
  Dump(out, "OutputResponses", s.OutputResponses);
  for (auto v : s.PatternOrder) out << v << ' ';
  out << '\n';
  Dump(out, "InputUnits", s.InputUnits);
  Dump(out, "HiddenUnits", s.HiddenUnits);
  Dump(out, "OutputUnits", s.OutputUnits);
  Dump(out, "InputHiddenWeights", s.InputHiddenWeights);
  Dump(out, "HiddenOutputWeights", s.HiddenOutputWeights);
  Dump(out, "InputOutputWeights", s.InputOutputWeights);
  out << s.DirectConnections << ' ' << s.NetworkType << ' ' << s.LearningRate << ' ' << s.WeightStartMin << ' '
      << s.WeightStartMax << ' ' << s.WeightStartSign << ' ' << s.ThresholdStartMin << ' ' << s.ThresholdStartMax
      << ' ' << s.ThresholdStartSign << ' ' << s.RandomizeOrder << ' ' << s.FreezeThresholds << ' '
      << s.StopAtMaxEpochs << ' ' << s.StopAtAllHits << ' ' << s.MaxEpochs << ' ' << s.PrintInterval << ' '
      << s.HitCriterion << ' ' << s.SkipHiddenCount << ' ' << s.NewFileMismatch << ' ' << s.ResultsFileName
      << '\n';
  // FreshStart is part of the comparison, so a test has to set it before it takes its first
  // snapshot.
  out << s.FreshStart << ' ' << s.EpochsDone << ' ' << s.TotalSSE << ' ' << s.Hits << ' ' << s.SSEHistoryCount
      << ':';
  // Prints every slot of the history, not just the first SSEHistoryCount, so a write into a slot
  // that is not counted yet also shows as a change.
  for (const SSEEntry& e : s.SSEHistory) out << ' ' << e.Epoch << '/' << e.SSE;
  out << '\n';
  return out.str();
}

// ---- A state as the setup page leaves it ------------------------------------------------------

// Reads the pattern text and sets what the setup page's load sets, with a deterministic seed
// source so that every run of a test trains the same way.
void LoadForSetup(NetworkState& s, const char* patterns) {
  // ASSERT_TRUE may stand only in a function that returns void, so the state is filled through a
  // reference. On failure it leaves this helper, not the test that called it.
  ASSERT_TRUE(ReadPatternText(s, patterns, "test.net"));
  AllocateNetwork(s);
  s.NetworkType = std::string(kIntDev);
  s.RandomizeOrder = true;
  s.FreezeThresholds = false;
  s.WeightStartMin = 0.0;
  s.WeightStartMax = 0.1;
  s.WeightStartSign = std::string(kSignBoth);
  s.ThresholdStartMin = 0.0;
  s.ThresholdStartMax = 0.0;
  s.ThresholdStartSign = std::string(kSignBoth);
  s.FreshStart = true;
  // The counter lives inside the lambda, which is why it is mutable: successive calls give 7919,
  // 15838, 23757 and so on. Each call of LoadForSetup installs a new counter that begins at 0, so
  // the seeds do not depend on which tests ran earlier.
  s.Random.SetSeedSource([n = std::uint64_t{0}]() mutable { return ++n * 7919; });
}

// The setup page's design texts, with a given epoch count and printout interval.
TrainingEntries Entries(const std::string& sweeps = "1000", const std::string& print = "100") {
  // The two stopping ticks and the connection choice are not set here and keep the defaults of
  // TrainingEntries. Tests rely on those being both rules ticked and no direct connections, and a
  // test that needs an exact number of epochs unticks the all-hits rule itself.
  TrainingEntries e;
  e.SweepsBox = sweeps;
  e.LRateBox = "0.50";
  e.HiddenUnitsBox = "2";
  e.PrintSweepsBox = print;
  e.MinErrorBox = "0.01";
  return e;
}

// Records every call in order: S (started), T (tick), P (printout), Q (stop question), E (ended).
class RecordingObserver : public TrainingObserver {
 public:
  // Answers "stop" at the question of this epoch of the run (0: never).
  int StopAtQuestion = 0;

  // One letter per call, in the order received, so a single string comparison checks both the
  // order and the number of calls.
  std::string Events;
  bool ProgressShown = false;
  // Starts at a value no run reports, so a missing RunStarted call cannot be taken for a bar with
  // maximum 0.
  std::int32_t ProgressMaximum = -1;
  std::vector<std::int32_t> Ticks;
  std::vector<Printout> Printouts;
  Printout Final;

  void RunStarted(bool progressShown, std::int32_t progressMaximum) override {
    Events += 'S';
    ProgressShown = progressShown;
    ProgressMaximum = progressMaximum;
  }
  void EpochTick(std::int32_t progressValue) override {
    Events += 'T';
    Ticks.push_back(progressValue);
  }
  void PrintedOut(const Printout& printout) override {
    Events += 'P';
    Printouts.push_back(printout);
  }
  bool StopRequested() override {
    Events += 'Q';
    ++questions_;
    // The run asks once per epoch, so the n-th question belongs to the n-th epoch of this run, not
    // to EpochsDone. In a continued run after 1000 epochs, a value of 5 would stop at epoch 1005.
    // The test for greater than zero keeps 0 meaning never.
    return StopAtQuestion > 0 && questions_ == StopAtQuestion;
  }
  void RunEnded(const Printout& final) override {
    Events += 'E';
    Final = final;
  }

 private:
  // Is not reset by RunStarted, so an observer counts correctly for one run; the tests create a
  // second one for a continued run.
  int questions_ = 0;
};

// The start-training button after its entries were taken: check, start values, run.
ValidationResult StartTraining(NetworkState& s, const TrainingEntries& e, TrainingObserver& observer) {
  // Must come before the check, which reads this flag to decide whether the hidden-units box
  // counts and whether the epoch limit starts from 0.
  s.FreshStart = true;
  ValidationResult v = ValidateTrainingSetup(s, e, NumberSeparators{});
  if (!v) return v;
  // Start values follow the check because a fresh check builds new weight tables filled with
  // zeros. Drawn earlier, they would be lost with the old tables. After a refusal the function has
  // already returned, so the old weights stay.
  InitializeWeights(s);
  InitializeThresholds(s);
  RunTraining(s, observer, v.ProgressMaximum);
  return v;
}

// The continue-training button.
ValidationResult ContinueTraining(NetworkState& s, const TrainingEntries& e, TrainingObserver& observer) {
  // Leaves the weights, thresholds and EpochsDone as they are, so training goes on from the
  // present network. The check then adds the sweeps box to EpochsDone to get the new limit.
  s.FreshStart = false;
  ValidationResult v = ValidateTrainingSetup(s, e, NumberSeparators{});
  if (!v) return v;
  RunTraining(s, observer, v.ProgressMaximum);
  return v;
}

// The history counts from 1: slot 0 is skipped and slot SSEHistoryCount is included. A history of
// two entries therefore reads slots 1 and 2.
std::vector<double> HistoryEpochs(const NetworkState& s) {
  std::vector<double> epochs;
  for (int k = 1; k <= s.SSEHistoryCount; ++k) epochs.push_back(s.SSEHistory[static_cast<std::size_t>(k)].Epoch);
  return epochs;
}

// ---- Refusals ---------------------------------------------------------------------------------

// The control a refusal puts a usable value back into.
enum class Rewritten { SweepsBox, LRateBox, HiddenUnitsBox, PrintSweepsBox, BothStoppingBoxes };

// One refused entry and what the user should see for it. The case name is also used as the test's
// name, so it has to be unique and made of letters and digits.
struct RefusalCase {
  const char* Name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and write their
  // texts as literals.
  void (*Change)(TrainingEntries&);
  std::string Text;
  std::string Title;
  Rewritten Control;
  // Empty for the refusal that ticks the two stopping boxes, since that one puts no text back.
  const char* NewText;  // for a box
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }


// Gives the replacement text for the control the case names and nullopt for the rest. Comparing
// all four boxes through it therefore also checks that a refusal leaves the other three alone.
std::optional<std::string> ExpectedText(const RefusalCase& c, Rewritten control) {
  if (c.Control != control) return std::nullopt;
  return std::string(c.NewText);
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// A trained-looking state whose every setting differs from what the entries would set, so any
// field taken over before the refusal shows in the comparison.
void PrepareDifferingState(NetworkState& s) {
  LoadForSetup(s, kXor);
  InitializeWeights(s);
  InitializeThresholds(s);
  AllocateDirectConnections(s);
  // A marker in a table that is switched off by the next line. If a check replaced the table and
  // failed to put the old one back, the marker would be gone and the snapshots would differ. The
  // number is exact in binary, so it can be compared for equality.
  s.InputOutputWeights(1, 1) = 0.375;
  s.DirectConnections = false;
  s.LearningRate = 0.25;
  s.StopAtMaxEpochs = false;
  s.StopAtAllHits = false;
  // This and the settings around it differ from what Entries gives: 77 against 1000 epochs, 7
  // against 100 for the interval, 0.3 against 0.01 for the criterion. An equal value would hide an
  // assignment made too early.
  s.MaxEpochs = 77;
  s.PrintInterval = 7;
  s.HitCriterion = 0.3;
  s.EpochsDone = 40;
  // Counts the two entries written below, which sit in slots 1 and 2, the second at epoch 40 to
  // agree with EpochsDone.
  s.SSEHistoryCount = 2;
  s.SSEHistory[1] = {0.0, 1.5};
  s.SSEHistory[2] = {40.0, 0.9};
}

// Each case spoils one entry, or a few, of an otherwise acceptable form and compares the whole
// state before and after. FreshStart is still true from LoadForSetup, so an accepted form would
// rebuild the hidden layer and the direct connections.
TEST_P(Refusal, ShowsItsMessageRewritesItsBoxAndChangesNothing) {
  const RefusalCase& c = GetParam();
  NetworkState s;
  PrepareDifferingState(s);
  TrainingEntries e = Entries();
  // Differs from the two hidden units of the pattern file, so a layer built before the refusal
  // would show up. It is set before Change runs, which lets a case put its own text in this box.
  e.HiddenUnitsBox = "5";
  e.ConnectionYes = true;
  c.Change(e);
  const std::string before = Snapshot(s);

  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});

  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message.Text, c.Text);
  EXPECT_EQ(r.Message.Title, c.Title);
  EXPECT_EQ(r.Message.Icon, MessageIcon::Exclamation);
  EXPECT_EQ(r.Message.Buttons, MessageButtons::Ok);
  EXPECT_EQ(r.SweepsBox, ExpectedText(c, Rewritten::SweepsBox));
  EXPECT_EQ(r.LRateBox, ExpectedText(c, Rewritten::LRateBox));
  EXPECT_EQ(r.HiddenUnitsBox, ExpectedText(c, Rewritten::HiddenUnitsBox));
  EXPECT_EQ(r.PrintSweepsBox, ExpectedText(c, Rewritten::PrintSweepsBox));
  EXPECT_EQ(r.TickBothStoppingBoxes, c.Control == Rewritten::BothStoppingBoxes);
  EXPECT_EQ(Snapshot(s), before);
}

// Epoch entries have two refusal texts. This one is for entries of zero or less, such as 0 and -5;
// the next is for positive entries that round to zero, such as 0.3 and 0.5.
const char* const kEpochsZero = "Maximum number of training epochs must be greater than zero.";
const char* const kEpochsRound = "Maximum number of training epochs must be at least one.";
const char* const kNoStop = "At least one box for method of ending training must be checked.";
const char* const kRateNegative = "Learning rate cannot be negative";
const char* const kHiddenNegative = "Number of hidden units cannot be negative.";
const char* const kHiddenTooMany = "Number of hidden units cannot be greater than 32767.";
// The interval has a single text for both situations: 0, -3 and 0.4, which rounds to 0, are all
// refused with it.
const char* const kPrintZero = "Number of epochs between printouts must be greater than zero.";
const char* const kPrintTooMany = "Number of epochs between printouts cannot be greater than 32767.";

INSTANTIATE_TEST_SUITE_P(
    Entries, Refusal,
    ::testing::Values(
        RefusalCase{"EpochsZero", [](TrainingEntries& e) { e.SweepsBox = "0"; }, kEpochsZero, "Maximum Epochs", Rewritten::SweepsBox, "1"},
        RefusalCase{"EpochsNegative", [](TrainingEntries& e) { e.SweepsBox = "-5"; }, kEpochsZero, "Maximum Epochs",
                    Rewritten::SweepsBox, "1"},
        RefusalCase{"EpochsRoundToZero", [](TrainingEntries& e) { e.SweepsBox = "0.3"; }, kEpochsRound,
                    "Maximum Epochs", Rewritten::SweepsBox, "1"},
        RefusalCase{"EpochsHalfRoundsToEvenZero", [](TrainingEntries& e) { e.SweepsBox = "0.5"; }, kEpochsRound,
                    "Maximum Epochs", Rewritten::SweepsBox, "1"},
        RefusalCase{"EpochsCheckedBeforeLearningRate",
                    [](TrainingEntries& e) {
                      // Both entries are bad, and the epochs message wins. The expected LRateBox
                      // is empty, so the second fault must not be reported or rewritten at the
                      // same time.
                      e.SweepsBox = "0";
                      e.LRateBox = "-1";
                    },
                    kEpochsZero, "Maximum Epochs", Rewritten::SweepsBox, "1"},
        RefusalCase{"NoStoppingRule",
                    [](TrainingEntries& e) {
                      e.StopAtMaxEpochsTicked = false;
                      e.StopAtAllHitsTicked = false;
                    },
                    kNoStop, "No stopping method set", Rewritten::BothStoppingBoxes, ""},
        RefusalCase{"NoStoppingRuleWithZeroEpochs",
                    [](TrainingEntries& e) {
                      // With neither rule ticked the zero in the epochs box does not matter: the
                      // missing stopping rule is what gets reported, and the box keeps its 0.
                      e.StopAtMaxEpochsTicked = false;
                      e.StopAtAllHitsTicked = false;
                      e.SweepsBox = "0";
                    },
                    kNoStop, "No stopping method set", Rewritten::BothStoppingBoxes, ""},
        RefusalCase{"NegativeLearningRate", [](TrainingEntries& e) { e.LRateBox = "-1"; }, kRateNegative,
                    "Learning Rate", Rewritten::LRateBox, "0.10"},
        RefusalCase{"TinyNegativeLearningRate", [](TrainingEntries& e) { e.LRateBox = "-1E-300"; }, kRateNegative,
                    "Learning Rate", Rewritten::LRateBox, "0.10"},
        RefusalCase{"NegativeHiddenUnits", [](TrainingEntries& e) { e.HiddenUnitsBox = "-1"; }, kHiddenNegative,
                    "Hidden Units", Rewritten::HiddenUnitsBox, "2"},
        RefusalCase{"SlightlyNegativeHiddenUnits", [](TrainingEntries& e) { e.HiddenUnitsBox = "-0.2"; },
                    kHiddenNegative, "Hidden Units", Rewritten::HiddenUnitsBox, "2"},
        RefusalCase{"TooManyHiddenUnits", [](TrainingEntries& e) { e.HiddenUnitsBox = "32768"; }, kHiddenTooMany,
                    "Hidden Units", Rewritten::HiddenUnitsBox, "2"},
        RefusalCase{"PrintIntervalZero", [](TrainingEntries& e) { e.PrintSweepsBox = "0"; }, kPrintZero,
                    "Printout Interval", Rewritten::PrintSweepsBox, "1"},
        RefusalCase{"PrintIntervalRoundsToZero", [](TrainingEntries& e) { e.PrintSweepsBox = "0.4"; }, kPrintZero,
                    "Printout Interval", Rewritten::PrintSweepsBox, "1"},
        RefusalCase{"PrintIntervalNegative", [](TrainingEntries& e) { e.PrintSweepsBox = "-3"; }, kPrintZero,
                    "Printout Interval", Rewritten::PrintSweepsBox, "1"},
        RefusalCase{"PrintIntervalTooLong", [](TrainingEntries& e) { e.PrintSweepsBox = "32768"; }, kPrintTooMany,
                    "Printout Interval", Rewritten::PrintSweepsBox, "32767"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.Name); });

// The limits themselves are accepted.
TEST(Validation, AcceptsTheLargestHiddenCountAndPrintInterval) {
  NetworkState s;
  // One input, one output and two patterns keep the tables small although the hidden layer has
  // 32767 units.
  LoadForSetup(s, kCopy);
  TrainingEntries e = Entries("1", "32767");
  e.HiddenUnitsBox = "32767";
  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});
  ASSERT_TRUE(r.Ok) << r.Message.Text;
  EXPECT_EQ(s.NumHidden, 32767);
  EXPECT_EQ(s.PrintInterval, 32767);
}

// Epoch entries that are refused with the maximum-epochs rule are accepted without it.
TEST(Validation, EpochEntryIsNotCheckedWithoutTheMaximumEpochsRule) {
  for (const char* sweeps : {"0", "-5", "0.3"}) {
    NetworkState s;
    LoadForSetup(s, kXor);
    // A value that none of the three entries could produce, so the later comparison shows that the
    // limit was left alone rather than set to 0 or to a rounded entry.
    s.MaxEpochs = 77;
    TrainingEntries e = Entries(sweeps);
    e.StopAtMaxEpochsTicked = false;
    const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});
    ASSERT_TRUE(r.Ok) << sweeps << ": " << r.Message.Text;
    EXPECT_FALSE(s.StopAtMaxEpochs);
    EXPECT_TRUE(s.StopAtAllHits);
    EXPECT_EQ(s.MaxEpochs, 77) << "the limit is not taken without its rule";
  }
}

// ---- Errors: text that is not a number, numbers out of range, lack of memory ------------------

constexpr const char* kErrorHead =
    "This version of the code has encountered an error.\r"
    "It would be helpful if you could report this error to ";
// Second half of the fixed wording. The full message is the head, a contact address, this tail,
// the error's description and one closing space.
constexpr const char* kErrorTail =
    "\rPlease include the following error message as well as\r"
    "where the error occured and what version of windows you are using:\r";

// An entry that ends in the error box instead of a refusal. Fresh selects between a new start and
// a continued run, because one overflow depends on the epochs already done.
struct ErrorCase {
  const char* Name;
  bool Fresh;
  void (*Change)(TrainingEntries&);
  const char* Description;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }


class ValidationError : public ::testing::TestWithParam<ErrorCase> {};

// Unlike a refusal, an error has no title and no icon and puts nothing back into a box. What the
// two have in common is that the state must come out exactly as it went in.
TEST_P(ValidationError, ShowsTheErrorBoxAndChangesNothing) {
  const ErrorCase& c = GetParam();
  NetworkState s;
  PrepareDifferingState(s);
  // Needed for the continued overflow case: 2147483000 fits into 32 bits by itself, but 1000 +
  // 2147483000 = 2147484000 is above 2147483647. The fresh cases start counting at 0 and are not
  // affected.
  s.EpochsDone = 1000;
  s.FreshStart = c.Fresh;
  TrainingEntries e = Entries();
  e.HiddenUnitsBox = "5";
  e.ConnectionYes = true;
  c.Change(e);
  const std::string before = Snapshot(s);

  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});

  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message.Title, "");
  EXPECT_EQ(r.Message.Icon, MessageIcon::None);
  EXPECT_EQ(r.Message.Buttons, MessageButtons::Ok);
  const std::string& text = r.Message.Text;
  const std::string head = kErrorHead;
  const std::string tail = std::string(kErrorTail) + c.Description + " ";
  // Guards the subtractions below. The sizes are unsigned, so a message shorter than head and tail
  // together would wrap to a huge length; the strict comparison also demands that something stands
  // between them.
  ASSERT_GT(text.size(), head.size() + tail.size());
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Whatever lies between head and tail is taken as the address. It is checked for its form only,
  // so the test does not depend on the actual address.
  const std::string address = text.substr(head.size(), text.size() - head.size() - tail.size());
  EXPECT_NE(address.find('@'), std::string::npos) << address;
  EXPECT_EQ(address.find('\r'), std::string::npos) << address;
  EXPECT_FALSE(r.SweepsBox || r.LRateBox || r.HiddenUnitsBox || r.PrintSweepsBox || r.TickBothStoppingBoxes);
  EXPECT_EQ(Snapshot(s), before);
}

// Text that cannot be read as a number gives Type mismatch, and this includes an empty epochs box.
// A number that is too large gives Overflow, be it beyond a double, as 1E400, or beyond 32 bits,
// as 3000000000.
INSTANTIATE_TEST_SUITE_P(
    Entries, ValidationError,
    ::testing::Values(
        ErrorCase{"EpochsTextWithoutItsRule", true,
                  [](TrainingEntries& e) {
                    // The epochs box must hold a number even when its rule is off. Without the
                    // rule the range check is dropped, not the reading of the text.
                    e.SweepsBox = "many";
                    e.StopAtMaxEpochsTicked = false;
                  },
                  "Type mismatch"},
        ErrorCase{"EpochsEmpty", true, [](TrainingEntries& e) { e.SweepsBox = ""; }, "Type mismatch"},
        ErrorCase{"EpochsBeyondDouble", true, [](TrainingEntries& e) { e.SweepsBox = "1E400"; }, "Overflow"},
        ErrorCase{"EpochsBeyond32Bits", true, [](TrainingEntries& e) { e.SweepsBox = "3000000000"; }, "Overflow"},
        ErrorCase{"ContinuedEpochsBeyond32Bits", false, [](TrainingEntries& e) { e.SweepsBox = "2147483000"; },
                  "Overflow"},
        ErrorCase{"LearningRateText", true, [](TrainingEntries& e) { e.LRateBox = "fast"; }, "Type mismatch"},
        ErrorCase{"LearningRateOtherDecimalSeparator", true, [](TrainingEntries& e) { e.LRateBox = "0,5"; },
                  "Type mismatch"},
        ErrorCase{"HiddenUnitsText", true, [](TrainingEntries& e) { e.HiddenUnitsBox = "two"; }, "Type mismatch"},
        ErrorCase{"HiddenUnitsBeyond32Bits", true, [](TrainingEntries& e) { e.HiddenUnitsBox = "1E10"; },
                  "Overflow"},
        ErrorCase{"PrintIntervalText", true, [](TrainingEntries& e) { e.PrintSweepsBox = "10x"; }, "Type mismatch"},
        ErrorCase{"PrintIntervalBeyond32Bits", true, [](TrainingEntries& e) { e.PrintSweepsBox = "5E9"; },
                  "Overflow"},
        ErrorCase{"HitCriterionBlank", true, [](TrainingEntries& e) { e.MinErrorBox = " "; }, "Type mismatch"},
        ErrorCase{"HitCriterionText", true, [](TrainingEntries& e) { e.MinErrorBox = "small"; }, "Type mismatch"},
        // A bad entry in a later box is found even though the hidden layer would come first.
        ErrorCase{"ErrorAfterHiddenUnits", true,
                  [](TrainingEntries& e) {
                    // Nine hidden units would be acceptable and would change the tables, so an
                    // unchanged snapshot proves that the last box was read before the layer was
                    // built.
                    e.HiddenUnitsBox = "9";
                    e.MinErrorBox = "?";
                  },
                  "Type mismatch"}),
    [](const ::testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.Name); });

// A continued run does not read the hidden-units box at all.
TEST(Validation, ContinuedRunIgnoresTheHiddenUnitsBoxAndConnectionChoice) {
  NetworkState s;
  PrepareDifferingState(s);
  s.FreshStart = false;
  TrainingEntries e = Entries("500");
  e.HiddenUnitsBox = "not a number";
  e.ConnectionYes = true;
  // A copy taken before the check, as the state's own table is what might be replaced. A rebuilt
  // table would hold zeros.
  const Matrix weights = s.InputHiddenWeights;
  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});
  ASSERT_TRUE(r.Ok) << r.Message.Text;
  EXPECT_EQ(s.NumHidden, 2);
  EXPECT_FALSE(s.DirectConnections);
  EXPECT_EQ(s.InputHiddenWeights(2, 2), weights(2, 2));
  EXPECT_EQ(s.InputOutputWeights(1, 1), 0.375);
}

// Allocation routines that fail on demand, as a machine out of memory would.
void FailHiddenLayer(NetworkState&, std::int32_t) { throw std::bad_alloc(); }
void FailDirectConnections(NetworkState&) { throw std::bad_alloc(); }

struct MemoryCase {
  const char* Name;
  // The pair of routines the check calls, hidden layer first and direct connections second. Each
  // case replaces one with a routine that throws and leaves the other real.
  NetworkAllocation Allocation;
  bool ConnectionYes;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.Name; }


class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// The third case is the demanding one: the direct connections have been replaced by the time the
// hidden layer fails. The snapshot then passes only if the old table, with its 0.375, is put back.
TEST_P(OutOfMemory, ShowsTheMemoryMessageAndChangesNothing) {
  const MemoryCase& c = GetParam();
  NetworkState s;
  PrepareDifferingState(s);
  TrainingEntries e = Entries();
  e.HiddenUnitsBox = "5";
  e.ConnectionYes = c.ConnectionYes;
  const std::string before = Snapshot(s);

  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{}, c.Allocation);

  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message.Text, "Out of memory error: \rPlease try closing some applications and retrying.\r");
  EXPECT_EQ(r.Message.Title, "");
  EXPECT_EQ(r.Message.Icon, MessageIcon::None);
  EXPECT_FALSE(r.SweepsBox || r.LRateBox || r.HiddenUnitsBox || r.PrintSweepsBox || r.TickBothStoppingBoxes);
  EXPECT_EQ(Snapshot(s), before);
}

INSTANTIATE_TEST_SUITE_P(
    FreshStart, OutOfMemory,
    ::testing::Values(MemoryCase{"HiddenLayer", {&FailHiddenLayer, &AllocateDirectConnections}, false},
                      MemoryCase{"DirectConnections", {&AllocateHiddenLayer, &FailDirectConnections}, true},
                      // The direct connections were replaced already: the old ones come back.
                      MemoryCase{"HiddenLayerAfterDirectConnections",
                                 {&FailHiddenLayer, &AllocateDirectConnections},
                                 true}),
    [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.Name); });

// ---- What a successful check takes over ------------------------------------------------------

TEST(Validation, FreshStartTakesEveryEntryAndBuildsTheNewTables) {
  NetworkState s;
  PrepareDifferingState(s);
  s.FreshStart = true;
  TrainingEntries e = Entries("250", "25");
  // Zero is an acceptable learning rate; the refusal is for negative numbers.
  e.LRateBox = "0";
  e.HiddenUnitsBox = "3.5";  // halves round to even: 4
  e.MinErrorBox = "0.04";
  e.StopAtAllHitsTicked = false;
  e.ConnectionYes = true;

  const ValidationResult r = ValidateTrainingSetup(s, e, NumberSeparators{});

  ASSERT_TRUE(r.Ok) << r.Message.Text;
  EXPECT_EQ(r.ProgressMaximum, 250);
  EXPECT_TRUE(s.StopAtMaxEpochs);
  EXPECT_FALSE(s.StopAtAllHits);
  EXPECT_EQ(s.LearningRate, 0.0);
  EXPECT_EQ(s.NumHidden, 4);
  // Four units take five records, because element 0 exists but units are numbered from 1. The
  // matrices follow the same scheme, so their last index equals the number of units or patterns.
  EXPECT_EQ(s.HiddenUnits.size(), 5u);
  EXPECT_EQ(s.InputHiddenWeights.LastRow(), 2);
  EXPECT_EQ(s.InputHiddenWeights.LastCol(), 4);
  EXPECT_EQ(s.HiddenOutputWeights.LastRow(), 4);
  EXPECT_EQ(s.HiddenOutputWeights.LastCol(), 1);
  EXPECT_EQ(s.HiddenResponses.LastRow(), 4);
  EXPECT_EQ(s.HiddenResponses.LastCol(), 4);
  EXPECT_EQ(s.InputHiddenWeights(1, 1), 0.0);
  EXPECT_TRUE(s.DirectConnections);
  EXPECT_EQ(s.InputOutputWeights.LastRow(), 2);
  EXPECT_EQ(s.InputOutputWeights.LastCol(), 1);
  EXPECT_EQ(s.InputOutputWeights(1, 1), 0.0) << "direct connections are allocated anew";
  EXPECT_EQ(s.PrintInterval, 25);
  EXPECT_EQ(s.HitCriterion, 0.04);
  EXPECT_EQ(s.MaxEpochs, 250);
}

TEST(Validation, FreshStartWithoutConnectionsClearsThem) {
  NetworkState s;
  PrepareDifferingState(s);
  // Set to true first, since the entries leave the connection choice at its default of no.
  // Otherwise the final expectation would hold without the check doing anything.
  s.DirectConnections = true;
  s.FreshStart = true;
  ASSERT_TRUE(ValidateTrainingSetup(s, Entries(), NumberSeparators{}).Ok);
  EXPECT_FALSE(s.DirectConnections);
}

// EpochsDone is the state before the check. MaxEpochs and ProgressMaximum are what the check must
// produce from it and the sweeps text.
struct LimitCase {
  const char* Sweeps;
  bool Fresh;
  std::int32_t EpochsDone;
  std::int32_t MaxEpochs;
  std::int32_t ProgressMaximum;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << '"' << c.Sweeps << "\" " << (c.Fresh ? "fresh" : "continued") << " after " << c.EpochsDone;
}


class EpochLimit : public ::testing::TestWithParam<LimitCase> {};

// A fresh run counts from 0; a continued run trains as many further epochs as the box says,
// the sum rounded halves to even; the bar's maximum is the number of epochs the run trains.
TEST_P(EpochLimit, FollowsTheBoxAndTheEpochsDone) {
  const LimitCase& c = GetParam();
  NetworkState s;
  LoadForSetup(s, kXor);
  s.FreshStart = c.Fresh;
  s.EpochsDone = c.EpochsDone;
  const ValidationResult r = ValidateTrainingSetup(s, Entries(c.Sweeps), NumberSeparators{});
  ASSERT_TRUE(r.Ok) << r.Message.Text;
  EXPECT_EQ(s.MaxEpochs, c.MaxEpochs);
  EXPECT_EQ(r.ProgressMaximum, c.ProgressMaximum);
}

// The sum is rounded, not the box. After 1 epoch, 1.5 gives 2.5, rounded to 2, so one epoch
// remains; 2.5 gives 3.5, rounded to 4, so three remain, although 2.5 alone would round to 2. The
// first case shows that a fresh run ignores the 1000 epochs already done.
INSTANTIATE_TEST_SUITE_P(Entries, EpochLimit,
                         ::testing::Values(LimitCase{"1000", true, 1000, 1000, 1000},
                                           LimitCase{"2.5", true, 0, 2, 2},
                                           LimitCase{"3.5", true, 0, 4, 4},
                                           LimitCase{"0.51", true, 0, 1, 1},
                                           LimitCase{" 1E3 ", true, 0, 1000, 1000},
                                           LimitCase{"500", false, 1000, 1500, 500},
                                           LimitCase{"0.7", false, 1000, 1001, 1},
                                           LimitCase{"1.5", false, 1, 2, 1},
                                           LimitCase{"2.5", false, 1, 4, 3}));

TEST(Validation, ReadsNumbersWithTheUsersSeparators) {
  NetworkState s;
  LoadForSetup(s, kXor);
  // Reads as 1000.4 with a decimal comma and rounds to 1000. In the same way 2,6 hidden units
  // become 3.
  TrainingEntries e = Entries("1000,4");
  e.LRateBox = "0,75";
  e.MinErrorBox = "0,02";
  e.HiddenUnitsBox = "2,6";
  // The decimal separator comes first, the grouping separator second.
  const NumberSeparators comma{",", "."};
  const ValidationResult r = ValidateTrainingSetup(s, e, comma);
  ASSERT_TRUE(r.Ok) << r.Message.Text;
  EXPECT_EQ(s.LearningRate, 0.75);
  EXPECT_EQ(s.HitCriterion, 0.02);
  EXPECT_EQ(s.NumHidden, 3);
  EXPECT_EQ(s.MaxEpochs, 1000);
}

// The learning rate put back after a refusal must read again under the user's separators.
TEST(Validation, RefusedRateIsPutBackInTheUsersDecimalSeparator) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries();
  e.LRateBox = "-1";
  const NumberSeparators comma{",", "."};
  const ValidationResult refused = ValidateTrainingSetup(s, e, comma);
  ASSERT_FALSE(refused.Ok);
  ASSERT_TRUE(refused.LRateBox.has_value());
  EXPECT_EQ(*refused.LRateBox, "0,10");
  e.LRateBox = *refused.LRateBox;
  // Written with a comma as well, so that the second check depends on nothing but the rate that
  // was put back.
  e.MinErrorBox = "0,01";
  const ValidationResult accepted = ValidateTrainingSetup(s, e, comma);
  ASSERT_TRUE(accepted.Ok) << accepted.Message.Text;
  EXPECT_EQ(s.LearningRate, 0.1);
}

// Only a truly empty box means keep the old criterion. A box holding a single space is an error,
// as the HitCriterionBlank case shows.
TEST(Validation, EmptyHitCriterionBoxKeepsThePreviousCriterion) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries();
  e.MinErrorBox = "";
  ASSERT_TRUE(ValidateTrainingSetup(s, e, NumberSeparators{}).Ok);
  EXPECT_EQ(s.HitCriterion, 0.0) << "no criterion before: none can be a hit";

  // The first half could also pass if an empty box set the criterion to 0. Taking 0.3 and then
  // emptying the box again rules that out.
  e.MinErrorBox = "0.3";
  ASSERT_TRUE(ValidateTrainingSetup(s, e, NumberSeparators{}).Ok);
  e.MinErrorBox = "";
  ASSERT_TRUE(ValidateTrainingSetup(s, e, NumberSeparators{}).Ok);
  EXPECT_EQ(s.HitCriterion, 0.3);
}

// ---- Printout texts ------------------------------------------------------------------------

struct TextCase {
  const char* Name;
  Printout Figures;
  NumberSeparators Separators;
  PrintoutTexts Expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }


class PrintoutText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrintoutText, WritesTheFiveBoxes) {
  const TextCase& c = GetParam();
  const PrintoutTexts t = FormatPrintout(c.Figures, c.Separators);
  EXPECT_EQ(t.Epochs, c.Expected.Epochs);
  EXPECT_EQ(t.TotalSSE, c.Expected.TotalSSE);
  EXPECT_EQ(t.Change, c.Expected.Change);
  EXPECT_EQ(t.Hits, c.Expected.Hits);
  EXPECT_EQ(t.Misses, c.Expected.Misses);
}

// Builds a printout from its numbers and leaves both colours unset. The change is stored even when
// show is false, which the NoChangeShown case uses: it passes 0.7 and expects an empty text.
Printout Figures(std::int32_t epochs, double sse, double change, bool show, std::int32_t hits, std::int32_t misses) {
  Printout p;
  p.EpochsDone = epochs;
  p.TotalSSE = sse;
  p.SSEChange = change;
  p.ShowChange = show;
  p.Hits = hits;
  p.Misses = misses;
  return p;
}

// Epochs are written without grouping, the other counts with it: 12000 next to 1.234,00. The total
// 1234567.125 is an exact tie and goes up to ,13. The change has three significant digits and an
// exponent of at least two, so 0.001234 becomes 1.23E-03.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PrintoutText,
    ::testing::Values(
        TextCase{"PointAndComma",
                 Figures(1000, 1234.5, 0.001234, true, 12, 4),
                 {".", ","},
                 {"Epochs: 1000", "Total SSE: 1,234.50", "Change in SSE: 1.23E-03", "  Hits: 12.00",
                  "Misses: 4.00"}},
        TextCase{"CommaAndPoint",
                 Figures(12000, 1234.5, 0.001234, true, 1234, 32767),
                 {",", "."},
                 {"Epochs: 12000", "Total SSE: 1.234,50", "Change in SSE: 1,23E-03", "  Hits: 1.234,00",
                  "Misses: 32.767,00"}},
        TextCase{"SpaceGrouping",
                 Figures(5, 1234567.125, -12.5, true, 0, 8),
                 {",", "\u00a0"},
                 {"Epochs: 5", "Total SSE: 1\u00a0234\u00a0567,13", "Change in SSE: -1,25E+01", "  Hits: 0,00",
                  "Misses: 8,00"}},
        TextCase{"NoChangeShown",
                 Figures(1, 0.05, 0.7, false, 3, 1),
                 {".", ","},
                 {"Epochs: 1", "Total SSE: 0.05", "", "  Hits: 3.00", "Misses: 1.00"}},
        TextCase{"ZeroChange",
                 Figures(300, 0.0, 0.0, true, 4, 0),
                 {".", ","},
                 {"Epochs: 300", "Total SSE: 0.00", "Change in SSE: 0.00E+00", "  Hits: 4.00", "Misses: 0.00"}}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return std::string(p.param.Name); });

// ---- The run ----------------------------------------------------------------------------------

struct HistoryCase {
  const char* Sweeps;
  const char* Print;
  std::vector<double> Epochs;  // the history's epochs after the run
};
void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.Sweeps << " epochs every " << c.Print; }


class History : public ::testing::TestWithParam<HistoryCase> {};

// Checks the list of epochs first and then walks the entries beside the printouts. For 1000 epochs
// every 300, entries 2 to 4 match the printouts at 300, 600 and 900, and entry 5 at epoch 1000 has
// no printout.
TEST_P(History, HoldsEpochZeroThePrintoutsAndAnUnprintedEnd) {
  const HistoryCase& c = GetParam();
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries(c.Sweeps, c.Print);
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);

  EXPECT_EQ(HistoryEpochs(s), c.Epochs);
  // Each printout is recorded with its own figures, in order.
  std::size_t printed = 0;
  // Begins at 2 because entry 1 is epoch 0, which is never printed out.
  for (int k = 2; k <= s.SSEHistoryCount; ++k) {
    const SSEEntry& entry = s.SSEHistory[static_cast<std::size_t>(k)];
    if (printed < observer.Printouts.size() && observer.Printouts[printed].EpochsDone == entry.Epoch) {
      EXPECT_EQ(entry.SSE, observer.Printouts[printed].TotalSSE) << "epoch " << entry.Epoch;
      ++printed;
    } else {
      EXPECT_EQ(k, s.SSEHistoryCount) << "only the last entry may be one without a printout";
      EXPECT_EQ(entry.SSE, s.TotalSSE);
    }
  }
  // Together with the counting in the loop this shows that no printout is missing from the
  // history.
  EXPECT_EQ(printed, observer.Printouts.size());
  EXPECT_EQ(s.SSEHistory[static_cast<std::size_t>(s.SSEHistoryCount)].Epoch, s.EpochsDone);
}

// A run that ends on a printout adds no second entry for that epoch, as with 1000 every 1000. With
// an interval longer than the run, as 1000 every 1500, the end entry alone follows epoch 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, History,
    ::testing::Values(
        HistoryCase{"1000", "100", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        HistoryCase{"1000", "300", {0, 300, 600, 900, 1000}},
        HistoryCase{"1000", "1000", {0, 1000}},
        HistoryCase{"1000", "1500", {0, 1000}},
        HistoryCase{"5", "1", {0, 1, 2, 3, 4, 5}},
        HistoryCase{"1", "1", {0, 1}},
        HistoryCase{"1", "2", {0, 1}}));

// Entry 1 is the untrained network's total SSE, measured after the unit types are applied.
TEST(Run, FirstHistoryEntryIsTheUntrainedNetwork) {
  NetworkState s;
  LoadForSetup(s, kXor);
  s.NetworkType = std::string(kHybrid2);
  s.FreshStart = true;
  const ValidationResult v = ValidateTrainingSetup(s, Entries("3"), NumberSeparators{});
  ASSERT_TRUE(v.Ok);
  InitializeWeights(s);
  InitializeThresholds(s);
  // Copied before the run, which changes the weights. The copy then has its unit types applied by
  // hand, because the run does this itself before its first measurement and the types affect the
  // result.
  NetworkState untrained = s;
  ApplyNetworkType(untrained);
  const double expected = MeasureNetwork(untrained).TotalSSE;

  RecordingObserver observer;
  RunTraining(s, observer, v.ProgressMaximum);

  EXPECT_EQ(s.SSEHistory[1].Epoch, 0.0);
  EXPECT_EQ(s.SSEHistory[1].SSE, expected);
  // The network type was set to Hybrid2 alone; these two lines show which unit types the run
  // derived from it, different ones for the output and the hidden layer.
  EXPECT_EQ(s.OutputUnits[1].UnitType, kIntDev);
  EXPECT_EQ(s.HiddenUnits[1].UnitType, kValue);
}

// The run is its epochs, each followed by a measuring pass in file order, and nothing else:
// the printouts and final weights match a plain replay of TrainEpoch and MeasureNetwork.
TEST(Run, MatchesAnEpochByEpochReplay) {
  NetworkState s;
  LoadForSetup(s, kXor);
  s.FreshStart = true;
  const ValidationResult v = ValidateTrainingSetup(s, Entries("60", "20"), NumberSeparators{});
  ASSERT_TRUE(v.Ok);
  InitializeWeights(s);
  InitializeThresholds(s);
  NetworkState replay = s;  // the copy carries the seed source with its counter

  RecordingObserver observer;
  RunTraining(s, observer, v.ProgressMaximum);

  ApplyNetworkType(replay);
  // The first printout's change is measured against the untrained network, so the replay has to
  // measure once before it trains.
  double previous = MeasureNetwork(replay).TotalSSE;
  std::vector<Printout> expected;
  Measurement m;
  for (int epoch = 1; epoch <= 60; ++epoch) {
    TrainEpoch(replay);
    m = MeasureNetwork(replay);
    if (epoch % 20 == 0) {
      // Misses are counted from four targets: four patterns with one output each.
      expected.push_back(Figures(epoch, m.TotalSSE, previous - m.TotalSSE, true, m.Hits, 4 - m.Hits));
      // Moves on at printouts only, so the change at epoch 40 is the SSE of epoch 20 minus that of
      // epoch 40, not the difference to epoch 39.
      previous = m.TotalSSE;
    }
  }
  // Both stopping rules are active here, so three printouts also prove that the run reached epoch
  // 60 and was not ended early by hits. As an ASSERT it protects the indexing in the loop below.
  ASSERT_EQ(observer.Printouts.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(observer.Printouts[k].EpochsDone, expected[k].EpochsDone);
    EXPECT_EQ(observer.Printouts[k].TotalSSE, expected[k].TotalSSE);
    EXPECT_EQ(observer.Printouts[k].SSEChange, expected[k].SSEChange);
    EXPECT_EQ(observer.Printouts[k].Hits, expected[k].Hits);
    EXPECT_EQ(observer.Printouts[k].Misses, expected[k].Misses);
  }
  // Exact equality is intended here and below. Both sides start from the same weights and seeds
  // and do the same arithmetic in the same order, so an extra random draw or an additional pass
  // that changed weights would show.
  EXPECT_EQ(s.TotalSSE, m.TotalSSE);
  EXPECT_EQ(s.Hits, m.Hits);
  for (int i = 1; i <= 2; ++i)
    for (int h = 1; h <= 2; ++h) EXPECT_EQ(s.InputHiddenWeights(i, h), replay.InputHiddenWeights(i, h));
  for (int h = 1; h <= 2; ++h) EXPECT_EQ(s.HiddenOutputWeights(h, 1), replay.HiddenOutputWeights(h, 1));
  EXPECT_EQ(s.OutputUnits[1].Threshold, replay.OutputUnits[1].Threshold);
  EXPECT_EQ(s.HiddenUnits[2].Threshold, replay.HiddenUnits[2].Threshold);
}

// The order within an epoch is tick, printout if due, stop question. The last epoch is asked about
// too, before the end is reported.
TEST(Run, TellsTheObserverInOrderAndDrivesTheProgressBar) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("12", "5");
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);

  // Started once, then per epoch a tick, a printout every fifth epoch, one stop question; ended.
  EXPECT_EQ(observer.Events, "S" "TQ" "TQ" "TQ" "TQ" "TPQ" "TQ" "TQ" "TQ" "TQ" "TPQ" "TQ" "TQ" "E");
  EXPECT_TRUE(observer.ProgressShown);
  EXPECT_EQ(observer.ProgressMaximum, 12);
  EXPECT_EQ(observer.Ticks, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(observer.Final.EpochsDone, 12);
  EXPECT_EQ(observer.Final.TotalSSE, s.TotalSSE);
  EXPECT_EQ(observer.Final.SSEChange, observer.Printouts.back().SSEChange) << "the change of the last printout";
  EXPECT_TRUE(observer.Final.ShowChange);
  EXPECT_FALSE(observer.Final.ChangeColour) << "the final display keeps the change box's colour";
  EXPECT_EQ(observer.Final.Misses, 4 - observer.Final.Hits);
}

// Continuing after 1000 epochs with 500 in the box: the limit is 1500, the bar runs 0..500,
// the history goes on, and the first change is measured against the history's last entry
// (the unprinted end of the first run, not its last printout).
TEST(Run, ContinuedRunAppendsToTheHistory) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("1000", "300");
  e.StopAtAllHitsTicked = false;
  RecordingObserver first;
  ASSERT_TRUE(StartTraining(s, e, first).Ok);
  ASSERT_EQ(HistoryEpochs(s), (std::vector<double>{0, 300, 600, 900, 1000}));
  // Slots 1 to 5 are copied, since the continued run writes to the same history. The copy counts
  // from 0, hence the k - 1 in the comparison further down.
  const std::vector<SSEEntry> firstRun(s.SSEHistory.begin() + 1, s.SSEHistory.begin() + 6);
  const double sseAt1000 = s.SSEHistory[5].SSE;
  // Without a difference between the SSE at 900 and at 1000, the check of the first change could
  // not tell which of the two it was measured against.
  ASSERT_NE(sseAt1000, s.SSEHistory[4].SSE);

  e.SweepsBox = "500";
  RecordingObserver second;
  ASSERT_TRUE(ContinueTraining(s, e, second).Ok);

  EXPECT_EQ(s.MaxEpochs, 1500);
  EXPECT_EQ(s.EpochsDone, 1500);
  EXPECT_EQ(second.ProgressMaximum, 500);
  ASSERT_EQ(second.Ticks.size(), 500u);
  EXPECT_EQ(second.Ticks.front(), 1);
  EXPECT_EQ(second.Ticks.back(), 500);
  // The interval counts from where the continued run starts: 1000 + 300 = 1300, not the next
  // multiple of 300, which would be 1200. The following printout would fall at 1600, past the
  // limit, so 1500 is an end entry.
  EXPECT_EQ(HistoryEpochs(s), (std::vector<double>{0, 300, 600, 900, 1000, 1300, 1500}));
  ASSERT_EQ(second.Printouts.size(), 1u);
  EXPECT_EQ(second.Printouts[0].EpochsDone, 1300);
  EXPECT_EQ(second.Printouts[0].SSEChange, sseAt1000 - second.Printouts[0].TotalSSE);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(s.SSEHistory[static_cast<std::size_t>(k)].Epoch, firstRun[static_cast<std::size_t>(k - 1)].Epoch);
    EXPECT_EQ(s.SSEHistory[static_cast<std::size_t>(k)].SSE, firstRun[static_cast<std::size_t>(k - 1)].SSE);
  }
  EXPECT_EQ(s.SSEHistory[6].SSE, second.Printouts[0].TotalSSE);
  EXPECT_EQ(s.SSEHistory[7].SSE, s.TotalSSE);
}

struct ContinueCase {
  const char* FirstSweeps;
  const char* MoreSweeps;
  std::int32_t MoreEpochs;  // epochs the continued run trains
};

void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.MoreSweeps << " after " << c.FirstSweeps; }

class ProgressBar : public ::testing::TestWithParam<ContinueCase> {};

// The bar rises by one per epoch and ends exactly at its maximum, also where rounding the
// continued limit and rounding the box differ.
TEST_P(ProgressBar, EndsAtItsMaximum) {
  const ContinueCase& c = GetParam();
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries(c.FirstSweeps, "10");
  e.StopAtAllHitsTicked = false;
  RecordingObserver first;
  ASSERT_TRUE(StartTraining(s, e, first).Ok);
  // Taken between the two runs, so that the difference afterwards is the number of epochs the
  // continued run trained.
  const std::int32_t before = s.EpochsDone;
  e.SweepsBox = c.MoreSweeps;
  RecordingObserver more;
  ASSERT_TRUE(ContinueTraining(s, e, more).Ok);
  EXPECT_EQ(s.EpochsDone - before, c.MoreEpochs);
  EXPECT_EQ(more.ProgressMaximum, c.MoreEpochs);
  ASSERT_EQ(more.Ticks.size(), static_cast<std::size_t>(c.MoreEpochs));
  for (std::size_t k = 0; k < more.Ticks.size(); ++k) EXPECT_EQ(more.Ticks[k], static_cast<std::int32_t>(k + 1));
}

// After 1 epoch, 1.5 more gives 2.5, rounded to 2: one epoch, though the box alone would round to
// 2. After 2 epochs, 2.5 more gives 4.5, rounded to 4: two epochs. After 3 epochs, 0.7 more gives
// 3.7, rounded to 4: one epoch.
INSTANTIATE_TEST_SUITE_P(Runs, ProgressBar,
                         ::testing::Values(ContinueCase{"1", "1.5", 1}, ContinueCase{"1", "2.5", 3},
                                           ContinueCase{"2", "2.5", 2}, ContinueCase{"3", "0.7", 1},
                                           ContinueCase{"1000", "500", 500}));

// A new start resets the epochs and starts the history anew; so does the first run after a
// generalisation file (no fresh start, but no epochs done).
TEST(Run, HistoryStartsAnewWhenNoEpochsAreDone) {
  for (bool fresh : {true, false}) {
    NetworkState s;
    LoadForSetup(s, kXor);
    TrainingEntries e = Entries("30", "10");
    e.StopAtAllHitsTicked = false;
    RecordingObserver first;
    ASSERT_TRUE(StartTraining(s, e, first).Ok);
    ASSERT_EQ(s.SSEHistoryCount, 4);
    // The old history with its four entries is still there at this point. The next run has to
    // discard it because EpochsDone is 0, even though FreshStart is false.
    if (!fresh) s.EpochsDone = 0;  // what reading a generalisation file does

    e.SweepsBox = "20";
    RecordingObserver second;
    ASSERT_TRUE((fresh ? StartTraining(s, e, second) : ContinueTraining(s, e, second)).Ok);
    EXPECT_EQ(s.EpochsDone, 20) << "fresh " << fresh;
    EXPECT_EQ(HistoryEpochs(s), (std::vector<double>{0, 10, 20})) << "fresh " << fresh;
  }
}

// The history holds 2000 entries. With epoch 0 in slot 1, epoch n goes to slot n + 1, so epoch
// 1999 takes the last slot, and the printouts from 2000 to 2100 reach the observer without being
// recorded.
TEST(Run, FullHistoryKeepsItsEntriesWhilePrintoutsGoOn) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("2100", "1");
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);

  EXPECT_EQ(observer.Printouts.size(), 2100u);
  EXPECT_EQ(observer.Printouts.back().EpochsDone, 2100);
  ASSERT_EQ(s.SSEHistoryCount, 2000);
  EXPECT_EQ(s.SSEHistory[2000].Epoch, 1999.0);
  // Printouts count from 0 and start at epoch 1, so index 1998 is the printout of epoch 1999.
  EXPECT_EQ(s.SSEHistory[2000].SSE, observer.Printouts[1998].TotalSSE);

  // A continued run ending between printouts finds no room for its end entry either.
  const SSEEntry last = s.SSEHistory[2000];
  e.SweepsBox = "10";
  // Seven epochs into the ten gives one printout at 2107 and an end at 2110 without a printout.
  // Both kinds of entry are thus tried against the full history.
  e.PrintSweepsBox = "7";
  RecordingObserver more;
  ASSERT_TRUE(ContinueTraining(s, e, more).Ok);
  EXPECT_EQ(s.EpochsDone, 2110);
  EXPECT_EQ(s.SSEHistoryCount, 2000);
  EXPECT_EQ(s.SSEHistory[2000].Epoch, last.Epoch);
  EXPECT_EQ(s.SSEHistory[2000].SSE, last.SSE);
  ASSERT_EQ(more.Printouts.size(), 1u);
}

TEST(Run, HistoryFillsItsLastSlotWithAnEndEntry) {
  NetworkState s;
  LoadForSetup(s, kXor);
  // Epoch 0 and 1998 printouts make 1999 entries, which leaves exactly one slot free.
  TrainingEntries e = Entries("1998", "1");
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  ASSERT_EQ(s.SSEHistoryCount, 1999);

  e.SweepsBox = "3";
  // Longer than the three further epochs, so no printout takes the free slot and the end entry of
  // epoch 2001 gets it.
  e.PrintSweepsBox = "5";
  RecordingObserver more;
  ASSERT_TRUE(ContinueTraining(s, e, more).Ok);
  EXPECT_EQ(s.SSEHistoryCount, 2000);
  EXPECT_EQ(s.SSEHistory[2000].Epoch, 2001.0);
  EXPECT_EQ(s.SSEHistory[2000].SSE, s.TotalSSE);
}

// A printout at epoch 1 shows no change and leaves the change box's colour alone.
TEST(Run, PrintoutAtEpochOneShowsNoChange) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("3", "1");
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  ASSERT_EQ(observer.Printouts.size(), 3u);

  const Printout& p1 = observer.Printouts[0];
  EXPECT_EQ(p1.EpochsDone, 1);
  EXPECT_FALSE(p1.ShowChange);
  EXPECT_FALSE(p1.ChangeColour);
  // The colour of the hits is not set at an ordinary printout; the tests below find it in the
  // final figures.
  EXPECT_FALSE(p1.HitsColour);
  const PrintoutTexts t1 = FormatPrintout(p1, NumberSeparators{});
  EXPECT_EQ(t1.Epochs, "Epochs: 1");
  EXPECT_EQ(t1.Change, "");
  // Only the label is compared, because the number depends on how the training went.
  EXPECT_EQ(t1.Misses.substr(0, 8), "Misses: ");

  const Printout& p2 = observer.Printouts[1];
  EXPECT_TRUE(p2.ShowChange);
  EXPECT_TRUE(p2.ChangeColour);
  EXPECT_EQ(p2.SSEChange, p1.TotalSSE - p2.TotalSSE);
  // The change is worked out at epoch 1 too, against the untrained network, and is merely not
  // shown.
  EXPECT_EQ(observer.Printouts[0].SSEChange, s.SSEHistory[1].SSE - p1.TotalSSE);
}

// A run of one epoch ends without a change shown.
TEST(Run, FinalDisplayAfterOneEpochShowsNoChange) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("1", "100");
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  EXPECT_TRUE(observer.Printouts.empty());
  EXPECT_EQ(observer.Final.EpochsDone, 1);
  EXPECT_FALSE(observer.Final.ShowChange);
  EXPECT_EQ(observer.Final.SSEChange, 0.0) << "no printout in this run";
  EXPECT_EQ(HistoryEpochs(s), (std::vector<double>{0, 1}));
}

struct ColourCase {
  const char* Name;
  const char* LearningRate;
  BoxColour Expected;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.Name; }


// Uses the copying patterns with direct connections and no hidden units, a network simple enough
// for the error to fall at each printout.
class ChangeColour : public ::testing::TestWithParam<ColourCase> {};

// Red when the error did not fall (a learning rate of 0 changes nothing: a change of exactly 0),
// green when it fell.
TEST_P(ChangeColour, FollowsTheSignOfTheChange) {
  const ColourCase& c = GetParam();
  NetworkState s;
  LoadForSetup(s, kCopy);
  TrainingEntries e = Entries("40", "10");
  e.LRateBox = c.LearningRate;
  e.HiddenUnitsBox = "0";
  e.ConnectionYes = true;
  e.StopAtAllHitsTicked = false;
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  // Forty epochs every ten. The count is asserted so that the loop below cannot pass by having
  // nothing to look at.
  ASSERT_EQ(observer.Printouts.size(), 4u);
  for (const Printout& p : observer.Printouts) {
    ASSERT_TRUE(p.ChangeColour) << p.EpochsDone;
    EXPECT_EQ(*p.ChangeColour, c.Expected) << p.EpochsDone << " change " << p.SSEChange;
    // The comparison is strict: a change of exactly 0 counts as not fallen and is expected to be
    // red.
    EXPECT_EQ(p.SSEChange > 0, c.Expected == BoxColour::Green) << p.EpochsDone;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ChangeColour,
                         ::testing::Values(ColourCase{"ErrorUnchanged", "0", BoxColour::Red},
                                           ColourCase{"ErrorFalling", "0.5", BoxColour::Green}),
                         [](const ::testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.Name); });

// With only the all-hits rule the run ends after the first epoch with every output a hit.
TEST(Run, AllHitsEndsTheRun) {
  NetworkState s;
  LoadForSetup(s, kCopy);
  // The 1 in the sweeps box has no effect because the epochs rule is unticked below; the later
  // check that more than one epoch was trained confirms it.
  TrainingEntries e = Entries("1", "1");
  e.HiddenUnitsBox = "0";
  e.ConnectionYes = true;
  e.MinErrorBox = "0.2";
  e.StopAtMaxEpochsTicked = false;
  RecordingObserver observer;
  observer.StopAtQuestion = 100000;  // a safety net: the run must end long before
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);

  EXPECT_FALSE(observer.ProgressShown);
  for (std::int32_t value : observer.Ticks) EXPECT_EQ(value, 0) << "the hidden bar is not advanced";
  ASSERT_GT(s.EpochsDone, 1);
  ASSERT_LT(s.EpochsDone, 100000);
  ASSERT_EQ(observer.Printouts.size(), static_cast<std::size_t>(s.EpochsDone));
  // Leaves out the last printout, the one with all hits. Writing k + 1 < size rather than k < size
  // - 1 avoids an unsigned wrap when the list is empty.
  for (std::size_t k = 0; k + 1 < observer.Printouts.size(); ++k)
    EXPECT_LT(observer.Printouts[k].Hits, 2) << "epoch " << observer.Printouts[k].EpochsDone;
  // Two hits are all there are: two patterns with one output each.
  EXPECT_EQ(s.Hits, 2);
  EXPECT_EQ(observer.Final.Hits, 2);
  ASSERT_TRUE(observer.Final.HitsColour);
  EXPECT_EQ(*observer.Final.HitsColour, BoxColour::Green);
  EXPECT_EQ(FormatPrintout(observer.Final, NumberSeparators{}).Misses, "Misses: 0.00");
}

// Whichever rule holds first ends the run: here the epoch limit, with misses left (red).
TEST(Run, EpochLimitEndsTheRunBeforeAllHits) {
  NetworkState s;
  LoadForSetup(s, kCopy);
  TrainingEntries e = Entries("2", "1");
  e.HiddenUnitsBox = "0";
  e.ConnectionYes = true;
  e.MinErrorBox = "0.2";
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  EXPECT_EQ(s.EpochsDone, 2);
  // Confirms that the all-hits rule was not met as well; otherwise the test would not show that
  // the limit ended the run.
  EXPECT_LT(s.Hits, 2);
  ASSERT_TRUE(observer.Final.HitsColour);
  EXPECT_EQ(*observer.Final.HitsColour, BoxColour::Red);
}

// An empty hit-criterion box on a first start leaves the criterion at 0: nothing is ever a hit.
TEST(Run, EmptyHitCriterionBoxOnFirstStartGivesNoHits) {
  NetworkState s;
  LoadForSetup(s, kCopy);
  TrainingEntries e = Entries("200", "50");
  e.HiddenUnitsBox = "0";
  e.ConnectionYes = true;
  e.MinErrorBox = "";
  RecordingObserver observer;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  EXPECT_EQ(s.EpochsDone, 200) << "the all-hits rule never holds";
  for (const Printout& p : observer.Printouts) EXPECT_EQ(p.Hits, 0);
  EXPECT_EQ(observer.Final.Misses, 2);
  EXPECT_EQ(*observer.Final.HitsColour, BoxColour::Red);
  // Rules out the trivial explanation for zero hits. The error did fall, so the criterion of 0 is
  // what kept the outputs from counting as hits.
  EXPECT_LT(s.TotalSSE, s.SSEHistory[1].SSE) << "the network did learn";
}

// A run the user stops ends as a finished one does: final figures and its end entry.
TEST(Run, StoppedRunEndsWithItsFiguresAndEndEntry) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("1", "100");
  e.MinErrorBox = "0";  // all hits can never hold
  e.StopAtMaxEpochsTicked = false;
  RecordingObserver observer;
  // Falls between the printouts at 200 and 300, so the stop needs an end entry of its own, the
  // fourth after epochs 0, 100 and 200.
  observer.StopAtQuestion = 250;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);

  EXPECT_EQ(s.EpochsDone, 250);
  EXPECT_EQ(observer.Events.back(), 'E');
  EXPECT_EQ(std::count(observer.Events.begin(), observer.Events.end(), 'E'), 1);
  EXPECT_EQ(HistoryEpochs(s), (std::vector<double>{0, 100, 200, 250}));
  EXPECT_EQ(s.SSEHistory[4].SSE, s.TotalSSE);
  EXPECT_EQ(observer.Final.EpochsDone, 250);
  EXPECT_EQ(observer.Final.TotalSSE, s.TotalSSE);
  // The final change is the one from the printout at epoch 200, whereas the final SSE above
  // belongs to epoch 250.
  EXPECT_EQ(observer.Final.SSEChange, observer.Printouts.back().SSEChange);
  EXPECT_EQ(*observer.Final.HitsColour, BoxColour::Red);
}

// A stop asked at a printout epoch needs no end entry.
TEST(Run, StopAtAPrintoutAddsNoEndEntry) {
  NetworkState s;
  LoadForSetup(s, kXor);
  TrainingEntries e = Entries("1000", "100");
  RecordingObserver observer;
  // Epoch 200 is a printout epoch, and the printout comes before the stop question, so its entry
  // is already in the history when the run ends. A second entry for 200 would break the list
  // below.
  observer.StopAtQuestion = 200;
  ASSERT_TRUE(StartTraining(s, e, observer).Ok);
  EXPECT_EQ(HistoryEpochs(s), (std::vector<double>{0, 100, 200}));
}

}  // namespace
}  // namespace quorvel
