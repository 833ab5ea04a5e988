// quorvel-train as a user runs it: refusals and bad options with their messages and statuses,
// repeatable seeds, printouts as JSON, the SSE history as CSV, repeated runs on any number of
// threads, merged summaries, Ctrl-C, and the user's number separators.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/json.h"
#include "engine/network_state.h"
#include "run_program.h"

namespace quorvel {
namespace {

using cli::JsonValue;
using testing::ProgramResult;
using testing::RunProgram;

// Each test starts the real quorvel-train program as a child process and judges it by its exit
// status, standard output, standard error and the files it leaves. Train() passes arguments and a
// fixed locale to RunProgram(); the two Ctrl-C tests and the file-size test call RunProgram()
// directly, because they need a callback or a wrapper program. Tests that write files derive from
// Files, which gives each one its own folder. JSON output goes through cli::ParseJsonSequence and
// CSV through ReadCsv(), so figures are compared as fields. Apart from those files, the tests
// share no state and can run in any order.
const std::string kXor = std::string(QUORVEL_EXAMPLES) + "/xor.net";

ProgramResult Train(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  // The C locale unless a test asks for another, so the figures below do not depend on the caller.
  std::vector<std::string> environment{"LC_ALL=C", "LANG=C"};
  // The caller's entries follow the defaults, so LC_ALL is in the list twice when a test asks for
  // German; those tests count on the later entry winning.
  environment.insert(environment.end(), env.begin(), env.end());
  return RunProgram(QUORVEL_TRAIN, args, environment);
}

// Binary mode keeps CR LF and every other byte as the program wrote it. A file that cannot be
// opened reads as an empty string, so a missing file shows up as a failed comparison in the test.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder for the files of one test.
class Files : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side apart, and the test name separates
  // tests within one process. A folder left by an earlier process with the same id is removed
  // first, so counting the folder's entries is reliable.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quorvel-train-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overloads keep cleanup from throwing. Owner rights are restored first because
    // a folder without them could not be emptied.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// ---- Refusals and bad options ----------------------------------------------------------------

struct Refusal {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts there: letters, digits and underscores.
  std::string Name;
  std::vector<std::string> Args;  // after the pattern file (empty Args[0] "-": no pattern file)
  // Compared for equality, not searched for, so any change of wording in the program needs the
  // same change here. Lines after the first, such as a hint to use --help, are not checked.
  std::string Message;            // the whole first line of standard error
  int Status;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// One row of the table is one start of the program. Besides message and status, the test demands
// empty standard output, which shows that the refusal comes before any training.
TEST_P(Refusals, NameTheOptionAndExitWithTheirStatus) {
  const Refusal& r = GetParam();
  std::vector<std::string> args = r.Args;
  // Most rows are about options, so the pattern file is put in front for them: {"--epochs", "0"}
  // runs as xor.net --epochs 0. A leading "-" is dropped instead, so {"-", "--merge-summaries",
  // "/"} runs without a pattern file and {"-"} runs with no arguments at all. The empty() test
  // must come first, since args[0] needs an element.
  if (args.empty() || args[0] != "-") args.insert(args.begin(), kXor);
  else args.erase(args.begin());
  const ProgramResult result = Train(args);
  EXPECT_EQ(result.Status, r.Status) << result.Err;
  // Without a newline find() gives npos, and substr() then takes the whole text, so a one-line
  // message with no line end compares correctly too.
  EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')), r.Message);
  EXPECT_EQ(result.Out, "");  // nothing trained, nothing printed
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        // The setup page's refusals, with the page's titles and messages.
        Refusal{"EpochsZero", {"--epochs", "0"},
                "quorvel-train: option '--epochs': Maximum Epochs: Maximum number of training epochs must be greater "
                "than zero.", 2},
        Refusal{"EpochsRoundToZero", {"--epochs", "0.4"},
                "quorvel-train: option '--epochs': Maximum Epochs: Maximum number of training epochs must be at "
                "least one.", 2},
        Refusal{"NoStoppingRule", {"--no-max-epochs", "--no-all-hits"},
                "quorvel-train: option '--no-max-epochs and --no-all-hits': No stopping method set: At least one box "
                "for method of ending training must be checked.", 2},
        Refusal{"NegativeRate", {"--rate", "-1"}, "quorvel-train: option '--rate': Learning Rate: Learning rate cannot be negative", 2},
        Refusal{"NegativeHidden", {"--hidden", "-1"},
                "quorvel-train: option '--hidden': Hidden Units: Number of hidden units cannot be negative.", 2},
        Refusal{"TooManyHidden", {"--hidden", "40000"},
                "quorvel-train: option '--hidden': Hidden Units: Number of hidden units cannot be greater than "
                "32767.", 2},
        // Numbers beyond the 32-bit counts the setup holds: refused with the limit, not with the
        // setup page's unexpected-error box.
        Refusal{"EpochsBeyondTheCount", {"--epochs", "2147483648"},
                "quorvel-train: option '--epochs': Maximum Epochs: Maximum number of training epochs cannot be "
                "greater than 2147483647.", 2},
        Refusal{"HiddenBeyondTheCount", {"--hidden", "3e9"},
                "quorvel-train: option '--hidden': Hidden Units: Number of hidden units cannot be greater than "
                "32767.", 2},
        Refusal{"PrintIntervalBeyondTheCount", {"--print-interval", "1e10"},
                "quorvel-train: option '--print-interval': Printout Interval: Number of epochs between printouts "
                "cannot be greater than 32767.", 2},
        Refusal{"PrintIntervalBelowTheCount", {"--print-interval", "-1e10"},
                "quorvel-train: option '--print-interval': Printout Interval: Number of epochs between printouts "
                "must be greater than zero.", 2},
        Refusal{"PrintIntervalZero", {"--print-interval", "0"},
                "quorvel-train: option '--print-interval': Printout Interval: Number of epochs between printouts "
                "must be greater than zero.", 2},
        // The start-range dialogs' refusals.
        Refusal{"WeightRangeReversed", {"--weight-min", "2", "--weight-max", "1"},
                "quorvel-train: option '--weight-max': Maximum cannot be greater than Minimum!", 2},
        Refusal{"ThresholdRangeReversed", {"--threshold-min", "0.5"},
                "quorvel-train: option '--threshold-max': Maximum start cannot be greater than Minimum start!", 2},
        Refusal{"WeightMaxNotANumber", {"--weight-max", "x"}, "quorvel-train: option '--weight-max': Maximum value must be a number.: 'x'", 2},
        // Bad options.
        Refusal{"RateNotANumber", {"--rate", "fast"}, "quorvel-train: option '--rate': not a number: 'fast'", 2},
        Refusal{"EpochsOverflow", {"--epochs", "1e999"}, "quorvel-train: option '--epochs': not a number: '1e999'", 2},
        Refusal{"UnknownType", {"--type", "relu"},
                "quorvel-train: option '--type': not one of value, intdev, hybrid1, hybrid2: 'relu'", 2},
        Refusal{"UnknownSign", {"--weight-sign", "up"}, "quorvel-train: option '--weight-sign': not one of both, pos, neg: 'up'", 2},
        Refusal{"NegativeSeed", {"--seed", "-3"},
                "quorvel-train: option '--seed': not a whole number from 0 to 18446744073709551615: '-3'", 2},
        Refusal{"NoRuns", {"--runs", "0"}, "quorvel-train: option '--runs': not a whole number of at least 1: '0'", 2},
        Refusal{"JobsNotANumber", {"--jobs", "two"}, "quorvel-train: option '--jobs': not a whole number of at least 1: 'two'", 2},
        Refusal{"UnknownSection", {"--sections", "1,9"},
                "quorvel-train: option '--sections': not a list of 0-6 or section names, 'all' or 'none': '1,9'", 2},
        Refusal{"ReportWithRuns", {"--runs", "4", "--report", "r.txt"},
                "quorvel-train: option '--report': cannot be used with --runs (it describes one network): 'r.txt'", 2},
        Refusal{"ReportOverThePatternFile", {"--report", kXor},
                "quorvel-train: option '--report': is the pattern file: '" + kXor + "'", 2},
        Refusal{"HistoryOverTheReport", {"--report", "out.txt", "--history", "./out.txt"},
                "quorvel-train: option '--history': is the report file: './out.txt'", 2},
        Refusal{"UnknownOption", {"--colour"}, "quorvel-train: unrecognized option '--colour'", 2},
        Refusal{"AmbiguousOption", {"--th", "1"},
                "quorvel-train: option '--th' is ambiguous; possibilities: '--threshold-max' '--threshold-min' "
                "'--threshold-sign'", 2},
        Refusal{"UnknownShortOption", {"-x"}, "quorvel-train: invalid option -- 'x'", 2},
        Refusal{"ValueForAFlag", {"--json=1"}, "quorvel-train: option '--json' doesn't allow an argument", 2},
        Refusal{"ValueForAShortenedFlag", {"--he=x"}, "quorvel-train: option '--help' doesn't allow an argument", 2},
        Refusal{"MergeAFolder", {"-", "--merge-summaries", "/"},
                "quorvel-train: /: cannot be read: it is a folder, not a file", 2},
        Refusal{"MergeAMissingFile", {"-", "--merge-summaries", "/nonexistent/a.json"},
                "quorvel-train: /nonexistent/a.json: cannot be read: No such file or directory", 2},
        Refusal{"MissingArgument", {"--seed"}, "quorvel-train: option '--seed' requires an argument", 2},
        Refusal{"MissingPatternFile", {"-"}, "quorvel-train: missing pattern file (FILE.net)", 2},
        Refusal{"ExtraOperand", {"extra.net"}, "quorvel-train: extra operand 'extra.net'", 2},
        Refusal{"PatternFileMissing", {"-", "/nonexistent/none.net"},
                "quorvel-train: The pattern file \"/nonexistent/none.net\" cannot be opened: No such file or "
                "directory.", 2}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.Name; });

TEST(HelpAndVersion, GoToStandardOutputAndExitZero) {
  const ProgramResult help = Train({"--help"});
  EXPECT_EQ(help.Status, 0);
  // rfind(text, 0) can match only at position 0, so this is a starts-with check that does not
  // search the rest of the output. The same form is used throughout these tests.
  EXPECT_EQ(help.Out.rfind("Usage: quorvel-train FILE.net [OPTION]...\n", 0), 0u) << help.Out;
  EXPECT_NE(help.Out.find("--seed=S"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  const ProgramResult version = Train({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("quorvel-train (Quorvel-lite) ", 0), 0u) << version.Out;
  // A bad option points to --help on standard error.
  EXPECT_NE(Train({"--nope"}).Err.find("Try 'quorvel-train --help' for more information."), std::string::npos);
}

// ---- One run -----------------------------------------------------------------------------------

TEST(OneRun, SameSeedSameOutputAnotherSeedAnotherRunAndAClockSeedIsShown) {
  const std::vector<std::string> args{kXor, "--type", "value", "--print-interval", "10"};
  // Copies the common arguments for each call, so the options of one run do not leak into the
  // next.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = args;
    a.insert(a.end(), extra.begin(), extra.end());
    return Train(a);
  };
  // Three separate processes: equal output for seed 77 shows that nothing but the seed and the
  // options decides a run. The different output for 78 shows that the seed is really used.
  const ProgramResult a = with({"--seed", "77"}), b = with({"--seed", "77"}), c = with({"--seed", "78"});
  ASSERT_EQ(a.Status, 0) << a.Err;
  EXPECT_EQ(a.Out, b.Out);
  EXPECT_NE(a.Out, c.Out);
  EXPECT_EQ(a.Err, "");

  // Without --seed the seed comes from the clock and is printed, and repeats the run.
  const ProgramResult clock = with({});
  ASSERT_EQ(clock.Status, 0);
  ASSERT_EQ(clock.Err.rfind("quorvel-train: seed ", 0), 0u) << clock.Err;
  // The prefix "quorvel-train: seed " is 20 characters long, so the seed is the text from position
  // 20 up to the line end. The check above has to pass first, or the offset would cut into some
  // other message.
  const std::string seed = clock.Err.substr(20, clock.Err.find('\n') - 20);
  EXPECT_EQ(with({"--seed", seed}).Out, clock.Out);
}

TEST(OneRun, PrintoutsAsTextLinesOfFiveBoxesThenTheFinalDisplay) {
  const ProgramResult r = Train({kXor, "--seed", "3", "--epochs", "300", "--print-interval", "100"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::istringstream lines(r.Out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // Printouts come at epochs 100, 200 and 300, and the final display then shows epoch 300 again.
  // The count holds only if this seed does not reach all hits earlier; another seed or other
  // training defaults could shorten the run and change it.
  ASSERT_EQ(all.size(), 5u) << r.Out;  // three printouts, a blank line, the final display
  EXPECT_EQ(all[0].rfind("Epochs: 100\tTotal SSE: ", 0), 0u) << all[0];
  EXPECT_NE(all[0].find("\tChange in SSE: "), std::string::npos);
  EXPECT_NE(all[0].find("\t  Hits: "), std::string::npos);
  EXPECT_NE(all[0].find("\tMisses: "), std::string::npos);
  EXPECT_EQ(all[3], "");
  EXPECT_EQ(all[4].rfind("Epochs: 300\t", 0), 0u);
}

TEST(OneRun, JsonLinesParseAndCarryTheFiguresAndTheBoxTexts) {
  const ProgramResult r = Train({kXor, "--seed", "3", "--epochs", "50", "--print-interval", "1", "--json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::istringstream lines(r.Out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string error;
    const auto values = cli::ParseJsonSequence(line, error);
    ASSERT_TRUE(values) << error << " in " << line;
    ASSERT_EQ(values->size(), 1u) << line;  // one object per line
    const JsonValue& v = values->front();
    ASSERT_EQ(v.Type, JsonValue::Kind::Object);
    ++count;
    const bool final = v.Find("final")->AsBool().value();
    EXPECT_EQ(final, count == 51);
    const auto epochs = v.Find("epochs")->AsUnsigned().value();
    EXPECT_EQ(epochs, final ? 50u : static_cast<unsigned>(count));
    const JsonValue* texts = v.Find("texts");
    ASSERT_EQ(texts->Items.size(), 5u);
    EXPECT_EQ(texts->Items[0].Text, "Epochs: " + std::to_string(epochs));
    // XOR has four patterns, and each counts as either a hit or a miss.
    EXPECT_EQ(v.Find("hits")->AsUnsigned().value() + v.Find("misses")->AsUnsigned().value(), 4u);
    // At epoch 1 there is no change to show: null and an empty box.
    EXPECT_EQ(v.Find("sse_change")->Type == JsonValue::Kind::Null, epochs == 1) << line;
    EXPECT_EQ(texts->Items[2].Text.empty(), epochs == 1);
    EXPECT_TRUE(v.Find("total_sse")->AsDouble().has_value());
  }
  EXPECT_EQ(count, 51);
}

// Reads RFC 4180 CSV: fields split at commas, quoted fields with doubled quotes, CR LF rows.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // Starts with one row holding one empty field, so rows.back().back() is valid from the first
  // character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character, and the extra increment
      // skips its second half: "a""b" in quotes reads as a"b. A single quote ends the quoted part.
      // Commas and line ends inside quotes are kept as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
      else if (c == '"') quoted = false;
      else rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Skips the LF of the pair. A CR or LF standing alone does not end a row but is kept as
      // text, so a file with bare LF line ends would come back as a single row and fail the row
      // count.
      ++i;
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The CR LF after the last row has already opened another row with one empty field, which is
  // removed here. "a,b" with its line end thus gives one row, and an empty text gives none.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

TEST_F(Files, HistoryCsvReadsBackToThePrintedFiguresEvenUnderADecimalCommaLocale) {
  // 250 epochs with a printout every 100: entries at 0, 100, 200 and the last epoch, 250.
  const std::string csv = Path("history.csv");
  // --no-all-hits takes away the early stop, so the run lasts the full 250 epochs and the expected
  // rows are fixed.
  const ProgramResult r = Train({kXor, "--seed", "9", "--epochs", "250", "--no-all-hits", "--json", "--history", csv},
                                {"LC_ALL=de_DE.UTF-8"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string bytes = ReadFile(csv);
  const auto rows = ReadCsv(bytes);
  ASSERT_EQ(rows.size(), 5u) << bytes;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Epoch", "Total SSE"}));
  const double epochs[] = {0, 100, 200, 250};
  std::vector<double> printed;  // total SSE of the printouts at 100 and 200 and of the final display
  std::istringstream lines(r.Out);
  for (std::string line; std::getline(lines, line);) {
    std::string error;
    printed.push_back(cli::ParseJsonSequence(line, error)->front().Find("total_sse")->AsDouble().value());
  }
  // Two printouts and the final display. Epoch 0 is in the history but is never printed, so the
  // history has one entry more than this list.
  ASSERT_EQ(printed.size(), 3u);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 2u);
    // from_chars leaves its target unchanged when it cannot read a number, so -1 remains and
    // cannot pass for an expected epoch.
    double epoch = -1, sse = -1;
    // from_chars ignores the locale and accepts only a decimal point. Checking that it stopped at
    // the field's end catches a decimal comma: "1,5" would read as 1 and stop at the comma.
    const auto e = std::from_chars(rows[k][0].data(), rows[k][0].data() + rows[k][0].size(), epoch);
    const auto s = std::from_chars(rows[k][1].data(), rows[k][1].data() + rows[k][1].size(), sse);
    EXPECT_TRUE(e.ec == std::errc() && e.ptr == rows[k][0].data() + rows[k][0].size()) << rows[k][0];
    EXPECT_TRUE(s.ec == std::errc() && s.ptr == rows[k][1].data() + rows[k][1].size()) << rows[k][1];
    EXPECT_EQ(epoch, epochs[k - 1]);
    // Row 1 is epoch 0 and has no printed figure. Row 2 (epoch 100) pairs with printed[0], and row
    // 4 (epoch 250) with printed[2].
    if (k >= 2) {
      EXPECT_EQ(sse, printed[k - 2]);  // exactly: the shortest text that reads back
    }
  }
}

TEST_F(Files, OutputFilesAreWrittenWholeOrNotAtAll) {
  // A file-size limit of 300 bytes: the report and the history cannot be written in full. The
  // program must neither die of SIGXFSZ nor leave a cut-off file; the older files stay.
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  const std::string report = Path("report.txt"), history = Path("history.csv");
  // The stream is a temporary, closed at the end of the statement, so the old text is on disk
  // before the program starts.
  std::ofstream(report) << "older report";
  std::ofstream(history) << "older history";
  // prlimit sets the limit and then runs the program under it. With 2000 epochs and a printout at
  // each, both files would grow far beyond 300 bytes.
  const ProgramResult r = RunProgram("/usr/bin/prlimit", {"--fsize=300", QUORVEL_TRAIN, kXor, "--seed", "1",
                                                           "--epochs", "2000", "--print-interval", "1", "--no-all-hits",
                                                           "--report", report, "--history", history},
                                     {"LC_ALL=C"});
  EXPECT_EQ(r.Status, 2) << r.Err;
  EXPECT_NE(r.Err.find("\"" + report + "\": cannot write the file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("\"" + history + "\": cannot write the file"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFile(report), "older report");
  EXPECT_EQ(ReadFile(history), "older history");
  // Only the two older files may remain. A third entry would be a partly written file that was not
  // removed after the failure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2)
      << "a temporary file was left behind";
}

// An output file never replaces a file the run reads: the network file it trains on from, or the
// patterns it tests on (these are read after training, when the report is already written).
// Replacing the network file with the network trained on from it is the one road allowed.
TEST_F(Files, OutputsNeverReplaceTheNetworkOrTestFileTheRunReads) {
  const std::string network = Path("n.qnet"), test = Path("test.net");
  std::filesystem::copy_file(std::string(QUORVEL_EXAMPLES) + "/xor-value.qnet", network);
  std::filesystem::copy_file(std::string(QUORVEL_EXAMPLES) + "/and.net", test);
  const std::string networkBytes = ReadFile(network), testBytes = ReadFile(test);
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const Case cases[] = {
      {{"--load-network=" + network, "--epochs=1", "--report", network},
       "quorvel-train: option '--report': is the network file read: '" + network + "'"},
      {{"--load-network=" + network, "--epochs=1", "--history", network},
       "quorvel-train: option '--history': is the network file read: '" + network + "'"},
      {{kXor, "--seed=1", "--epochs=1", "--test", test, "--report", test},
       "quorvel-train: option '--report': is the test file: '" + test + "'"},
      {{kXor, "--seed=1", "--epochs=1", "--test", test, "--history", test},
       "quorvel-train: option '--history': is the test file: '" + test + "'"},
      {{kXor, "--seed=1", "--epochs=1", "--test", test, "--save-network", test},
       "quorvel-train: option '--save-network': is the test file: '" + test + "'"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = Train(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Message;
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), c.Message);
    EXPECT_EQ(ReadFile(network), networkBytes) << c.Message;
    EXPECT_EQ(ReadFile(test), testBytes) << c.Message;
  }
  // Training on from a network file and saving the result over it stays allowed.
  const ProgramResult onwards = Train({"--load-network=" + network, "--epochs=1", "--save-network", network});
  EXPECT_EQ(onwards.Status, 0) << onwards.Err;
}

TEST_F(Files, AReportIntoAFolderIsRefusedAndTheRunStillPrints) {
  // dir_ exists but is a folder, so the report fails only when it is saved. By then the run has
  // printed its figures, which must not be lost.
  const ProgramResult r = Train({kXor, "--seed", "1", "--report", dir_.string()});
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("The results could not be saved to \"" + dir_.string() + "\""), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("Epochs: "), std::string::npos);
}

// `--report /dev/stdout`: on a pipe the report follows the printouts; where standard output is a
// regular file, that file is not replaced (the printouts already in it would be lost) and the
// program says why with status 2.
TEST_F(Files, AReportToStandardOutputGoesAfterThePrintoutsAndNeverReplacesItsFile) {
  const std::vector<std::string> args{kXor, "--seed", "1", "--epochs", "20", "--print-interval", "10"};
  const ProgramResult plain = Train(args);
  ASSERT_EQ(plain.Status, 0);
  std::vector<std::string> toStdout = args;
  toStdout.insert(toStdout.end(), {"--report", "/dev/stdout", "--date", "01/03/27", "--time", "02:00:00"});
  const ProgramResult piped = Train(toStdout);
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  std::vector<std::string> toFile = toStdout;
  toFile[toFile.size() - 5] = Path("report.txt");
  ASSERT_EQ(Train(toFile).Status, 0);
  const std::string report = ReadFile(Path("report.txt"));
  ASSERT_NE(report.find("Results Of Training With File: xor.net\r\r\n"), std::string::npos);
  EXPECT_EQ(piped.Out, plain.Out + report);
  std::filesystem::remove(Path("report.txt"));

  const std::string out = Path("out.txt");
  std::string command = "exec '" + std::string(QUORVEL_TRAIN) + "'";
  for (const std::string& a : toStdout) command += " '" + a + "'";
  const ProgramResult redirected = RunProgram("/bin/sh", {"-c", command + " > '" + out + "'"}, {"LC_ALL=C"});
  EXPECT_EQ(redirected.Status, 2);
  EXPECT_NE(redirected.Err.find("The results could not be saved to \"/dev/stdout\": cannot replace the file: it is "
                                "the file this program's own output goes to."),
            std::string::npos)
      << redirected.Err;
  EXPECT_EQ(ReadFile(out), plain.Out);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// No hidden units and no direct connections: allowed, but the outputs cannot follow the inputs,
// so the program says so before it trains (also for a file that announces no hidden units).
TEST(OneRun, ANetworkWithoutHiddenUnitsOrDirectConnectionsIsNamedAndTrained) {
  const std::string note =
      "quorvel-train: note: no hidden units and no direct connections: every output depends only on its "
      "threshold, whatever the inputs\n";
  const ProgramResult bare = Train({kXor, "--seed", "1", "--epochs", "5", "--hidden", "0"});
  EXPECT_EQ(bare.Status, 0);
  EXPECT_EQ(bare.Err, note);
  EXPECT_NE(bare.Out.find("Epochs: 5\t"), std::string::npos) << bare.Out;
  const ProgramResult direct = Train({kXor, "--seed", "1", "--epochs", "5", "--hidden", "0", "--direct"});
  EXPECT_EQ(direct.Status, 0);
  EXPECT_EQ(direct.Err, "");
  EXPECT_EQ(Train({kXor, "--seed", "1", "--epochs", "5", "--hidden", "0", "--runs", "2"}).Err, note);
}

TEST(OneRun, RequireAllHitsGivesStatusOneWhenTheRunEndsWithMisses) {
  // Five epochs are too few for this seed to learn XOR. The same run without the option ends with
  // 0, so misses alone are no error, and the third run shows that the option gives 0 once all
  // patterns are hits.
  EXPECT_EQ(Train({kXor, "--seed", "1", "--epochs", "5", "--require-all-hits"}).Status, 1);
  EXPECT_EQ(Train({kXor, "--seed", "1", "--epochs", "5"}).Status, 0);
  EXPECT_EQ(Train({kXor, "--seed", "1", "--type", "value", "--require-all-hits"}).Status, 0);
}

TEST(OneRun, NumberTextsUseTheLocaleSeparatorsAndOptionsReadEitherDecimalMark) {
  // Asks whether the machine has the locale, since the child could not use it otherwise. The call
  // changes this test process, so the next line sets it back to "C".
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  std::setlocale(LC_ALL, "C");
  const ProgramResult german =
      Train({kXor, "--seed", "4", "--epochs", "10", "--print-interval", "10", "--rate", "0,5"}, {"LC_ALL=de_DE.UTF-8"});
  const ProgramResult point =
      Train({kXor, "--seed", "4", "--epochs", "10", "--print-interval", "10", "--rate", "0.5"});
  ASSERT_EQ(german.Status, 0) << german.Err;
  ASSERT_EQ(point.Status, 0) << point.Err;
  // The same run; only the separators differ (the SSE change is in scientific form: 1,23E-03).
  std::string expected = point.Out;
  // The expected German text is the English one with each point turned into a comma, which works
  // only while points occur nowhere but as decimal marks in this output.
  for (char& c : expected)
    if (c == '.') c = ',';
  EXPECT_EQ(german.Out, expected);
  // Makes sure a figure with a decimal mark was in fact printed; without one the comparison above
  // would prove nothing about separators.
  EXPECT_NE(german.Out.find("Total SSE: 1,"), std::string::npos) << german.Out;
}

TEST(OneRun, ADivergedRunEndsWithTheTrainersMessageAndCountsAsDivergedInASummary) {
  // A learning rate of 1e300 sends the weights to infinity in the first epoch.
  const ProgramResult one = Train({kXor, "--seed", "1", "--rate", "1e300"});
  // Divergence is reported on standard error but is not a failure by itself. Only
  // --require-all-hits, checked below, turns it into status 1.
  EXPECT_EQ(one.Status, 0);
  EXPECT_EQ(one.Err,
            "quorvel-train: Training Diverged: The total sum of squared error is no longer a number at epoch 1: the "
            "weights have diverged.\nA lower learning rate and new start values (Start Training) will help.\n");
  EXPECT_NE(one.Out.find("Total SSE: NaN"), std::string::npos) << one.Out;
  EXPECT_EQ(Train({kXor, "--seed", "1", "--rate", "1e300", "--require-all-hits"}).Status, 1);

  const ProgramResult many = Train({kXor, "--seed", "1", "--rate", "1e300", "--runs", "3", "--json"});
  ASSERT_EQ(many.Status, 0) << many.Err;
  std::string error;
  const auto parsed = cli::ParseJsonSequence(many.Out, error);
  ASSERT_TRUE(parsed) << error;
  const JsonValue& s = parsed->front();
  // Diverged runs did come to an end, so they count as completed and also as stuck; all three
  // figures are 3 here.
  EXPECT_EQ(s.Find("completed")->AsUnsigned(), 3u);
  EXPECT_EQ(s.Find("diverged")->AsUnsigned(), 3u);
  EXPECT_EQ(s.Find("stuck_seeds")->Items.size(), 3u);
  // JSON has no way to write NaN as a number, so a diverged run's SSE is given as null.
  EXPECT_EQ(s.Find("outcomes")->Items[0].Find("final_sse")->Type, JsonValue::Kind::Null);
  // No run reached all hits and no SSE is a number: those figures are absent, not 0.
  for (const char* figure : {"epochs_median", "epochs_lower_quartile", "epochs_upper_quartile", "epochs_largest",
                             "sse_median", "sse_smallest", "sse_largest"})
    EXPECT_EQ(s.Find(figure)->Type, JsonValue::Kind::Null) << figure;
}

// ---- Repeated runs -----------------------------------------------------------------------------

JsonValue Summary(const ProgramResult& r) {
  std::string error;
  const auto values = cli::ParseJsonSequence(r.Out, error);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(values && values->size() == 1) << error << r.Out;
  // After a failed parse the failure is already recorded, and the caller gets a default JsonValue.
  return values && !values->empty() ? values->front() : JsonValue{};
}

TEST(RepeatedRuns, TheSummaryDoesNotDependOnTheNumberOfThreads) {
  const std::vector<std::string> args{kXor, "--type", "value", "--runs", "32", "--seed", "100", "--json"};
  auto jobs = [&](const char* j) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--jobs", j});
    return Train(a);
  };
  const ProgramResult one = jobs("1"), eight = jobs("8");
  ASSERT_EQ(one.Status, 0) << one.Err;
  // Whole outputs are compared, so threads finishing in another order must change neither the
  // order of the outcomes nor the rounding of any sum.
  EXPECT_EQ(one.Out, eight.Out);  // the figures to the last bit
  const JsonValue s = Summary(one);
  EXPECT_EQ(s.Find("runs")->AsUnsigned(), 32u);
  EXPECT_EQ(s.Find("completed")->AsUnsigned(), 32u);
  ASSERT_EQ(s.Find("outcomes")->Items.size(), 32u);
  // Run k, counted from 0, has the first seed plus k: 100 + 5 = 105.
  EXPECT_EQ(s.Find("outcomes")->Items[5].Find("seed")->AsUnsigned(), 105u);
  // Without --json the summary is text, and no progress bar is drawn on a pipe.
  const ProgramResult text = Train({kXor, "--type", "value", "--runs", "4", "--seed", "100"});
  EXPECT_EQ(text.Out.rfind("Runs: 4 (seeds 100 to 103)\nReached all hits: ", 0), 0u) << text.Out;
  EXPECT_EQ(text.Err, "");
}

// With standard error on a terminal, --runs draws a progress bar. Where the system can start no
// thread at all (here: every thread's stack would be 1 GiB, in 512 MiB of address space, which
// holds for root as well), the batch still trains on the one thread there is, with the bar and
// the summary of a batch that had threads.
TEST(RepeatedRuns, TrainWithTheirProgressBarWhereNoThreadCanStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit leaves AddressSanitizer no room for its shadow memory";
#else
  const std::vector<std::string> args{kXor, "--runs", "16", "--jobs", "4", "--seed", "7"};
  const ProgramResult reference = Train(args);
  ASSERT_EQ(reference.Status, 0) << reference.Err;

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  std::vector<char*> argv{const_cast<char*>(QUORVEL_TRAIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The C locale, as Train gives the reference run.
    ::setenv("LC_ALL", "C", 1);
    ::setenv("LANG", "C", 1);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    const rlimit stack{rlim_t{1} << 30, rlim_t{1} << 30}, space{rlim_t{512} << 20, rlim_t{512} << 20};
    if (slave < 0 || ::dup2(slave, 2) < 0 || ::dup2(out[1], 1) < 0 || ::setrlimit(RLIMIT_STACK, &stack) != 0 ||
        ::setrlimit(RLIMIT_AS, &space) != 0)
      ::_exit(120);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out[1]);
  std::string printed, drawn;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
  char buffer[4096];
  for (bool open = true; open;) {
    if (::poll(fds, 2, 60000) <= 0) break;
    if (fds[1].revents & POLLIN) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) drawn.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) printed.append(buffer, static_cast<std::size_t>(n));
      else open = false;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0 && ::poll(fds + 1, 1, 0) > 0;)
    drawn.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << drawn;
  EXPECT_EQ(WEXITSTATUS(status), 0) << drawn;
  EXPECT_EQ(printed, reference.Out);
  EXPECT_NE(drawn.find("16/16 runs"), std::string::npos) << drawn;
#endif
}

// Many more threads asked for than 1 GB of address space holds stacks for: the batch runs on
// the threads there are, or says that memory ran out; the program never ends by a signal (a
// thread-local workspace with a destructor made glibc abort at a thread's exit in such a case).
TEST(RepeatedRuns, NeverEndBySignalWhereThreadsExhaustTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit leaves AddressSanitizer no room for its shadow memory";
#else
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  const std::string spirals = std::string(QUORVEL_EXAMPLES) + "/spirals.net";
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ProgramResult r = RunProgram("/usr/bin/prlimit", {"--as=1000000000", QUORVEL_TRAIN, spirals, "--runs", "200",
                                                             "--jobs", "2000", "--seed", "1", "--epochs", "20"},
                                       {"LC_ALL=C"});
    ASSERT_LT(r.Status, 256) << "ended by signal " << r.Status - 256 << ": " << r.Err;
    if (r.Status == 0) EXPECT_EQ(r.Out.rfind("Runs: 200 (seeds 1 to 200)\n", 0), 0u) << r.Out;
    else EXPECT_NE(r.Err.find("out of memory for 200 runs"), std::string::npos) << r.Status << ": " << r.Err;
  }
#endif
}

TEST(RepeatedRuns, EachRunIsTheSingleRunOfItsSeed) {
  // The epoch limit must be the same here and in the single runs below, or a run that reaches the
  // limit would end at different epochs in the two.
  const JsonValue s = Summary(Train({kXor, "--runs", "6", "--seed", "40", "--json", "--epochs", "3000"}));
  for (const JsonValue& o : s.Find("outcomes")->Items) {
    const std::string seed = std::to_string(o.Find("seed")->AsUnsigned().value());
    const ProgramResult single = Train({kXor, "--seed", seed, "--epochs", "3000", "--json"});
    // The final display is the last object printed, so the text from the last opening brace on is
    // that object. This holds as long as it contains no nested object.
    std::string last = single.Out.substr(single.Out.rfind('{'));
    std::string error;
    const JsonValue final = cli::ParseJsonSequence(last, error)->front();
    // Compares the numbers as they are written, not as parsed doubles, so the summary and the
    // single run must print the same digits.
    EXPECT_EQ(final.Find("epochs")->Text, o.Find("epochs")->Text) << seed;
    EXPECT_EQ(final.Find("total_sse")->Text, o.Find("final_sse")->Text) << seed;
  }
}

TEST_F(Files, SummariesOfSeedRangesMergeIntoTheSummaryOfTheWholeRange) {
  const std::vector<std::string> common{kXor, "--json", "--epochs", "3000"};
  auto batch = [&](const char* seed, const char* runs) {
    std::vector<std::string> a = common;
    a.insert(a.end(), {"--seed", seed, "--runs", runs});
    return Train(a);
  };
  // Seeds 1 to 8 and 9 to 20 (9 + 12 - 1) together cover the 20 seeds of the whole range, with no
  // gap and no overlap.
  const ProgramResult whole = batch("1", "20"), first = batch("1", "8"), second = batch("9", "12");
  // The later seeds are written first, so the merge has to put the runs in seed order itself to
  // match the whole batch.
  std::ofstream(Path("all.json")) << second.Out << first.Out;  // concatenated, in any order
  const ProgramResult merged = Train({"--merge-summaries", "--json", Path("all.json")});
  ASSERT_EQ(merged.Status, 0) << merged.Err;
  EXPECT_EQ(merged.Out, whole.Out);
  // The merge is repeated without --json, to show that the text summary made from merged runs
  // equals that of a direct batch.
  EXPECT_EQ(Train({"--merge-summaries", Path("all.json")}).Out,
            Train({kXor, "--epochs", "3000", "--seed", "1", "--runs", "20"}).Out);

  // Overlapping ranges and other settings are refused, naming the file.
  std::ofstream(Path("overlap.json")) << first.Out << batch("8", "2").Out;
  // The second batch holds seeds 8 and 9 and the first ends at 8, so 8 is the only seed that
  // occurs twice.
  const ProgramResult overlap = Train({"--merge-summaries", Path("overlap.json")});
  EXPECT_EQ(overlap.Status, 2);
  EXPECT_EQ(overlap.Err, "quorvel-train: " + Path("overlap.json") +
                             ": seed 8 occurs twice (overlapping seed ranges?)\n");
  std::ofstream(Path("other.json")) << first.Out;
  // Seeds 50 and 51 do not overlap the first batch, but --epochs 3000 is left out, so only the
  // settings can cause the refusal.
  std::ofstream(Path("other2.json")) << Train({kXor, "--json", "--seed", "50", "--runs", "2"}).Out;
  const ProgramResult other = Train({"--merge-summaries", Path("other.json"), Path("other2.json")});
  EXPECT_EQ(other.Status, 2);
  // The file named is the second one: the first file's settings are what later files are measured
  // against.
  EXPECT_NE(other.Err.find(Path("other2.json") + ": its runs have other settings"), std::string::npos) << other.Err;
  std::ofstream(Path("broken.json")) << "{\"settings\": ";
  const ProgramResult broken = Train({"--merge-summaries", Path("broken.json")});
  EXPECT_EQ(broken.Status, 2);
  EXPECT_NE(broken.Err.find(Path("broken.json") + ": not JSON: "), std::string::npos) << broken.Err;
}

// Two problems under one file name, with the same counts and settings ("xor.net" holding xor in
// one folder and "and" in another): their summaries are not merged into one. A summary written
// before summaries recorded their pattern file's SHA-256 merges with a notice that says so.
TEST_F(Files, SummariesOfDifferentPatternFilesUnderOneNameAreNotMerged) {
  std::filesystem::create_directories(dir_ / "xor");
  std::filesystem::create_directories(dir_ / "and");
  std::ofstream(Path("xor/xor.net")) << "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";
  std::ofstream(Path("and/xor.net")) << "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n0\n0\n1\n";
  auto batch = [&](const std::string& file, const char* seed) {
    return Train({file, "--json", "--epochs", "50", "--seed", seed, "--runs", "20"});
  };
  const ProgramResult xorRuns = batch(Path("xor/xor.net"), "1"), andRuns = batch(Path("and/xor.net"), "21");
  ASSERT_EQ(xorRuns.Status, 0) << xorRuns.Err;
  ASSERT_EQ(andRuns.Status, 0) << andRuns.Err;
  EXPECT_EQ(Summary(xorRuns).Find("settings")->Text, Summary(andRuns).Find("settings")->Text);
  const std::string xorSha = Summary(xorRuns).Find("pattern_sha256")->Text;
  EXPECT_EQ(xorSha.size(), 64u);
  std::ofstream(Path("xor.json")) << xorRuns.Out;
  std::ofstream(Path("and.json")) << andRuns.Out;
  const ProgramResult mixed = Train({"--merge-summaries", Path("xor.json"), Path("and.json")});
  EXPECT_EQ(mixed.Status, 2);
  EXPECT_EQ(mixed.Out, "");
  EXPECT_NE(mixed.Err.find(Path("and.json") + ": its runs trained on another pattern file than those of " +
                           Path("xor.json") + " (SHA-256 "),
            std::string::npos)
      << mixed.Err;

  // The same runs as an older program wrote them, without the SHA-256: merged, with a notice.
  std::string old = xorRuns.Out;
  const std::string field = ",\"pattern_sha256\":\"" + xorSha + "\"";
  ASSERT_NE(old.find(field), std::string::npos) << old;
  old.erase(old.find(field), field.size());
  std::ofstream(Path("old.json")) << old;
  std::ofstream(Path("more.json")) << batch(Path("xor/xor.net"), "21").Out;
  const ProgramResult unchecked = Train({"--merge-summaries", "--json", Path("old.json"), Path("more.json")});
  EXPECT_EQ(unchecked.Status, 0) << unchecked.Err;
  EXPECT_EQ(unchecked.Err, "quorvel-train: note: " + Path("old.json") +
                               ": records no SHA-256 of its pattern file (written by an older quorvel-train): "
                               "whether its runs trained on the same file is not checked\n");
  EXPECT_EQ(Summary(unchecked).Find("runs")->AsUnsigned(), 40u);
  EXPECT_EQ(Summary(unchecked).Find("pattern_sha256"), nullptr);  // the merge cannot vouch for it
  // Summaries that all record it keep it.
  const ProgramResult checked = Train({"--merge-summaries", "--json", Path("xor.json"), Path("more.json")});
  EXPECT_EQ(checked.Err, "");
  EXPECT_EQ(Summary(checked).Find("pattern_sha256")->Text, xorSha);
}

TEST(RepeatedRuns, CtrlCStopsCleanlyWithTheSummaryOfTheFinishedRuns) {
  // Runs that end only on all hits, with a criterion no output can meet: only Ctrl-C ends them.
  std::vector<std::string> env{"LC_ALL=C"};
  const ProgramResult r = RunProgram(
      QUORVEL_TRAIN, {kXor, "--runs", "8", "--seed", "1", "--no-max-epochs", "--hit-criterion", "0", "--json"}, env,
      [](pid_t pid) {
        // Until the program has its own handler in place, SIGINT would simply kill it and no
        // summary would appear, so the signal must wait for that.
        testing::WaitUntilCatching(pid, SIGINT);
        // Leaves time for training to get under way, so the signal arrives in the middle of the
        // runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid, SIGINT);
      });
  // 130 is 128 plus 2, the number of SIGINT, which is how shells report a program ended by Ctrl-C.
  EXPECT_EQ(r.Status, 130) << r.Err;
  const JsonValue s = Summary(r);
  // The summary still gives the 8 runs asked for, while completed is 0 because no run could finish
  // by itself.
  EXPECT_EQ(s.Find("runs")->AsUnsigned(), 8u);
  EXPECT_EQ(s.Find("completed")->AsUnsigned(), 0u);
  EXPECT_EQ(s.Find("interrupted")->AsBool(), true);
}

TEST(OneRun, CtrlCEndsTheRunAsAFinishedOneWithItsFinalDisplay) {
  // A single run has no --runs and no --json, so the stop must end in the ordinary text display
  // instead of a summary.
  const ProgramResult r = RunProgram(QUORVEL_TRAIN, {kXor, "--seed", "1", "--no-max-epochs", "--hit-criterion", "0"},
                                     {"LC_ALL=C"}, [](pid_t pid) {
                                       testing::WaitUntilCatching(pid, SIGINT);
                                       std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                       ::kill(pid, SIGINT);
                                     });
  EXPECT_EQ(r.Status, 130) << r.Err;
  // The output ends with the final display after its blank line (the only printouts, if the
  // stop came early, may be none).
  ASSERT_GE(r.Out.size(), 2u);
  // Starts searching just before the closing newline, so it finds the line end in front of the
  // last line. For a blank line followed by "Epochs: 250" the output is 13 characters long, the
  // search starts at 11 and gives 0.
  const std::size_t last = r.Out.rfind('\n', r.Out.size() - 2);
  ASSERT_NE(last, std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.compare(last + 1, 8, "Epochs: "), 0) << r.Out.substr(last);
  // The newline found must itself be the blank line: either it is the first character, when
  // nothing was printed before the stop, or another newline, ending the last printout, stands
  // right before it.
  EXPECT_TRUE(last == 0 || r.Out[last - 1] == '\n') << r.Out.substr(0, 200);
}

}  // namespace
}  // namespace quorvel
