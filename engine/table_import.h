#pragma once
// Turning a table into pattern files: which columns are inputs, numeric targets or class labels
// (one output per class), the scaling of the inputs (computed on the training rows, applied to
// the held-out rows), a seeded and stratified split into training and test rows, and the files
// NAME.net, NAME-test.net and NAME.import.txt, each written whole or not at all. The generated
// two-input sets go through the same split and writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_memory.h"
#include "engine/table_text.h"

namespace quorvel {

enum class InputScaling { None, MinMax, ZScore };

enum class ColumnRole { Input, Target, Classes, Ignore };

// What to make of a table. Columns are named by their header text or by their 1-based number
// (a text of digits alone is always a number).
struct ImportSettings {
  TableFormatChoice Format;
  std::vector<std::string> Targets;     // numeric target columns, in output order
  std::optional<std::string> Classes;   // a column of class labels: one output per class
  std::vector<std::string> Ignore;
  std::vector<std::string> ClassOrder;  // labels in output order; empty: numbers ascending, words in byte order
  int Hidden = 4;                       // hidden-unit count written into the files' heads
  bool ScaleTargets = false;            // map numeric targets to 0..1 (min-max on the training rows)
  bool DropMissing = false;             // drop a row with an empty or NA cell instead of refusing it
  InputScaling Scaling = InputScaling::MinMax;
  double TestFraction = 0.0;            // share of rows held out, 0 <= F < 1
  std::uint64_t Seed = 0;               // of the split's shuffle
  int ImageWidth = 0, ImageHeight = 0;  // inputs that form a picture (recorded only), 0: none
  std::optional<std::string> ScalingFrom;  // NAME.import.txt of an earlier import to follow
  std::uint64_t MemoryBytes = UsableMemoryBytes();
};

// How one column is scaled: x' = (x - Offset) / Divisor.
struct ColumnScale {
  double Offset = 0.0, Divisor = 1.0;
  bool Constant = false;  // the same on every training row: written as 0
};

// The rows of a problem ready to be written: values of row r at [r * Width(), (r + 1) * Width()):
// inputs, then numeric targets; Class[r] is the row's class (0-based) when there are classes.
struct ImportRows {
  int NumInputs = 0, NumTargets = 0;
  std::vector<std::string> InputNames, TargetNames, ClassNames;
  std::vector<int> InputColumns, TargetColumns;  // 1-based table columns (0 for generated sets)
  int ClassColumn = 0;
  std::string ClassColumnName;
  std::vector<double> Values;
  std::vector<std::int32_t> Class;
  // Scales to apply instead of computing them (from an earlier import); empty: computed.
  std::vector<ColumnScale> FixedInputScales, FixedTargetScales;
  std::size_t Rows = 0;
  std::size_t RowsRead = 0, RowsDropped = 0;
  // Whether each class has an output of its own (a table's class column); false where the
  // classes only steer the split (a generated set, whose single target is the class).
  bool ClassOutputs = true;
  int Width() const { return NumInputs + NumTargets; }
  int NumOutputs() const { return NumTargets + (ClassOutputs ? static_cast<int>(ClassNames.size()) : 0); }
};

// What an import did, for the summary file and the command's report.
struct ImportOutcome {
  bool Ok = false;
  std::string Message;              // on failure: what is wrong, naming file, row and column
  std::vector<std::string> Notes;   // said to the user on success (dropped rows, constant columns)
  std::string SummaryText;          // the text of NAME.import.txt
  std::size_t TrainingRows = 0, TestRows = 0;
  std::string TrainingFile, TestFile, SummaryFile;
};

// Reads the table's text into rows under `settings` (columns, classes, missing cells). A refusal
// names `tableName`, the row and the column.
ImportOutcome TableRows(std::string_view text, std::string_view tableName, const ImportSettings& settings,
                        ImportRows& rows);

// Splits, scales and writes `rows` as OUTPUT.net, OUTPUT-test.net (when rows are held out) and
// OUTPUT.import.txt; `source` names the table or the generated set in the summary. Nothing is
// written when anything is refused; the files are replaced only when all of them are complete.
ImportOutcome WriteImport(ImportRows& rows, const ImportSettings& settings, const std::string& output,
                          const std::string& source);

// TableRows then WriteImport for a table file ("-": standard input; ".gz": through zlib).
ImportOutcome ImportTableFile(const std::string& tablePath, const ImportSettings& settings, const std::string& output);

// The rows held out for testing: a seeded shuffle of each class's rows (of all rows without
// classes) takes round(fraction x count) of them. Returns whether each row is a test row.
std::vector<bool> ChooseTestRows(const ImportRows& rows, double fraction, std::uint64_t seed);

// Scales computed on the rows where `use` is true, for every input.
std::vector<ColumnScale> ComputeScales(const ImportRows& rows, const std::vector<bool>& use, InputScaling scaling,
                                       int firstColumn, int count);

// The whole text of a pattern file of `rows` as they are (no scaling, every row a training
// pattern), with `hidden` hidden units in its head: for sets small enough to hold as one text.
std::string PatternFileText(const ImportRows& rows, int hidden);

// The classic two-input sets, both inputs in 0..1, one output of target 0 or 1.
enum class GeneratedSet { Circles, Moons, XorQuadrants, Gaussians, Spirals };

// The set's name as the command takes it ("circles", "moons", "xor-quadrants", "gaussians",
// "spirals"), and back.
std::string_view GeneratedSetName(GeneratedSet set);
std::optional<GeneratedSet> GeneratedSetFromName(std::string_view name);

// `count` points of the set, half of each class (the odd one in class 0), with noise of
// standard deviation `noise` (in units of the set's own scale, before mapping to 0..1), from a
// generator seeded with `seed`: the same arguments always give the same rows.
ImportRows GenerateSet(GeneratedSet set, int count, double noise, std::uint64_t seed);

}  // namespace quorvel
