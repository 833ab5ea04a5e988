/*
 * Turns a trained network's state into a tab-separated text and saves it. Saving first checks that
 * the state may be reported, then builds the complete text in memory, and only then hands the
 * bytes to the whole-file writer. The section writers share one ReportText that only appends, so
 * the order of the calls is the order in the report. Called directly, the builder throws on a
 * refused state; the saving functions turn a refusal or a failure into a message with Ok left
 * false.
 */
#include "engine/results_report.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/report_cells.h"
#include "engine/whole_file.h"

namespace quorvel {
namespace {

// Line endings of the report. Most lines carry one extra carriage return (a "CR mark") before
// the CR LF; a few carry two; the SSE history rows carry none.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMarkEnd = "\r\r\n";
constexpr std::string_view kTwoMarkEnd = "\r\r\r\n";
constexpr std::string_view kRule = "=============================================";
constexpr std::string_view kDashes = "---------------";

// Value of a matrix cell, or 0 where the matrix does not reach (a state the writer must not
// crash on, even though the pages never hand it one).
double Cell(const Matrix& m, int row, int col) {
  // LastRow and LastCol are themselves valid indexes, hence the comparison with > and not >=. Row
  // 0 and column 0 pass as well, although the tables here are read from 1.
  if (row < 0 || col < 0 || row > m.LastRow() || col > m.LastCol()) return 0.0;
  return m(row, col);
}

// Returns a reference, either into `units` or to one shared default record when the index is out
// of range. It stays valid only while the vector is not resized or destroyed.
const UnitRecord& Unit(const std::vector<UnitRecord>& units, int index) {
  static const UnitRecord kNone;
  if (index < 0 || static_cast<std::size_t>(index) >= units.size()) return kNone;
  return units[static_cast<std::size_t>(index)];
}

// Builds the report text line by line.
class ReportText {
 public:
  explicit ReportText(const NumberSeparators& separators) : separators_(separators) {}

  void Line(std::string_view text) { out_.append(text).append(kMarkEnd); }
  void LineTwoMarks(std::string_view text) { out_.append(text).append(kTwoMarkEnd); }
  void Rule() { Line(kRule); }
  void Title(std::string_view text) {
    Line(text);
    Line(kDashes);
  }

  // A table row: label, TAB, then each cell followed by a TAB, then the CR mark.
  void BeginRow(std::string_view label) { out_.append(label).push_back('\t'); }
  void RowCell(std::string_view text) { out_.append(text).push_back('\t'); }
  void EndRow() { out_.append(kMarkEnd); }

  // Calls valueOf with 1..count, in order. With label "Bias" and count 2 the row is Bias, TAB,
  // first value, TAB, second value, TAB, then the CR mark. A count of 0 leaves the label and its
  // TAB.
  void SignedRow(std::string_view label, int count, auto valueOf) {
    BeginRow(label);
    {
      // `cells` holds text back in its own buffer and appends it to out_ when destroyed. The inner
      // braces end its life before EndRow; without them the line end would land in front of the
      // cells still buffered. Nothing else may append to out_ inside this scope.
      report_cells::SignedCells cells(out_, separators_.Decimal);
      for (int i = 1; i <= count; ++i) cells.Add(valueOf(i), '\t');
    }
    EndRow();
  }

  // Header row of a weight table: empty label, then "<prefix><n>" per column.
  void HeaderRow(std::string_view prefix, int count) {
    // The empty label still writes its TAB, which keeps the column names above their values.
    // Prefix "Out " and count 2 give TAB, Out 1, TAB, Out 2, TAB.
    BeginRow("");
    for (int i = 1; i <= count; ++i) RowCell(std::string(prefix) + IntegerText(i));
    EndRow();
  }

  void TypeRow(std::string_view label, const std::vector<UnitRecord>& units, int count) {
    BeginRow(label);
    for (int i = 1; i <= count; ++i) RowCell(Unit(units, i).UnitType);
    EndRow();
  }

  void BiasRow(const std::vector<UnitRecord>& units, int count) {
    // The row labelled Bias shows the Threshold field as stored, with no change of sign.
    SignedRow("Bias", count, [&](int i) { return Unit(units, i).Threshold; });
  }

  // Unlike the table rows, a history row has no TAB after its last value.
  void HistoryRow(const SSEEntry& entry) {
    out_.append(StandardText(entry.Epoch, separators_)).push_back('\t');
    out_.append(ScientificText(entry.SSE, separators_)).append(kLineEnd);
  }

  // For numbers inside a sentence line. It passes both separators on, where the table cells take
  // only the decimal one.
  std::string General(double value) const { return GeneralNumberText(value, separators_); }
  // Moves the text out instead of copying it, so this must be the last call on the object.
  std::string Take() { return std::move(out_); }

 private:
  // Held by reference: the separators must outlive this object. BuildResultsReport meets this by
  // passing those of its caller's context.
  const NumberSeparators& separators_;
  std::string out_;
};

std::string PatternLabel(int p) { return "Pattern " + IntegerText(p); }

void WriteHeader(ReportText& r, const NetworkState& s, const ReportContext& c) {
  r.Line("Multilayer Perceptron Training Program");
  r.Rule();
  r.Line("");
  r.Line("Results Of Training With File: " + s.PatternFileName);
  r.Line("Date Of Analysis: " + c.DateText);
  r.Line("Time Of Analysis: " + c.TimeText);
  r.Rule();
}

void WriteGeneralInformation(ReportText& r, const NetworkState& s) {
  r.Line(" Network Type: " + s.NetworkType);
  r.Line("Learning rate: " + r.General(s.LearningRate));
  r.LineTwoMarks("Training completed after " + IntegerText(s.EpochsDone) + " epochs");
  r.Line("Settings For Initial Random Weights:");
  r.Line("Maximum value: " + r.General(s.WeightStartMax));
  r.Line("Minimum value: " + r.General(s.WeightStartMin));
  r.LineTwoMarks("   Sign value: " + s.WeightStartSign);
  r.Line("Settings For Initial Random Biases:");
  r.Line("Maximum value: " + r.General(s.ThresholdStartMax));
  r.Line("Minimum value: " + r.General(s.ThresholdStartMin));
  r.LineTwoMarks("   Sign value: " + s.ThresholdStartSign);
  // The std::string around the first literal is needed, because + cannot join two character
  // pointers.
  r.Line(std::string("Pattern randomization during an epoch: ") + (s.RandomizeOrder ? "True" : "False"));
  r.Rule();
}

// One row per pattern of a (pattern, column) table, columns 1..count.
void PatternTable(ReportText& r, const NetworkState& s, int count, auto valueOf) {
  for (int p = 1; p <= s.NumPatterns; ++p)
    r.SignedRow(PatternLabel(p), count, [&](int i) { return valueOf(p, i); });
}

void WriteResponses(ReportText& r, const NetworkState& s) {
  r.Title("Network Outputs To Each Input Pattern:");
  PatternTable(r, s, s.NumOutputs, [&](int p, int o) { return Cell(s.OutputResponses, p, o); });
  r.Rule();
  r.Title("Hidden Unit Responses To Each Input Pattern:");
  PatternTable(r, s, s.NumHidden, [&](int p, int h) { return Cell(s.HiddenResponses, p, h); });
  r.Rule();
}

void WriteErrors(ReportText& r, const NetworkState& s) {
  // This total is the one stored in the state; it is not added up from the rows below.
  r.Line("After training, sum of squared error was: " + r.General(s.TotalSSE));
  r.Title("Network Response Errors To Each Input Pattern (t - a):");
  // The errors are worked out here from the two tables, not read from the unit records, which have
  // room for one pattern only. A target of 1 and an output of 0.75 give 0.25.
  PatternTable(r, s, s.NumOutputs,
               [&](int p, int o) { return Cell(s.TargetPatterns, p, o) - Cell(s.OutputResponses, p, o); });
  r.Rule();
}

// Header, "OutType" and "Bias" rows of a table whose columns are the output units.
void OutputColumnsHead(ReportText& r, const NetworkState& s) {
  r.HeaderRow("Out ", s.NumOutputs);
  r.TypeRow("OutType", s.OutputUnits, s.NumOutputs);
  r.BiasRow(s.OutputUnits, s.NumOutputs);
}

void WriteWeights(ReportText& r, const NetworkState& s) {
  r.Title("Connection weights from hidden units (rows) to output units (columns):");
  OutputColumnsHead(r, s);
  for (int h = 1; h <= s.NumHidden; ++h)
    r.SignedRow("HID " + IntegerText(h), s.NumOutputs, [&](int o) { return Cell(s.HiddenOutputWeights, h, o); });

  // A network without direct connections gets no input-to-output table at all, not one filled with
  // zeros. The head rows are written again because each table has its own.
  if (s.DirectConnections) {
    r.Title("Connection weights from input units (rows) to output units (columns):");
    OutputColumnsHead(r, s);
    for (int i = 1; i <= s.NumInputs; ++i)
      r.SignedRow("IN " + IntegerText(i), s.NumOutputs, [&](int o) { return Cell(s.InputOutputWeights, i, o); });
  }

  r.Title("Connection weights from input units (rows) to hidden units (columns):");
  r.HeaderRow("Hid ", s.NumHidden);
  r.TypeRow("HidType", s.HiddenUnits, s.NumHidden);
  r.BiasRow(s.HiddenUnits, s.NumHidden);
  for (int i = 1; i <= s.NumInputs; ++i)
    r.SignedRow("INP " + IntegerText(i), s.NumHidden, [&](int h) { return Cell(s.InputHiddenWeights, i, h); });
  r.Rule();
}

void WriteInputPatterns(ReportText& r, const NetworkState& s) {
  r.Title("The set of input patterns was:");
  PatternTable(r, s, s.NumInputs, [&](int p, int i) { return Cell(s.InputPatterns, p, i); });
  r.Rule();
}

void WriteOutputPatterns(ReportText& r, const NetworkState& s) {
  r.Title("The set of desired outputs was:");
  PatternTable(r, s, s.NumOutputs, [&](int p, int o) { return Cell(s.TargetPatterns, p, o); });
  r.Rule();
}

void WriteHistory(ReportText& r, const NetworkState& s) {
  r.Title("Network SSE as a function of sweeps of training was:");
  r.Line("Sweeps\tNetwork SSE");
  // The stored count may not lead the loop past entry kMaxHistory. Entries are read from 1, so
  // slot 0 is never printed, and a count of 0 leaves just the headings.
  const int count = std::min<int>(s.SSEHistoryCount, kMaxHistory);
  for (int k = 1; k <= count; ++k) r.HistoryRow(s.SSEHistory[static_cast<std::size_t>(k)]);
  r.Rule();
}

// ---- Writing the file whole or not at all ----

ReportWriteResult Failure(const std::string& path, std::string_view step, std::string_view reason) {
  std::string shown = path;  // a NUL in the name is shown as \0
  // Each NUL becomes two characters, a backslash and the digit 0. Searching again from the same
  // position still ends, since neither of them is a NUL.
  for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at)) shown.replace(at, 1, "\\0");
  ReportWriteResult result;
  result.Message = "The results could not be saved to \"" + shown + "\": " + std::string(step) + ": " +
                   std::string(reason) + ". Any older file of that name is unchanged.";
  return result;
}

}  // namespace

namespace {

std::string NotBuilt(const NetworkState& state) {
  return "The network has not been built for the pattern file " + state.PatternFileName +
         " yet. Set it up and train it on the setup page first.";
}

}  // namespace

// Being built is tested before being trained, so a network that is neither gets the message naming
// the earlier step.
std::string TrainingRefusal(const NetworkState& state) {
  if (!state.NetworkBuiltForPatterns) return NotBuilt(state);
  if (!state.NetworkTrainedForPatterns)
    return "The network has not been trained on the pattern file " + state.PatternFileName +
           " yet. Train it on the setup page first.";
  return {};
}

// The size check comes first and shares its message with the "not built" case, as the user's
// remedy is the same.
std::string ReportRefusal(const NetworkState& state) {
  if (!NetworkFitsPatternSet(state)) return NotBuilt(state);
  return TrainingRefusal(state);
}

std::string BuildResultsReport(const NetworkState& state, const ReportSections& sections,
                               const ReportContext& context) {
  // Tables of another network's size would mix two problems in one report.
  if (std::string refusal = ReportRefusal(state); !refusal.empty()) throw std::invalid_argument(refusal);
  ReportText r(context.Separators);
  WriteHeader(r, state, context);
  // The index is the check box number, not the place in the report. With only boxes 0 and 4
  // ticked, the weights come first and the input patterns after them.
  if (sections[1]) WriteGeneralInformation(r, state);
  if (sections[2]) WriteResponses(r, state);
  if (sections[3]) WriteErrors(r, state);
  if (sections[4]) WriteWeights(r, state);
  if (sections[0]) WriteInputPatterns(r, state);
  if (sections[5]) WriteOutputPatterns(r, state);
  if (sections[6]) WriteHistory(r, state);
  return r.Take();
}

ReportWriteResult WriteResultsReport(const NetworkState& state, const std::string& path,
                                     const ReportSections& sections, const ReportContext& context,
                                     const WholeFileOptions& options) {
  // Checked here although the builder checks again: its exception would reach the catch below,
  // which would wrap the refusal in a "could not be built" message.
  if (std::string refusal = ReportRefusal(state); !refusal.empty()) {
    ReportWriteResult result;
    result.Message = std::move(refusal);
    return result;
  }
  // Building can only fail by throwing (out of memory, or a number text that cannot be made);
  // the page gets a message instead, and no file is touched.
  std::string bytes;
  try {
    bytes = BuildResultsReport(state, sections, context);
  } catch (const std::exception& e) {
    ReportWriteResult result;
    result.Message = "The results could not be saved to \"" + path + "\": the report could not be built (" +
                     e.what() + "). Any older file of that name is unchanged.";
    return result;
  }
  return WriteFileWhole(path, bytes, options);
}

ReportWriteResult WriteFileWhole(const std::string& path, std::string_view bytes, const WholeFileOptions& options) {
  // A result that converts to true means failure here; its Step and Reason go into the message.
  if (const auto error = WriteWholeFile(path, bytes, options)) return Failure(path, error->Step, error->Reason);
  ReportWriteResult result;
  result.Ok = true;
  return result;
}

}  // namespace quorvel
