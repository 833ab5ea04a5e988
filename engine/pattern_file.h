#pragma once
// The pattern file (*.net): four counts, then all input values, then all target values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/table_memory.h"

namespace quorvel {

// Outcome of reading a pattern file: Ok, or a message naming the file and what is wrong.
struct PatternFileResult {
  bool Ok = false;
  std::string Message;  // empty when Ok
  // Values after the last target, which the reader does not take. Many of them usually mean a
  // table saved one pattern per row, read as inputs and targets shuffled together.
  std::size_t LeftoverValues = 0;
  explicit operator bool() const { return Ok; }
};

// The line that tells the user of values left after the last target; empty when there are none.
std::string LeftoverValuesNotice(std::size_t leftoverValues);

// The four values at the head of a pattern file, in file order.
struct PatternFileHead {
  std::int32_t NumOutputs = 0;
  std::int32_t NumHidden = 0;
  std::int32_t NumInputs = 0;
  std::int32_t NumPatterns = 0;
};

struct PatternFileHeadResult {
  bool Ok = false;
  std::string Message;  // empty when Ok
  PatternFileHead Head;
  explicit operator bool() const { return Ok; }
};

// Longest text of one number the reader takes; a longer one is refused. No double needs more
// than a few hundred digits, and the reader holds each number whole while it converts it.
inline constexpr std::size_t kMaxNumberChars = std::size_t{1} << 20;

// What the reader may use. Tests give smaller values to meet the limits and the boundaries
// between the pieces of a file.
struct PatternFileLimits {
  // Memory for the new pattern tables and, for a training file, the network the setup page
  // builds for its counts; a file that needs more is refused before anything is allocated.
  std::uint64_t MemoryBytes = UsableMemoryBytes();
  // Size of the pieces a file is read in.
  std::size_t ChunkBytes = std::size_t{1} << 18;
};

// Reads the file at `path` into the pattern group of `state` (counts, InputPatterns,
// TargetPatterns, OutputResponses, HiddenResponses, PatternOrder, NumTargetValues). With
// SkipHiddenCount set, the file's hidden-unit count is read and discarded; without it the file is
// a new training problem and NetworkBuiltForPatterns is cleared. Only a regular file is read (a
// pipe or device is refused without waiting on it). The counts are checked before anything is
// allocated, and everything is read and checked before anything is stored: a refused file leaves
// `state` exactly as it was. `displayName` names the file in messages (the path when empty).
// Never sets PatternFileName.
PatternFileResult ReadPatternFile(NetworkState& state, const std::string& path, std::string_view displayName = {},
                                  const PatternFileLimits& limits = {});

// The same, from text already in memory (`name` is used in messages).
PatternFileResult ReadPatternText(NetworkState& state, std::string_view text, std::string_view name,
                                  const PatternFileLimits& limits = {});

// The pattern set of a training problem given as tables instead of a file: `inputs` holds
// numPatterns rows of numInputs values and `targets` numPatterns rows of numOutputs values, each
// row after row. The counts and values are checked as the reader checks a file's (counts from 0
// to kMaxCount, at most kMaxTargetValues targets, finite values, the memory limit) and the
// state is filled as ReadPatternFile fills it for a training file with numHidden hidden units;
// `name` names the tables in messages. A refusal leaves `state` exactly as it was.
PatternFileResult LoadPatternTables(NetworkState& state, std::int32_t numInputs, std::int32_t numOutputs,
                                    std::int32_t numPatterns, std::int32_t numHidden, const double* inputs,
                                    const double* targets, std::string_view name,
                                    const PatternFileLimits& limits = {});

// Reads only the first four values of the file at `path`, however much blank space comes
// before them, and checks that they are whole numbers. Only a regular file is read.
PatternFileHeadResult ReadPatternFileHead(const std::string& path, std::string_view displayName = {},
                                          const PatternFileLimits& limits = {});

// The same, from text already in memory.
PatternFileHeadResult ReadPatternHeadText(std::string_view text, std::string_view name);

}  // namespace quorvel
