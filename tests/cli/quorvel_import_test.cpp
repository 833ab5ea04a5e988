// quorvel-import as a user runs it, and quorvel-train on what it writes: the options and their
// refusals, tables from files, standard input and gzip, the generated sets, quorvel-train's
// --test and its notice of values left after the last target, and the iris table that
// Debian's python3-sklearn ships, imported, trained and tested.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/json.h"
#include "run_program.h"

namespace quorvel {
namespace {

using testing::ProgramResult;
using testing::RunProgram;

// These tests run the importer and the trainer as separate processes in a fresh temporary folder,
// under the C locale because messages are compared literally. A test writes a small table or asks
// for a generated set, imports it, then compares the resulting .net text or hands it to the
// trainer. Such a file starts with the counts of outputs, hidden units, inputs and patterns,
// followed by the inputs of all patterns and then their targets. Refusals are checked by exit
// status 2, the first line of standard error and, for the importer, the number of entries in the
// folder.
const std::vector<std::string> kCLocale{"LC_ALL=C", "LANG=C"};

ProgramResult Import(const std::vector<std::string>& args) { return RunProgram(QUORVEL_IMPORT, args, kCLocale); }
ProgramResult Train(const std::vector<std::string>& args) { return RunProgram(QUORVEL_TRAIN, args, kCLocale); }

// Reads bytes unchanged, line ends included. A missing file gives an empty string, so callers
// check the exit status or a header line as well.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without a line break find returns npos and the whole text comes back. For errors this leaves
// anything printed after the first line out of the comparison.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class ImportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/quorvel-import-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before a program is started on the returned path. Binary mode keeps the \r\n of a table as
  // written.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return Path(name);
  }
  // Counts files and folders directly in the test's folder; comparing counts shows whether a
  // refused import left anything behind.
  int Entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }
  std::filesystem::path dir_;
};

// A table saved by a German spreadsheet: semicolons, decimal commas, a quoted name with a
// semicolon, class words.
constexpr const char* kGerman =
    "Name;Gewicht;Größe;Art\r\n\"Mia; die Katze\";4,5;0,3;Katze\r\nRex;30;0,7;Hund\r\nLuna;3,8;0,25;Katze\r\n"
    "Bello;25;0,6;Hund\r\n";

TEST_F(ImportFiles, ASpreadsheetTableBecomesPatternFilesTheTrainerReads) {
  const std::string table = Write("tiere.csv", kGerman);
  // Traced for Mia: weight (4.5 - 3.8) / (30 - 3.8) = 0.0267 and size (0.3 - 0.25) / (0.7 - 0.25)
  // = 0.111, with targets 0 1 because Katze is the second class. The header becomes 2 3 2 4: two
  // classes, the three hidden units asked for, two inputs left after Name is ignored, four rows.
  const ProgramResult r = Import({table, "--classes=Art", "--ignore=Name", "--hidden=3"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // With no --output the names come from the table's own path, with .csv replaced.
  EXPECT_EQ(r.Out, Path("tiere.net") + "\t4 patterns\n" + Path("tiere.import.txt") + "\n");
  // Gewicht 3.8..30 and Größe 0.25..0.7 to 0..1; Hund is class 1, Katze class 2 (byte order).
  EXPECT_EQ(ReadFile(Path("tiere.net")),
            "2 3 2 4\n"
            "0.026717557251908403 0.11111111111111109\n1 1\n0 0\n0.8091603053435115 0.7777777777777778\n"
            "0 1\n1 0\n0 1\n1 0\n");
  const ProgramResult trained = Train({Path("tiere.net"), "--seed=1", "--epochs=10", "--print-interval=10"});
  EXPECT_EQ(trained.Status, 0) << trained.Err;
  EXPECT_EQ(trained.Err, "");  // no values left over
}

TEST_F(ImportFiles, StandardInputAndGzipReadTheSameTable) {
  const std::string table = Write("t.csv", "x,y,k\n1,2,a\n3,5,b\n4,4,a\n");
  ASSERT_EQ(Import({table, "--classes=k", "--output=" + Path("file")}).Status, 0);
  // The shell is needed only for the redirection. Program, table and output name are passed as $0,
  // $1 and $2, so the paths need no quoting inside the script, and exec makes the importer's exit
  // status the one that is returned.
  const ProgramResult piped =
      RunProgram("/bin/sh", {"-c", std::string("exec \"$0\" - --classes=k --output=\"$2\" < \"$1\""), QUORVEL_IMPORT,
                             table, Path("piped")}, kCLocale);
  ASSERT_EQ(piped.Status, 0) << piped.Err;
  gzFile gz = gzopen(Path("t.csv.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  const std::string text = ReadFile(table);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  // gzclose writes the remaining compressed data and the trailer; before it the file would be
  // incomplete and the importer would refuse it.
  gzclose(gz);
  ASSERT_EQ(Import({Path("t.csv.gz"), "--classes=k"}).Status, 0);  // default name: t
  EXPECT_EQ(ReadFile(Path("piped.net")), ReadFile(Path("file.net")));
  // t.net can only come from the gzip import, since the first import was sent to file.net.
  EXPECT_EQ(ReadFile(Path("t.net")), ReadFile(Path("file.net")));

  // Standard input has no file name from which an output name could be derived.
  const ProgramResult needsName = RunProgram("/bin/sh", {"-c", std::string("exec \"$0\" - < /dev/null"), QUORVEL_IMPORT}, kCLocale);
  EXPECT_EQ(needsName.Status, 2);
  EXPECT_EQ(FirstLine(needsName.Err), "quorvel-import: reading standard input needs --output=NAME");
}

// A .gz table cut short, anywhere from its last bytes to the middle of its rows, is refused:
// what came through is not the table, even where it ends on a row's end.
TEST_F(ImportFiles, GzipTableCutShortIsRefusedAndNothingIsWritten) {
  std::string text = "x,y,k\n";
  // The second column cycles through 0 to 12 and the class alternates: i = 5 gives "5,9,a",
  // because 35 % 13 is 9 and 5 is odd.
  for (int i = 0; i < 400; ++i) text += std::to_string(i) + "," + std::to_string(i * 7 % 13) + "," + (i % 2 ? "a" : "b") + "\n";
  gzFile gz = gzopen(Path("whole.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  const std::string whole = ReadFile(Path("whole.gz"));
  // The uncut file must import first, so that the refusals below can be put down to the cut alone.
  ASSERT_EQ(Import({Path("whole.gz"), "--classes=k", "--output=" + Path("whole")}).Status, 0);
  // A gzip file ends with a 4-byte checksum and a 4-byte length. Cutting 4 bytes loses the length
  // and cutting 8 loses both, though every row could still be unpacked; cutting half loses rows as
  // well.
  for (const std::size_t cut : {std::size_t{4}, std::size_t{8}, whole.size() / 2}) {
    SCOPED_TRACE(cut);
    const std::string table = Write("cut.csv.gz", whole.substr(0, whole.size() - cut));
    // Counted after the cut table is written, because earlier output stays in the folder: only the
    // difference across the import matters.
    const int before = Entries();
    const ProgramResult r = Import({table, "--classes=k", "--output=" + Path("cut")});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(FirstLine(r.Err), "quorvel-import: " + table + ": cannot be read: it is not a whole gzip file (unexpected end of file)");
    EXPECT_EQ(Entries(), before);
  }
}

TEST_F(ImportFiles, HeaderSniffedOrForced) {
  // The first row is numbers, so no header is sniffed; --header takes it as names.
  const std::string table = Write("n.csv", "1,2,0\n0.5,0.25,1\n0.75,1,0\n");
  ASSERT_EQ(Import({table, "--target=3", "--scale=none"}).Status, 0);
  // Three patterns show that the first row was kept as data. The 4 is the number of hidden units
  // used when --hidden is not given.
  EXPECT_EQ(FirstLine(ReadFile(Path("n.net"))), "1 4 2 3");
  const ProgramResult forced = Import({table, "--header", "--target=3", "--scale=none"});
  ASSERT_EQ(forced.Status, 0) << forced.Err;
  // The same table now has two patterns, its first row having become names. With --scale=none the
  // numbers appear as written, both input rows first and then the two targets.
  EXPECT_EQ(ReadFile(Path("n.net")), "1 4 2 2\n0.5 0.25\n0.75 1\n1\n0\n");
  EXPECT_NE(ReadFile(Path("n.import.txt")).find("input\t1\t1\t"), std::string::npos);  // named "1"
}

// One refused command line. An empty Table means that no file is written and no path is passed.
// "TABLE:" in Message stands for the path, which is known only once the test runs.
struct ImportRefusal {
  std::string Name, Table;
  std::vector<std::string> Args;
  std::string Message;  // the first line of standard error, after "quorvel-import: "
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const ImportRefusal& c, std::ostream* os) { *os << c.Name; }

class ImportRefusals : public ImportFiles, public ::testing::WithParamInterface<ImportRefusal> {};

TEST_P(ImportRefusals, SayWhatIsWrongExitTwoAndWriteNothing) {
  const ImportRefusal& c = GetParam();
  std::vector<std::string> args;
  std::string table;
  if (!c.Table.empty()) {
    table = Write("t.csv", c.Table);
    args.push_back(table);
  }
  for (std::string a : c.Args) args.push_back(a);
  const ProgramResult r = Import(args);
  EXPECT_EQ(r.Status, 2);
  std::string expected = "quorvel-import: " + c.Message;
  const std::size_t at = expected.find("TABLE:");
  // Replaces five characters, leaving the colon, so "TABLE: row 2 has" becomes the table's path
  // followed by ": row 2 has". The search includes the colon so that the literal word in "missing
  // TABLE (a .csv" is left alone.
  if (at != std::string::npos) expected.replace(at, 5, table);
  EXPECT_EQ(FirstLine(r.Err), expected);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(Entries(), c.Table.empty() ? 0 : 1);  // only the table itself
}

// Row numbers in the messages count from the top of the file, header included: "four" stands in
// the second data row and is reported as row 3. The Empty case uses a lone line break because an
// empty string would mean no table at all. In the range cases 1e308 - (-1e308) is 2e308, and in
// the sum case 1.5e308 + 1.6e308 is 3.1e308, both above the largest double of about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Options, ImportRefusals,
    ::testing::Values(
        ImportRefusal{"NoTable", "", {}, "missing TABLE (a .csv, .tsv or .txt file, or - for standard input)"},
        ImportRefusal{"UnknownOption", "", {"--bogus"}, "unrecognized option '--bogus'"},
        ImportRefusal{"Ambiguous", "", {"--sc=x"}, "option '--sc=x' is ambiguous; possibilities: '--scale' '--scale-targets' '--scaling-from'"},
        ImportRefusal{"BadScale", "", {"--scale=log"}, "option '--scale': not one of none, minmax, zscore: 'log'"},
        ImportRefusal{"BadFraction", "", {"--test-fraction=1"}, "option '--test-fraction': not a number from 0 to below 1: '1'"},
        ImportRefusal{"BadSet", "", {"--make=rings"},
                      "option '--make': not one of circles, moons, xor-quadrants, gaussians, spirals: 'rings'"},
        ImportRefusal{"MakeWithColumns", "", {"--make=moons", "--classes=1"},
                      "--make sets its own columns: --target, --classes, --ignore and --scaling-from do not apply"},
        ImportRefusal{"Ragged", "1,2,a\n3,4\n", {"--classes=3"}, "TABLE: row 2 has 2 columns, but the first row has 3"},
        ImportRefusal{"NotANumber", "x,y,k\n1,2,a\n3,four,b\n", {"--classes=k"},
                      "TABLE: row 3, column 2 (\"y\"): \"four\" is not a number"},
        ImportRefusal{"Missing", "x,y,k\n1,2,a\n3,NA,b\n", {"--classes=k"},
                      "TABLE: row 3, column 2 (\"y\"): the cell holds \"NA\" (--missing=drop drops such rows)"},
        ImportRefusal{"OneClass", "x,k\n1,a\n3,a\n", {"--classes=k"},
                      "TABLE: column 2 (\"k\") holds only one class, \"a\": a network learns nothing from it"},
        ImportRefusal{"Empty", "\n", {"--classes=1"}, "TABLE: the table is empty"},
        // Values a double holds whose range or sum does not: the scale would be inf or nan.
        ImportRefusal{"RangeTooLargeToScale", "x,y,k\n1,1e308,a\n2,-1e308,b\n3,0,a\n", {"--classes=k"},
                      "TABLE: column 2 (\"y\"): its values are too large to scale (--scale=none writes them as they are)"},
        ImportRefusal{"SumTooLargeToScale", "x,y,k\n1,1.5e308,a\n2,1.6e308,b\n3,0,a\n", {"--classes=k", "--scale=zscore"},
                      "TABLE: column 2 (\"y\"): its values are too large to scale (--scale=none writes them as they are)"},
        ImportRefusal{"TargetRangeTooLargeToScale", "x,t\n1,1e308\n2,-1e308\n", {"--target=t", "--scale-targets"},
                      "TABLE: column 2 (\"t\"): its values are too large to scale"},
        ImportRefusal{"ImageDoesNotFit", "1,2,a\n3,4,b\n", {"--classes=3", "--image=2x2"},
                      "TABLE: a 2x2 picture needs 4 inputs, but there are 2"}),
    [](const auto& param) { return param.param.Name; });

TEST_F(ImportFiles, GeneratedSetsRepeatByteForByteFromTheirSeed) {
  for (const char* set : {"circles", "moons", "xor-quadrants", "gaussians", "spirals"}) {
    const std::string a = Path(std::string(set) + "-a"), b = Path(std::string(set) + "-b");
    ASSERT_EQ(Import({std::string("--make=") + set, "--count=60", "--seed=5", "--output=" + a}).Status, 0) << set;
    const ProgramResult r = Import({std::string("--make=") + set, "--count=60", "--seed=5", "--output=" + b});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");  // a given seed is not announced
    EXPECT_EQ(ReadFile(a + ".net"), ReadFile(b + ".net")) << set;
    // Also rules out that the two files compared equal only because both were missing.
    EXPECT_EQ(FirstLine(ReadFile(a + ".net")), "1 4 2 60") << set;
  }
  // Without a seed one is chosen and said, and a split holds out its share of each class.
  const ProgramResult split = Import({"--make=moons", "--count=100", "--test-fraction=0.25", "--output=" + Path("m")});
  ASSERT_EQ(split.Status, 0) << split.Err;
  // rfind with position 0 tests for a prefix: it can match only at the very start.
  EXPECT_EQ(split.Err.rfind("quorvel-import: seed ", 0), 0u) << split.Err;
  EXPECT_EQ(FirstLine(ReadFile(Path("m.net"))), "1 4 2 76");  // 50 x 0.25 rounds to 12 of each class
  // The seed is unknown here, but the split sizes do not depend on it: 76 and 24 make up the 100
  // rows.
  EXPECT_EQ(FirstLine(ReadFile(Path("m-test.net"))), "1 4 2 24");
}

TEST_F(ImportFiles, TrainerTestsOnHeldOutRowsAndReportsAccuracy) {
  // 200 x 0.3 holds out 60 rows, the total that the checks below rely on.
  ASSERT_EQ(Import({"--make=gaussians", "--count=200", "--seed=3", "--test-fraction=0.3", "--output=" + Path("g")}).Status, 0);
  const ProgramResult text = Train({Path("g.net"), "--seed=2", "--test=" + Path("g-test.net")});
  ASSERT_EQ(text.Status, 0) << text.Err;
  // Takes the last line that starts with "Test: ", the + 1 skipping the line break before it. If
  // there is none, npos + 1 wraps to 0 and the whole output is kept, which then fails the prefix
  // check.
  const std::string last = text.Out.substr(text.Out.rfind("\nTest: ") + 1);
  EXPECT_EQ(last.rfind("Test: g-test.net\tTotal SSE: ", 0), 0u) << last;
  EXPECT_NE(last.find("\tAccuracy: "), std::string::npos) << last;
  EXPECT_NE(last.find("% ("), std::string::npos) << last;
  EXPECT_NE(last.find(" of 60)\n"), std::string::npos) << last;

  const ProgramResult json = Train({Path("g.net"), "--seed=2", "--json", "--test=" + Path("g-test.net")});
  ASSERT_EQ(json.Status, 0) << json.Err;
  std::string error;
  // The output is a series of JSON values, and the test result is the last of them.
  const auto values = cli::ParseJsonSequence(json.Out, error);
  // This has to be an ASSERT, since the next lines dereference the result.
  ASSERT_TRUE(values) << error;
  const cli::JsonValue& test = values->back();
  ASSERT_NE(test.Find("confusion"), nullptr);
  const auto& rows = test.Find("confusion")->Items;
  // One output still separates two classes, so the confusion table is 2 x 2.
  ASSERT_EQ(rows.size(), 2u);
  double right = 0, all = 0;
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t c = 0; c < 2; ++c) {
      const double n = *rows[t].Items[c].AsDouble();
      all += n;
      // The diagonal holds the patterns whose two class indices agree. With 55 of them, "right"
      // must be 55 and "accuracy" 55 / 60.
      if (t == c) right += n;
    }
  EXPECT_EQ(all, 60);
  EXPECT_EQ(*test.Find("right")->AsDouble(), right);
  EXPECT_DOUBLE_EQ(*test.Find("accuracy")->AsDouble(), right / 60);
  EXPECT_EQ(*test.Find("patterns")->AsDouble(), 60);
  // Hits and misses count the outputs of the 60 test patterns, one output each.
  EXPECT_EQ(*test.Find("hits")->AsDouble() + *test.Find("misses")->AsDouble(), 60);

  // A test file of other counts is refused as the generalisation page refuses it.
  Write("other.net", "2 1 2 1\n0 0\n1 0\n");
  // other.net declares two outputs where g.net has one; the inputs agree, so the outputs alone
  // cause the refusal.
  const ProgramResult mismatch = Train({Path("g.net"), "--seed=2", "--epochs=5", "--test=" + Path("other.net")});
  EXPECT_EQ(mismatch.Status, 2);
  EXPECT_NE(mismatch.Err.find("New file not input because it does not have the same number of inputs or outputs as the old!"),
            std::string::npos) << mismatch.Err;
  // --test is refused together with --runs=2, even though the same test file was accepted above.
  const ProgramResult runs = Train({Path("g.net"), "--runs=2", "--test=" + Path("g-test.net")});
  EXPECT_EQ(runs.Status, 2);
}

TEST_F(ImportFiles, ValuesAfterTheLastTargetAreNamedButTheFileStillTrains) {
  // xor saved one pattern per row by a spreadsheet, with the counts on top.
  const std::string rows = Write("rows.net", "1 2 2 4\n0 0 0\n0 1 1\n1 0 1\n1 1 0\n0 0 0\n0 1 1\n");
  // The header 1 2 2 4 asks for 4 x 2 inputs and 4 x 1 targets, 12 values read in sequence
  // whatever the line breaks. The six rows hold 18, so the last 6 stay unread.
  const ProgramResult r = Train({rows, "--seed=1", "--epochs=5", "--print-interval=5"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The comparison covers the whole of standard error, so a second message would fail it too.
  EXPECT_EQ(r.Err, "quorvel-train: " + rows +
                       ": 6 values after the last target were not read: is this file laid out one pattern per row? "
                       "See Import Table...\n");
}

// ---- A real table: the iris measurements as Debian's python3-sklearn ships them --------------

TEST_F(ImportFiles, IrisImportsTrainsAndGeneralises) {
  const std::string iris = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv";
  // The table belongs to a system package, so the test is skipped, not failed, where that is not
  // installed.
  if (!std::filesystem::exists(iris)) GTEST_SKIP() << iris << " is not installed (Debian package python3-sklearn)";
  // Its first row holds counts and class names, not column names: --header takes it as names.
  for (const char* seed : {"1", "2", "3"}) {
    // The seed here changes which rows are held out, while the trainer's seed below stays at 1, so
    // the passes differ only in the split. Each pass overwrites the files of the one before.
    const ProgramResult imported =
        Import({iris, "--header", "--classes=5", "--test-fraction=0.3", std::string("--seed=") + seed, "--output=" + Path("iris")});
    ASSERT_EQ(imported.Status, 0) << imported.Err;
    EXPECT_EQ(FirstLine(ReadFile(Path("iris.net"))), "3 4 4 105");
    // Iris has 50 rows of each of three classes; 0.3 of each is 15, which gives 45 held out and
    // 105 kept.
    EXPECT_EQ(FirstLine(ReadFile(Path("iris-test.net"))), "3 4 4 45");
    const ProgramResult trained = Train({Path("iris.net"), "--hidden=4", "--seed=1", "--json", "--test=" + Path("iris-test.net")});
    ASSERT_EQ(trained.Status, 0) << trained.Err;
    std::string error;
    const auto values = cli::ParseJsonSequence(trained.Out, error);
    ASSERT_TRUE(values) << error;
    const double accuracy = *values->back().Find("accuracy")->AsDouble();
    // With 45 test rows, 0.9 means at least 41 right, since 40 / 45 is only 0.889.
    EXPECT_GE(accuracy, 0.9) << "split seed " << seed;
  }
}

}  // namespace
}  // namespace quorvel
