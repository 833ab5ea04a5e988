// Sizes of tables before they are allocated, and the size texts of the messages.

#include <gtest/gtest.h>

#include <string>

#include "engine/network_state.h"
#include "engine/table_memory.h"

namespace quorvel {
namespace {

TEST(TableMemory, SizesAreWhatTheAllocationsTake) {
  struct Shape {
    int Outputs, Hidden, Inputs, Patterns;
  };
  // The shapes include no hidden units, no patterns and nothing at all, where the tables still
  // hold their slot 0.
  for (const Shape& c : {Shape{1, 2, 2, 4}, Shape{10, 0, 784, 30}, Shape{3, 9, 7, 0}, Shape{0, 0, 0, 0}}) {
    NetworkState s;
    s.NumOutputs = c.Outputs;
    s.NumHidden = c.Hidden;
    s.NumInputs = c.Inputs;
    AllocateNetwork(s);
    // Rows run from 0 to LastRow(), hence the + 1. The cast makes the product 64 bits wide, and 8
    // is the size of a double.
    const auto bytes = [](const Matrix& m) { return m.Stride() * (static_cast<std::uint64_t>(m.LastRow()) + 1) * 8; };
    EXPECT_EQ(Matrix::BytesFor(c.Inputs, c.Hidden), bytes(s.InputHiddenWeights));
    EXPECT_EQ(NetworkTableBytes(c.Outputs, c.Hidden, c.Inputs),
              (s.InputUnits.size() + s.HiddenUnits.size() + s.OutputUnits.size()) * sizeof(UnitRecord) +
                  bytes(s.InputHiddenWeights) + bytes(s.HiddenOutputWeights));
    const Matrix patterns(c.Patterns, c.Inputs), targets(c.Patterns, c.Outputs), hidden(c.Patterns, c.Hidden);
    // Two tables have the shape patterns by outputs, so that size counts twice. The last term is
    // one 16-bit entry per pattern plus slot 0.
    EXPECT_EQ(PatternTableBytes(c.Outputs, c.Hidden, c.Inputs, c.Patterns),
              bytes(patterns) + 2 * bytes(targets) + bytes(hidden) + (c.Patterns + 1) * sizeof(std::int16_t));
  }
}

// The unit is picked before rounding, so 999,950,000 becomes "1000 MB" and not "1 GB". A tenth of
// zero is dropped: 1049 gives 1.0 and is written "1 kB".
TEST(TableMemory, SizeTextsRoundToATenthOfTheirUnit) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},          {999, "999 bytes"},          {1000, "1 kB"},
      {1049, "1 kB"},          {1050, "1.1 kB"},            {2'726'826, "2.7 MB"},
      {999'949'999, "999.9 MB"}, {999'950'000, "1000 MB"}, {8'606'449'664, "8.6 GB"},
      {4'000'000'000, "4 GB"}, {18'446'744'073'709'551'615ULL, "18446744073.7 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(MemorySizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace quorvel
