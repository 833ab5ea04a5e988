// quorvel-import: a table from a spreadsheet (CSV, TSV or semicolon-separated) or one of the
// classic two-input sets, as pattern files for the trainer.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/option_reader.h"
#include "cli/user_locale.h"
#include "engine/file_size_signal.h"
#include "engine/random.h"
#include "engine/table_import.h"

#ifndef QUORVEL_VERSION
// Used when the build defines no version. It has to be a string literal, because Main joins it to
// its neighbours in the --version text at compile time.
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::cli {
namespace {

// kTrouble covers bad options and refused tables as well as output that could not be written to
// standard output.
constexpr int kOk = 0, kTrouble = 2;

// Codes of the options that have only a long form. They start at 256, above every character code,
// so none can collide with 'h' or 'V' in the switch in Parse.
enum Code {
  kSeparator = 256, kHeader, kNoHeader, kDecimalComma, kDecimalPoint, kTarget, kClasses, kClassOrder, kIgnore,
  kHidden, kScale, kScaleTargets, kMissing, kTestFraction, kSeed, kOutput, kImage, kScalingFrom, kMake, kCount,
  kNoise,
};

// The table in getopt_long's form: a null third field makes the option's code the returned value.
// --help and --version return the same codes as -h and -V, so one case serves both spellings. The
// all-zero entry marks the end and must stay last. A new option needs an entry here, a code above,
// a case in Parse and its lines in HelpText.
const option kLongOptions[] = {
    {"separator", required_argument, nullptr, kSeparator},
    {"header", no_argument, nullptr, kHeader},
    {"no-header", no_argument, nullptr, kNoHeader},
    {"decimal-comma", no_argument, nullptr, kDecimalComma},
    {"decimal-point", no_argument, nullptr, kDecimalPoint},
    {"target", required_argument, nullptr, kTarget},
    {"classes", required_argument, nullptr, kClasses},
    {"class-order", required_argument, nullptr, kClassOrder},
    {"ignore", required_argument, nullptr, kIgnore},
    {"hidden", required_argument, nullptr, kHidden},
    {"scale", required_argument, nullptr, kScale},
    {"scale-targets", no_argument, nullptr, kScaleTargets},
    {"missing", required_argument, nullptr, kMissing},
    {"test-fraction", required_argument, nullptr, kTestFraction},
    {"seed", required_argument, nullptr, kSeed},
    {"output", required_argument, nullptr, kOutput},
    {"image", required_argument, nullptr, kImage},
    {"scaling-from", required_argument, nullptr, kScalingFrom},
    {"make", required_argument, nullptr, kMake},
    {"count", required_argument, nullptr, kCount},
    {"noise", required_argument, nullptr, kNoise},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Errors, notes and the seed go to standard error, which leaves standard output to the list of
// written files.
void Complain(const std::string& message) { std::cerr << "quorvel-import: " << message << "\n"; }

// Returns the exit status, so that Main can report a bad command line and leave in one statement.
int BadUsage(const std::string& message) {
  Complain(message);
  std::cerr << "Try 'quorvel-import --help' for more information.\n";
  return kTrouble;
}

// Reads a number only if it fills the whole text. "12x" fails because from_chars stops before the
// end, "" fails as empty, and a value too large for T fails with a range error. from_chars also
// takes no leading space or plus sign, and a minus only for signed types.
template <class T>
std::optional<T> ReadWhole(std::string_view text) {
  T value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ReadDecimal(std::string_view text) {
  // A point whatever the locale, or the locale's own decimal mark.
  if (auto v = ReadCellNumber(text, false)) return v;
  // Reached only when the point form has failed, so a user whose locale has a decimal comma can
  // type either 0.3 or 0,3 for --test-fraction and --noise.
  if (UserSeparators().Decimal == ",") return ReadCellNumber(text, true);
  return std::nullopt;
}

// The defaults and limits quoted here are kept elsewhere: the 200 points in Command, the noise of
// 0.05 or 0.1 in Main, the accepted ranges in Parse. A change to one of them has to be made in
// this text too.
std::string HelpText() {
  return R"(Usage: quorvel-import TABLE [OPTION]...
  or:  quorvel-import --make=SET [OPTION]...
Turn a table saved by a spreadsheet (comma-, tab- or semicolon-separated text, one pattern per
row) into pattern files for Quorvel-lite, or make one of the classic two-input sets. Writes
NAME.net (the training patterns), NAME-test.net (the held-out rows, with --test-fraction) and
NAME.import.txt (the columns used, the class order, the scaling of each input, the seed and the
row counts). Each file is written whole or not at all. TABLE '-' reads standard input; a TABLE
ending in .gz is decompressed.

Reading the table (sniffed from its first rows unless given):
      --separator=SEP        comma, tab, semicolon (or the character itself)
      --header               the first row names the columns
      --no-header            the first row is data
      --decimal-comma        numbers are written 0,5 (the default for a semicolon table whose
                             numbers show no points)
      --decimal-point        numbers are written 0.5

Columns (COL is a header name or a 1-based column number; digits alone are a number):
      --target=COL           a column of numeric targets, one output (repeatable); values must
                             lie in 0..1 unless --scale-targets is given
      --classes=COL          a column of class labels (numbers or words): one output per class,
                             target 1 for the row's class and 0 for the others; classes in
                             ascending order of numbers, or byte order of words
      --class-order=A,B,...  the classes' outputs in this order
      --ignore=COL           leave a column out (repeatable)
                             Every other column is an input.
      --hidden=N             hidden-unit count written into the files; default 4
      --missing=refuse|drop  an empty or NA cell refuses the table (default) or drops its row

Scaling and splitting:
      --scale=none|minmax|zscore
                             inputs as they are, to 0..1 (default), or to mean 0 and standard
                             deviation 1; computed on the training rows only and applied to
                             the test rows. A column that is constant on the training rows is
                             written as 0 (and said so)
      --scale-targets        map each numeric target column to 0..1 (min-max, training rows)
      --test-fraction=F      hold out this share of the rows (0 <= F < 1), stratified by class
                             with --classes; default 0
      --seed=S               seed of the split's shuffle and of --make (default: from the
                             clock, printed on standard error)
      --scaling-from=FILE    import with the columns, class order and scaling recorded in an
                             earlier NAME.import.txt (for a test table of its own)

Output:
      --output=NAME          write NAME.net, NAME-test.net and NAME.import.txt; default TABLE
                             without its extension, or SET with --make
      --image=WxH            record that the inputs form a W x H picture (row by row)

Generated sets (two inputs in 0..1, one output of target 0 or 1, half the points each):
      --make=SET             circles, moons, xor-quadrants, gaussians or spirals
      --count=N              number of points; default 200
      --noise=X              standard deviation of the noise added to each coordinate;
                             default 0.05 (gaussians: 0.1 on top of the clusters' own 0.25)
                             The same seed, count and noise give the same file, byte for byte.
                             Generated inputs are not rescaled unless --scale is given.

  -h, --help                 display this help and exit
  -V, --version              output version information and exit

Examples:
  quorvel-import iris.csv --header --classes=5 --test-fraction=0.3 --seed=1 --output=iris
  quorvel-import measurements.csv --target=score --scale-targets --output=scores
  quorvel-import --make=moons --count=400 --seed=7 --output=moons

Exit status:
 0  the files were written
 2  a bad option, or a table refused (the message names the file, row and column)
)";
}

// What Parse gathers from the command line. Settings goes on to the import functions, while the
// other members steer Main. After a successful Parse without Help or Version, exactly one of Table
// and Make is set, and Main dereferences them on that ground. SeedGiven and ScaleGiven record that
// the option was typed, which the stored value alone cannot show: 0 is a valid seed, for example.
struct Command {
  ImportSettings Settings;
  std::optional<std::string> Table, Output, Make;
  int Count = 200;
  std::optional<double> Noise;
  bool SeedGiven = false, ScaleGiven = false;
  bool Help = false, Version = false;
};

// Gives the default output name, keeping the folder. A final .gz is removed first, so that
// "data/iris.csv.gz" becomes "data/iris" and not "data/iris.csv". Just one further extension is
// dropped: "a.b.csv" becomes "a.b".
std::string StripExtension(const std::string& path) {
  std::filesystem::path p(path);
  if (p.extension() == ".gz") p.replace_extension();
  p.replace_extension();
  return p.string();
}

// Keeps empty parts and trims nothing: "A,,B" gives "A", "" and "B", "A," gives "A" and "", and an
// empty text gives one empty part. The result therefore has one part more than the text has
// commas.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// Fills the command in two stages: the callback checks each option by itself, then the code after
// it checks how options and operands combine, since they may come in any order. On false, error
// holds the message for BadUsage. The returns of the form "error = ..., false" use the comma
// operator: the message is assigned first, then false is returned.
bool Parse(int argc, char** argv, Command& c, std::string& error) {
  // Quotes optarg, getopt's global pointer to the current argument, so it may be called only while
  // handling an option that takes one. For a plain flag the pointer can be null.
  auto bad = [&](const char* option, const std::string& why) {
    error = std::string("option '--") + option + "': " + why + ": '" + optarg + "'";
    return false;
  };
  std::vector<std::string> operands;
  ImportSettings& s = c.Settings;
  // In getopt's convention the leading colon asks for a missing argument to be reported by its own
  // code, without getopt printing a message itself.
  const bool read = ReadGnuOptions(argc, argv, ":hV", kLongOptions, operands, error, [&](int code, const char*) -> bool {
    // Flags carry no argument, and a std::string must not be built from a null pointer.
    const std::string arg = optarg != nullptr ? optarg : "";
    switch (code) {
      case 'h': c.Help = true; break;
      case 'V': c.Version = true; break;
      case kSeparator:
        if (arg == "comma" || arg == ",") s.Format.Separator = ',';
        else if (arg == "tab" || arg == "\t" || arg == "\\t") s.Format.Separator = '\t';
        else if (arg == "semicolon" || arg == ";") s.Format.Separator = ';';
        else return bad("separator", "not one of comma, tab, semicolon");
        break;
      // This and the three cases below simply assign, so of two contradicting flags the later one
      // wins.
      case kHeader: s.Format.Header = true; break;
      case kNoHeader: s.Format.Header = false; break;
      case kDecimalComma: s.Format.DecimalComma = true; break;
      case kDecimalPoint: s.Format.DecimalComma = false; break;
      case kTarget: s.Targets.push_back(arg); break;
      case kClasses: s.Classes = arg; break;
      case kClassOrder: s.ClassOrder = SplitCommas(arg); break;
      case kIgnore: s.Ignore.push_back(arg); break;
      case kHidden: {
        const auto n = ReadWhole<int>(arg);
        if (!n || *n < 1 || *n > 32767) return bad("hidden", "not a whole number from 1 to 32767");
        s.Hidden = *n;
        break;
      }
      case kScale:
        c.ScaleGiven = true;
        if (arg == "none") s.Scaling = InputScaling::None;
        else if (arg == "minmax") s.Scaling = InputScaling::MinMax;
        else if (arg == "zscore") s.Scaling = InputScaling::ZScore;
        else return bad("scale", "not one of none, minmax, zscore");
        break;
      case kScaleTargets: s.ScaleTargets = true; break;
      case kMissing:
        if (arg == "drop") s.DropMissing = true;
        else if (arg == "refuse") s.DropMissing = false;
        else return bad("missing", "not one of refuse, drop");
        break;
      case kTestFraction: {
        const auto f = ReadDecimal(arg);
        // The condition is written as a negated range so that a NaN would be refused as well. 1 is
        // excluded because it would hold out every row and leave none to train on.
        if (!f || !(*f >= 0.0 && *f < 1.0)) return bad("test-fraction", "not a number from 0 to below 1");
        s.TestFraction = *f;
        break;
      }
      case kSeed: {
        // The unsigned 64-bit type sets the range named in the message: -1 is refused and not
        // wrapped round to a huge seed.
        const auto seed = ReadWhole<std::uint64_t>(arg);
        if (!seed) return bad("seed", "not a whole number from 0 to 18446744073709551615");
        s.Seed = *seed;
        c.SeedGiven = true;
        break;
      }
      case kOutput:
        // The files are named NAME.net and so on, so an empty name would leave nothing but the
        // endings.
        if (arg.empty()) return bad("output", "an empty name");
        c.Output = arg;
        break;
      case kImage: {
        // Splits at the first x of either case. "28x14" gives 28 and 14, while "28x14x3" is
        // refused because "14x3" is not a whole number. Without an x both halves stay empty and
        // the same check refuses the argument.
        const std::size_t x = arg.find_first_of("xX");
        const auto w = x == std::string::npos ? std::nullopt : ReadWhole<int>(std::string_view(arg).substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt : ReadWhole<int>(std::string_view(arg).substr(x + 1));
        if (!w || !h || *w < 1 || *h < 1 || *w > 32767 || *h > 32767) return bad("image", "not WIDTHxHEIGHT");
        s.ImageWidth = *w;
        s.ImageHeight = *h;
        break;
      }
      case kScalingFrom: s.ScalingFrom = arg; break;
      case kMake:
        // Checked here so that Main can dereference the result of the same lookup without testing
        // it again.
        if (!GeneratedSetFromName(arg)) return bad("make", "not one of circles, moons, xor-quadrants, gaussians, spirals");
        c.Make = arg;
        break;
      case kCount: {
        const auto n = ReadWhole<int>(arg);
        if (!n || *n < 2 || *n > 32767) return bad("count", "not a whole number from 2 to 32767");
        c.Count = *n;
        break;
      }
      case kNoise: {
        const auto x = ReadDecimal(arg);
        if (!x || !(*x >= 0.0 && *x <= 10.0)) return bad("noise", "not a number from 0 to 10");
        c.Noise = *x;
        break;
      }
      default: break;
    }
    return true;
  });
  if (!read) return false;
  // Returns before the checks on operands, so that --help and --version work without a TABLE.
  if (c.Help || c.Version) return true;
  if (c.Make) {
    if (!operands.empty()) return error = "--make takes no TABLE: '" + operands[0] + "'", false;
    if (!s.Targets.empty() || s.Classes || !s.Ignore.empty() || s.ScalingFrom)
      return error = "--make sets its own columns: --target, --classes, --ignore and --scaling-from do not apply", false;
    return true;
  }
  if (operands.empty()) return error = "missing TABLE (a .csv, .tsv or .txt file, or - for standard input)", false;
  if (operands.size() > 1) return error = "extra operand '" + operands[1] + "'", false;
  c.Table = operands[0];
  // The recorded file already fixes the columns and the scaling, so options that would set them
  // again are refused, not silently ignored. ScaleGiven is tested because Scaling has a value even
  // when --scale was not typed.
  if (s.ScalingFrom && (!s.Targets.empty() || s.Classes || !s.Ignore.empty() || c.ScaleGiven || s.ScaleTargets))
    return error = "--scaling-from takes the columns and scaling from its file: --target, --classes, --ignore, --scale and --scale-targets do not apply", false;
  // The default name comes from the table's path, and standard input has none.
  if (!c.Output && *c.Table == "-") return error = "reading standard input needs --output=NAME", false;
  return true;
}

// Runs the whole program and returns its exit status: parse, answer --help or --version, settle
// the seed, then generate a set or import a table. Both of those branches end in one
// ImportOutcome, so the reporting below them is shared.
int Main(int argc, char** argv) {
  // Comes before Parse, which asks for the locale's decimal mark when it reads fractions.
  UseEnvironmentLocale();
  IgnoreFileSizeSignal();
  Command c;
  std::string error;
  if (!Parse(argc, argv, c, error)) return BadUsage(error);
  if (c.Help) {
    std::fputs(HelpText().c_str(), stdout);
    // Output to stdout is buffered, so a failed write may show only at the flush. The status
    // depends on it.
    return std::fflush(stdout) == 0 ? kOk : kTrouble;
  }
  if (c.Version) {
    std::fputs("quorvel-import (Quorvel-lite) " QUORVEL_VERSION "\n"
               "Turns a table or a generated set into Quorvel-lite pattern files.\n",
               stdout);
    return std::fflush(stdout) == 0 ? kOk : kTrouble;
  }
  ImportSettings& s = c.Settings;
  // A seed matters only to the split and to --make, so a plain import without either prints no
  // seed line.
  if (!c.SeedGiven && (s.TestFraction > 0.0 || c.Make)) {
    // A seed from the clock, shown so that the files can be made again with --seed.
    s.Seed = RandomGenerator::ClockSeed() % 4294967296ULL;
    // The remainder above keeps the seed between 0 and 4294967295: at most ten digits to copy, and
    // within what --seed accepts.
    std::fprintf(stderr, "quorvel-import: seed %llu\n", static_cast<unsigned long long>(s.Seed));
  }

  ImportOutcome outcome;
  try {
    if (c.Make) {
      const GeneratedSet set = *GeneratedSetFromName(*c.Make);
      // An explicit --noise=0 stays 0, because the default replaces only an option that was not
      // given.
      const double noise = c.Noise.value_or(set == GeneratedSet::Gaussians ? 0.1 : 0.05);
      // Must run before WriteImport reads the settings. Without it a generated set would be scaled
      // by the default meant for tables.
      if (!c.ScaleGiven) s.Scaling = InputScaling::None;
      ImportRows rows = GenerateSet(set, c.Count, noise, s.Seed);
      // Names the set with its count, noise and seed, the values needed to generate the same
      // points again.
      const std::string source = *c.Make + " (generated: " + std::to_string(c.Count) + " points, noise " +
                                 std::to_string(noise) + ", seed " + std::to_string(s.Seed) + ")";
      outcome = WriteImport(rows, s, c.Output.value_or(*c.Make), source);
    } else {
      outcome = ImportTableFile(*c.Table, s, c.Output.value_or(StripExtension(*c.Table)));
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into an ordinary refusal, reported by the same code as the
    // others. No other exception is caught here.
    outcome.Ok = false;
    outcome.Message = (c.Table ? *c.Table : *c.Make) + ": the table is larger than memory allows";
  }
  if (!outcome.Ok) {
    Complain(outcome.Message);
    return kTrouble;
  }
  // Notes do not change the exit status: the import succeeded, and they go to standard error so
  // that a script reading the file list does not meet them.
  for (const std::string& note : outcome.Notes) Complain("note: " + note);
  // One line per written file, with a tab between name and row count. The test file's line appears
  // only if there is one, and the summary's line has no count.
  std::printf("%s\t%zu patterns\n", outcome.TrainingFile.c_str(), outcome.TrainingRows);
  if (!outcome.TestFile.empty()) std::printf("%s\t%zu patterns\n", outcome.TestFile.c_str(), outcome.TestRows);
  std::printf("%s\n", outcome.SummaryFile.c_str());
  // The flush brings out errors still hidden by buffering, and ferror those from earlier writes.
  // The pattern files already exist at this point, yet the status is 2, because the caller did not
  // receive the full list.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain("cannot write to standard output");
    return kTrouble;
  }
  return kOk;
}

}  // namespace
}  // namespace quorvel::cli

int main(int argc, char** argv) { return quorvel::cli::Main(argc, argv); }
