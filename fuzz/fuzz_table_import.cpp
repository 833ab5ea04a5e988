// Feeds arbitrary text to the table reader as a table of several layouts (class labels in the
// last column, a numeric target in the first, missing cells dropped) and checks what it
// promises: a refusal names the table; an accepted table gives rows whose shape agrees with its
// columns, classes that are numbered within their count, and a pattern file the pattern-file
// reader takes back with the same counts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/table_import.h"
#include "engine/table_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Import(std::string_view text, quorvel::ImportSettings settings) {
  settings.MemoryBytes = std::uint64_t{256} << 20;
  quorvel::ImportRows rows;
  const quorvel::ImportOutcome out = quorvel::TableRows(text, "fuzz.csv", settings, rows);
  if (!out.Ok) {
    Check(out.Message.rfind("fuzz.csv: ", 0) == 0);
    return;
  }
  Check(rows.Rows > 0 && rows.Rows + rows.RowsDropped == rows.RowsRead);
  Check(rows.Values.size() == rows.Rows * static_cast<std::size_t>(rows.Width()));
  if (settings.Classes) {
    Check(rows.Class.size() == rows.Rows && rows.ClassNames.size() >= 2);
    for (const std::int32_t c : rows.Class) Check(c >= 0 && static_cast<std::size_t>(c) < rows.ClassNames.size());
  }
  if (rows.Rows <= 200 && rows.NumInputs <= 200) {
    quorvel::NetworkState state;
    const quorvel::PatternFileResult read =
        quorvel::ReadPatternText(state, quorvel::PatternFileText(rows, 2), "fuzz.net");
    if (read.Ok) {
      Check(state.NumInputs == rows.NumInputs && state.NumOutputs == rows.NumOutputs());
      Check(state.NumPatterns == static_cast<int>(rows.Rows) && read.LeftoverValues == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The sniffed layout, always within the text.
  const quorvel::TableFormat format = quorvel::SniffTableFormat(text, {});
  Check(format.Separator == ',' || format.Separator == ';' || format.Separator == '\t');

  quorvel::ImportSettings classes;
  classes.Classes = "2";
  Import(text, classes);
  quorvel::ImportSettings target;
  target.Targets = {"1"};
  target.ScaleTargets = true;
  target.DropMissing = true;
  target.Scaling = quorvel::InputScaling::ZScore;
  Import(text, target);
  quorvel::ImportSettings forced;
  forced.Format.Separator = ';';
  forced.Format.Header = true;
  forced.Format.DecimalComma = true;
  forced.Classes = "1";
  Import(text, forced);
  return 0;
}
