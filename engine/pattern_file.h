#pragma once
// The pattern file (*.net): four counts, then all input values, then all target values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/network_state.h"

namespace quorvel {

// Outcome of reading a pattern file: Ok, or a message naming the file and what is wrong.
struct PatternFileResult {
  bool Ok = false;
  std::string Message;  // empty when Ok
  explicit operator bool() const { return Ok; }
};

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

// Reads the file at `path` into the pattern group of `state` (counts, InputPatterns,
// TargetPatterns, OutputResponses, HiddenResponses, PatternOrder, NumTargetValues). With
// SkipHiddenCount set, the file's hidden-unit count is read and discarded; without it the file is
// a new training problem and NetworkBuiltForPatterns is cleared. Everything is read
// and checked before anything is stored: a refused file leaves `state` exactly as it was.
// `displayName` names the file in messages (the path when empty). Never sets PatternFileName.
PatternFileResult ReadPatternFile(NetworkState& state, const std::string& path,
                                  std::string_view displayName = {});

// The same, from text already in memory (`name` is used in messages).
PatternFileResult ReadPatternText(NetworkState& state, std::string_view text, std::string_view name);

// Reads only the first four values of the file at `path` and checks that they are whole numbers.
PatternFileHeadResult ReadPatternFileHead(const std::string& path, std::string_view displayName = {});

// The same, from text already in memory.
PatternFileHeadResult ReadPatternHeadText(std::string_view text, std::string_view name);

}  // namespace quorvel
