/*
 * Turns argv into a filled Options or one error message, and supplies the help and version texts.
 * Each option is converted by itself in the callback that ReadGnuOptions drives, and the first bad
 * value ends the scan. Rules that involve several options are checked after the scan, when all
 * values are known, so the order of options on the command line does not affect them. Help,
 * version and merge requests return before those rules. Options that are not given keep the
 * defaults set in the Options struct.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

#include "cli/json.h"
#include "cli/option_reader.h"

#ifndef QUORVEL_VERSION
// The fallback when the build defines no version. A definition must be a string literal, because
// VersionText joins it to its neighbours as adjacent literals.
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::cli {
namespace {

// Codes start at 256, above every character code, so they cannot clash with 'h' and 'V' or with
// the '?' and ':' that getopt_long returns for errors. Each code must stay distinct: for a value
// given to an option that takes none, such as --json=1, ReadGnuOptions finds the name by searching
// the table for the code.
enum Code {
  kType = 256, kHidden, kDirect, kNoDirect, kFixedOrder, kRandomOrder, kFreeze, kNoFreeze, kRate, kHit, kEpochs,
  kNoMaxEpochs, kNoAllHits, kPrint, kWeightMax, kWeightMin, kWeightSign, kThresholdMax, kThresholdMin,
  kThresholdSign, kSeed, kRuns, kJobs, kJson, kRequireAllHits, kReport, kSections, kDate, kTime, kHistory,
  kNoProgress, kMerge, kSaveNetwork, kLoadNetwork, kEmbedPatterns, kTest,
};

// With a null flag, getopt_long returns the last field, which the switch in ParseOptions handles.
// The all-zero entry ends the table both for getopt_long and for the loops in ReadGnuOptions.
// Unique prefixes are accepted, so --weight-s means weight-sign; a new name that shares a prefix
// can make a shorthand ambiguous that worked before.
const option kLongOptions[] = {
    {"type", required_argument, nullptr, kType},
    {"hidden", required_argument, nullptr, kHidden},
    {"direct", no_argument, nullptr, kDirect},
    {"no-direct", no_argument, nullptr, kNoDirect},
    {"fixed-order", no_argument, nullptr, kFixedOrder},
    {"random-order", no_argument, nullptr, kRandomOrder},
    {"freeze-thresholds", no_argument, nullptr, kFreeze},
    {"train-thresholds", no_argument, nullptr, kNoFreeze},
    {"rate", required_argument, nullptr, kRate},
    {"hit-criterion", required_argument, nullptr, kHit},
    {"epochs", required_argument, nullptr, kEpochs},
    {"no-max-epochs", no_argument, nullptr, kNoMaxEpochs},
    {"no-all-hits", no_argument, nullptr, kNoAllHits},
    {"print-interval", required_argument, nullptr, kPrint},
    {"weight-max", required_argument, nullptr, kWeightMax},
    {"weight-min", required_argument, nullptr, kWeightMin},
    {"weight-sign", required_argument, nullptr, kWeightSign},
    {"threshold-max", required_argument, nullptr, kThresholdMax},
    {"threshold-min", required_argument, nullptr, kThresholdMin},
    {"threshold-sign", required_argument, nullptr, kThresholdSign},
    {"seed", required_argument, nullptr, kSeed},
    {"runs", required_argument, nullptr, kRuns},
    {"jobs", required_argument, nullptr, kJobs},
    {"json", no_argument, nullptr, kJson},
    {"require-all-hits", no_argument, nullptr, kRequireAllHits},
    {"report", required_argument, nullptr, kReport},
    {"sections", required_argument, nullptr, kSections},
    {"date", required_argument, nullptr, kDate},
    {"time", required_argument, nullptr, kTime},
    {"history", required_argument, nullptr, kHistory},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"merge-summaries", no_argument, nullptr, kMerge},
    {"save-network", required_argument, nullptr, kSaveNetwork},
    {"load-network", required_argument, nullptr, kLoadNetwork},
    {"embed-patterns", no_argument, nullptr, kEmbedPatterns},
    {"test", required_argument, nullptr, kTest},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Lowers byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values other than EOF, which a plain char above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A number in the user's syntax or with a decimal point.
std::optional<double> ReadNumber(const std::string& text, const NumberSeparators& separators) {
  // The user's own syntax goes first, so its reading stands wherever both would accept the text.
  // The second try is made only after a failure, and is skipped when the decimal separator is "."
  // already.
  NumberResult r = TextToNumber(text, separators);
  if (!r.Ok() && separators.Decimal != ".") r = TextToNumber(text, NumberSeparators{".", ","});
  if (!r.Ok()) return std::nullopt;
  return r.Value;
}

// A whole number that must fill the entire text. std::from_chars ignores the locale and accepts
// neither leading spaces nor a plus sign. A minus sign is accepted only for a signed T, so callers
// that read an int check the lower bound themselves.
template <class T>
std::optional<T> ReadCount(const std::string& text) {
  T value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing r.ptr with the end refuses trailing characters: "12x" parses as 12 but stops at the
  // x. A value too large for T sets r.ec.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The sections as check-box indices ("1,2,3,4"), names ("general,weights"), "all" or "none".
std::optional<ReportSections> ReadSections(const std::string& text) {
  // A name's position is its index in ReportSections and also the digit that selects it, so this
  // order must match the order of the flags there.
  static const char* const kNames[7] = {"inputs", "general", "responses", "errors", "weights", "outputs", "history"};
  ReportSections sections{};
  const std::string lower = Lower(text);
  if (lower == "none") return sections;
  if (lower == "all") return ReportSections{true, true, true, true, true, true, true};
  std::size_t start = 0;
  // The <= lets an empty last item be seen. For "1," the first pass takes "1" and sets start to 2,
  // the text's size; the second pass takes an empty item, which is refused below. After a last
  // item without a comma, start becomes size + 1 and the loop ends. An empty text is refused in
  // the same way.
  while (start <= lower.size()) {
    const std::size_t comma = std::min(lower.find(',', start), lower.size());
    const std::string item = lower.substr(start, comma - start);
    int index = -1;
    if (item.size() == 1 && item[0] >= '0' && item[0] <= '6') index = item[0] - '0';
    for (int i = 0; i < 7; ++i)
      if (item == kNames[i]) index = i;
    // Items are not trimmed, so "1, 2" fails on " 2". The words "all" and "none" count only as the
    // whole text, so "1,all" fails as well.
    if (index < 0) return std::nullopt;
    // Naming a section twice, as in "1,general", just sets the same flag again.
    sections[static_cast<std::size_t>(index)] = true;
    start = comma + 1;
  }
  return sections;
}

}  // namespace

// Parsed is filled only on the successful returns; each failure leaves it empty and puts the
// message in Error. When several rules are broken, the order of the checks decides which one is
// reported. The values are copied out of optarg during the scan, because the next getopt_long step
// overwrites that global.
ParseResult ParseOptions(int argc, char** argv, const NumberSeparators& separators) {
  Options o;
  ParseResult result;
  // Stores the message in the captured result and returns a copy, so a check after the scan can
  // write "return bad(...)". Inside the scan the copy is dropped and a false return carries the
  // failure. --runs=0 gives: option '--runs': not a whole number of at least 1: '0'.
  auto bad = [&](const std::string& option, const std::string& value, const std::string& why) {
    result.Error = "option '--" + option + "': " + why + ": '" + value + "'";
    return result;
  };
  // The setup page's numeric entries go on as texts in the "." syntax for ValidateTrainingSetup.
  auto entry = [&](const char* name, std::string& into) -> bool {
    // The helpers read the global optarg, so they fit only options declared with
    // required_argument; for the others it is null, which cannot become a std::string.
    const std::optional<double> v = ReadNumber(optarg, separators);
    if (!v) {
      bad(name, optarg, "not a number");
      return false;
    }
    // JsonNumber yields "null" for a value that is not finite, and that text serves as the test.
    // The target then holds "null" briefly, but the failed parse discards the whole Options. With
    // "," as the decimal separator, 0,5 goes on as 0.5.
    into = JsonNumber(*v);
    if (into == "null") {
      bad(name, optarg, "not a finite number");
      return false;
    }
    return true;
  };
  auto range = [&](const char* name, double& into, const char* message) -> bool {
    // Unlike entry, this keeps a double, since Options holds the start ranges as numbers. The
    // caller passes the message because maximum and minimum are worded differently.
    const std::optional<double> v = ReadNumber(optarg, separators);
    if (!v) {
      bad(name, optarg, message);
      return false;
    }
    into = *v;
    return true;
  };
  auto sign = [&](const char* name, std::string& into) -> bool {
    // Any letter case is accepted, but the stored word takes one fixed spelling, the one that the
    // defaults in Options use.
    const std::string s = Lower(optarg);
    if (s == "both") into = "Both";
    else if (s == "pos") into = "Pos";
    else if (s == "neg") into = "Neg";
    else return bad(name, optarg, "not one of both, pos, neg"), false;
    return true;
  };

  // The form of bad for use in the scan callback, which must return a bool: it records the same
  // message and gives false.
  auto no = [&](const std::string& option, const std::string& value, const std::string& why) {
    bad(option, value, why);
    return false;
  };
  // Scratch space for entry, which needs a plain string to write to. Hidden and Rate are
  // optionals, and are assigned from it only after the value has been accepted, so they stay empty
  // unless given.
  std::string text;
  std::vector<std::string> operands;
  // The leading ':' makes getopt_long return ':' for a missing value instead of '?', which is how
  // ReadGnuOptions tells the two errors apart. result.Error is also the reader's error string;
  // when the callback fails, the reader leaves the message set here untouched.
  const bool read = ReadGnuOptions(argc, argv, ":hV", kLongOptions, operands, result.Error, [&](int c, const char* longName) -> bool {
    // Records the full name from the table, even when the user typed a prefix. The names are
    // needed because a stored value cannot show whether it was given: --weight-max=0.1 equals the
    // default. Help and version have character codes and are not recorded.
    if (c >= kType && longName != nullptr) o.Given.emplace_back(longName);
      switch (c) {
        case 'h': o.Help = true; break;
        case 'V': o.Version = true; break;
        case kType: {
          const std::string t = Lower(optarg);
          if (t == "value") o.NetworkType = "Value";
          else if (t == "intdev" || t == "sigmoid") o.NetworkType = "IntDev";
          else if (t == "hybrid1") o.NetworkType = "Hybrid1";
          else if (t == "hybrid2") o.NetworkType = "Hybrid2";
          else return no("type", optarg, "not one of value, intdev, hybrid1, hybrid2");
          break;
        }
        case kHidden: if (!entry("hidden", text)) return false; o.Hidden = text; break;
        // Of two opposite switches the later one wins, since options arrive in command-line order.
        // Both names still enter Given, so --no-direct conflicts with --load-network although it
        // only restates the default.
        case kDirect: o.Direct = true; break;
        case kNoDirect: o.Direct = false; break;
        case kFixedOrder: o.RandomizeOrder = false; break;
        case kRandomOrder: o.RandomizeOrder = true; break;
        case kFreeze: o.FreezeThresholds = true; break;
        case kNoFreeze: o.FreezeThresholds = false; break;
        case kRate: if (!entry("rate", text)) return false; o.Rate = text; break;
        case kHit: if (!entry("hit-criterion", o.HitCriterion)) return false; break;
        case kEpochs: if (!entry("epochs", o.Epochs)) return false; break;
        // Clears only the stop flag and leaves Epochs alone, so it has the same effect before or
        // after --epochs.
        case kNoMaxEpochs: o.StopAtMaxEpochs = false; break;
        case kNoAllHits: o.StopAtAllHits = false; break;
        case kPrint: if (!entry("print-interval", o.PrintInterval)) return false; break;
        case kWeightMax: if (!range("weight-max", o.WeightMax, "Maximum value must be a number.")) return false; break;
        case kWeightMin: if (!range("weight-min", o.WeightMin, "Minimum value must be a number.")) return false; break;
        case kWeightSign: if (!sign("weight-sign", o.WeightSign)) return false; break;
        case kThresholdMax:
          if (!range("threshold-max", o.ThresholdMax, "Maximum value must be a number.")) return false;
          break;
        case kThresholdMin:
          if (!range("threshold-min", o.ThresholdMin, "Minimum value must be a number.")) return false;
          break;
        case kThresholdSign: if (!sign("threshold-sign", o.ThresholdSign)) return false; break;
        case kSeed:
          o.Seed = ReadCount<std::uint64_t>(optarg);
          if (!o.Seed) return no("seed", optarg, "not a whole number from 0 to 18446744073709551615");
          break;
        // Later checks ask only whether Runs is present, so --runs=1 counts as a repeated run too
        // and brings the same restrictions as a larger number.
        case kRuns:
          o.Runs = ReadCount<int>(optarg);
          if (!o.Runs || *o.Runs < 1) return no("runs", optarg, "not a whole number of at least 1");
          break;
        case kJobs: {
          // Read into a local first because Jobs is a plain int whose 0 means the processor count.
          // That 0 comes only from leaving the option out; --jobs=0 is refused.
          const std::optional<int> j = ReadCount<int>(optarg);
          if (!j || *j < 1) return no("jobs", optarg, "not a whole number of at least 1");
          o.Jobs = *j;
          break;
        }
        case kJson: o.Json = true; break;
        case kRequireAllHits: o.RequireAllHits = true; break;
        case kReport: o.ReportFile = optarg; break;
        case kSections: {
          const std::optional<ReportSections> s = ReadSections(optarg);
          if (!s) return no("sections", optarg, "not a list of 0-6 or section names, 'all' or 'none'");
          // Replaces the whole default selection rather than adding to it: --sections=0 leaves
          // only the inputs section ticked.
          o.Sections = *s;
          break;
        }
        case kDate: o.Date = optarg; break;
        case kTime: o.Time = optarg; break;
        case kHistory: o.HistoryFile = optarg; break;
        case kNoProgress: o.Progress = false; break;
        case kMerge: o.Merge = true; break;
        case kSaveNetwork: o.SaveNetwork = optarg; break;
        case kLoadNetwork: o.LoadNetwork = optarg; break;
        case kEmbedPatterns: o.EmbedPatterns = true; break;
        case kTest: o.TestFile = optarg; break;
        // Each code in the table has a case above. A new table entry without one would be accepted
        // here and have no effect beyond its name in Given.
        default: break;
      }
    return true;
  });
  // Error is already set, either by a helper in the callback or by ReadGnuOptions itself.
  if (!read) return result;
  // Reached only after the whole of argv was read without error, so --help next to an unknown
  // option still reports that option. No pattern file is needed here.
  if (o.Help || o.Version) {
    result.Parsed = o;
    return result;
  }
  // Here every operand is a summary to merge, and "-" stands for standard input when there is
  // none. The rules below concern training and are skipped.
  if (o.Merge) {
    if (operands.empty()) operands.emplace_back("-");
    o.MergeFiles = operands;
    result.Parsed = o;
    return result;
  }
  // With --load-network the pattern file may be left out, and PatternFile then stays empty.
  if (operands.empty() && !o.LoadNetwork) {
    result.Error = "missing pattern file (FILE.net)";
    return result;
  }
  if (operands.size() > 1) {
    result.Error = "extra operand '" + operands[1] + "'";
    return result;
  }
  if (!operands.empty()) o.PatternFile = operands[0];
  if (o.LoadNetwork) {
    // The network file fixes the network and its start; only the run's own entries may change.
    static const char* const kFixedByTheFile[] = {
        "type", "hidden", "direct", "no-direct", "weight-max", "weight-min", "weight-sign",
        "threshold-max", "threshold-min", "threshold-sign", "seed", "runs"};
    // The names must be spelt as in kLongOptions, since Given holds the table's names. The search
    // follows this list, not the command line: with --seed=1 --type=value the message names type.
    for (const char* fixed : kFixedByTheFile)
      if (o.WasGiven(fixed)) {
        result.Error = std::string("option '--") + fixed + "' cannot be used with --load-network (the network file fixes it)";
        return result;
      }
  }
  // Runs together with --load-network has already been refused by the list above, so from here on
  // a repeated run starts from a pattern file.
  if (o.SaveNetwork && o.Runs)
    return bad("save-network", *o.SaveNetwork, "cannot be used with --runs (it describes one network)");
  // An output file never replaces the pattern file or the other output file.
  const auto same = [](const std::string& a, const std::string& b) {
    // The error_code overloads report trouble through ec instead of throwing, which matters
    // because output files often do not exist yet.
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;  // an existing file, also through links
    // Where equivalent cannot match the files, the paths are compared as text, made absolute and
    // with "." and ".." resolved. So out.csv and ./sub/../out.csv count as one file before either
    // exists.
    const auto ca = std::filesystem::absolute(a, ec).lexically_normal();
    const auto cb = std::filesystem::absolute(b, ec).lexically_normal();
    return ca == cb;
  };
  // The loop runs over copies, so the option's name is found by comparing values. If both options
  // name the pattern file, save-network has its turn first and is the one reported.
  for (const std::optional<std::string>& network : {o.SaveNetwork, o.LoadNetwork})
    if (network && !o.PatternFile.empty() && same(*network, o.PatternFile))
      return bad(network == o.SaveNetwork ? "save-network" : "load-network", *network, "is the pattern file");
  if (o.SaveNetwork && o.ReportFile && same(*o.SaveNetwork, *o.ReportFile))
    return bad("save-network", *o.SaveNetwork, "is the report file");
  if (o.SaveNetwork && o.HistoryFile && same(*o.SaveNetwork, *o.HistoryFile))
    return bad("save-network", *o.SaveNetwork, "is the history file");
  if (o.ReportFile && same(*o.ReportFile, o.PatternFile))
    return bad("report", *o.ReportFile, "is the pattern file");
  if (o.HistoryFile && same(*o.HistoryFile, o.PatternFile))
    return bad("history", *o.HistoryFile, "is the pattern file");
  if (o.ReportFile && o.HistoryFile && same(*o.ReportFile, *o.HistoryFile))
    return bad("history", *o.HistoryFile, "is the report file");
  // Nor a file the run reads after it has started: the network file it trains on from (saving
  // the network trained on over it is the one replacement allowed) and the test patterns, which
  // are read after the report is written.
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"report", &o.ReportFile}, {"history", &o.HistoryFile}, {"save-network", &o.SaveNetwork}};
  // The table holds pointers to the optionals, so comparing addresses tells which option is at
  // hand whatever its path. With --load-network=a.qnet, --save-network=a.qnet passes and
  // --report=a.qnet is refused. One star gives the optional, two give the path.
  for (const auto& [name, output] : outputs) {
    if (!*output) continue;
    if (o.LoadNetwork && output != &o.SaveNetwork && same(**output, *o.LoadNetwork))
      return bad(name, **output, "is the network file read");
    if (o.TestFile && same(**output, *o.TestFile)) return bad(name, **output, "is the test file");
  }
  if (o.Runs && o.TestFile) return bad("test", *o.TestFile, "cannot be used with --runs (it tests one network)");
  // One message covers both options; report is named when both were given.
  if (o.Runs && (o.ReportFile || o.HistoryFile))
    return bad(o.ReportFile ? "report" : "history", o.ReportFile ? *o.ReportFile : *o.HistoryFile,
               "cannot be used with --runs (it describes one network)");
  result.Parsed = o;
  return result;
}

std::string VersionText() {
  return "quorvel-train (Quorvel-lite) " QUORVEL_VERSION "\n"
         "Trains a Quorvel-lite network from the command line.\n";
}

// A raw literal, printed with exactly these line breaks and spaces. The defaults are written out
// by hand: 1,2,3,4 mirrors the four true flags in Options::Sections, and 1000 epochs mirrors
// Options::Epochs, so a changed default must be changed here too.
std::string HelpText() {
  return R"(Usage: quorvel-train FILE.net [OPTION]...
  or:  quorvel-train --load-network=FILE.qnet [FILE.net] [OPTION]...
  or:  quorvel-train --merge-summaries [SUMMARY.json]...
Train a network on the patterns of FILE.net as the trainer's setup page would, printing each
printout's five figures; or train many networks from consecutive seeds and summarise them.

Network and training (defaults as the setup page shows them):
      --type=TYPE            unit types: value, intdev (sigmoid), hybrid1 (value outputs,
                             sigmoid hidden) or hybrid2 (sigmoid outputs, value hidden);
                             default intdev
      --hidden=N             hidden units; default the count in FILE.net
      --direct               direct input-to-output connections (default: none)
      --fixed-order          present the patterns in file order (default: random each epoch)
      --freeze-thresholds    hold thresholds constant (default: train them)
      --rate=R               learning rate; default that of the unit type (0.5 for intdev and
                             hybrid2, 0.01 for value and hybrid1)
      --hit-criterion=C      squared error below which an output is a hit; default 0.01
      --epochs=N             maximum number of epochs; default 1000
      --no-max-epochs        do not end after a maximum number of epochs
      --no-all-hits          do not end when every output is a hit
      --print-interval=N     epochs between printouts; default 100

Start values (defaults as the start-range dialogs' "Use Default Settings"):
      --weight-max=X         largest start weight magnitude; default 0.1
      --weight-min=X         smallest start weight magnitude; default 0
      --weight-sign=SIGN     both, pos or neg; default both
      --threshold-max=X      default 0
      --threshold-min=X      default 0
      --threshold-sign=SIGN  default both

Seeds and repeated runs:
      --seed=S               take every reseed of the run from S (default: a seed from the
                             clock, printed on standard error)
      --runs=N               train N networks from seeds S, S+1, ... and print a summary
      --jobs=J               threads for --runs; default the number of processors
      --no-progress          no progress bar on standard error

Network files (docs/network-file.md):
      --save-network=FILE    write the trained network, its settings, seed and pattern file's
                             name and SHA-256 to FILE (a network file, *.qnet)
      --load-network=FILE    train on from the network in FILE, as Continue Training does:
                             --epochs more epochs with the file's settings (--rate,
                             --hit-criterion, --print-interval, the order, threshold and stopping
                             options change them); the pattern file is FILE.net when given, else
                             the one embedded in FILE, else the one of the recorded name beside it;
                             --epochs=0 trains nothing (for --report or --save-network alone)
      --embed-patterns       with --save-network: the network file carries the pattern file too

Output:
      --json                 one JSON object per printout, or the summary as one JSON object
      --report=FILE          write the results report (as the save page writes it)
      --sections=LIST        report sections: indices 0-6 of the save page's check boxes or
                             inputs, general, responses, errors, weights, outputs, history;
                             'all' or 'none'; default 1,2,3,4
      --date=TEXT            the report's date of analysis (default today, in the locale's form)
      --time=TEXT            the report's time of analysis (default now)
      --history=FILE         write the SSE history as CSV
      --test=TEST.net        after training, test the network on the patterns of TEST.net
                             (as the generalisation page's test): total SSE, hits and misses,
                             and where the targets are classes (one 1 among 0s, or a single
                             0/1 output) the accuracy, with the confusion table in --json.
                             --report still describes the training patterns
      --require-all-hits     exit with status 1 unless every run reached all hits
      --merge-summaries      read --runs --json summaries (files, or standard input) and print
                             the summary of all their runs together
  -h, --help                 display this help and exit
  -V, --version              output version information and exit

Numbers are read in the locale's syntax or with a decimal point, and printed with the locale's
separators. Ctrl-C stops training; what was finished is still reported.

Exit status:
 0  success
 1  with --require-all-hits: a run ended without reaching all hits
 2  a setting refused, a bad option, or a file that cannot be read or written
 130 interrupted by Ctrl-C (after the output of what finished)
)";
}

}  // namespace quorvel::cli
