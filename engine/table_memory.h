#pragma once
// How much memory the tables of a pattern set and of a network take, and how much the program
// can be given, so that a table too large is refused before it is allocated.

#include <cstdint>
#include <string>

namespace quorvel {

// Bytes of the tables the pattern-file reader allocates for these counts: InputPatterns,
// TargetPatterns, OutputResponses, HiddenResponses (with numHidden) and PatternOrder.
std::uint64_t PatternTableBytes(std::int32_t numOutputs, std::int32_t numHidden, std::int32_t numInputs,
                                std::int32_t numPatterns);

// Bytes of the units and weight tables AllocateNetwork builds for these counts.
std::uint64_t NetworkTableBytes(std::int32_t numOutputs, std::int32_t numHidden, std::int32_t numInputs);

// The most memory the program can be given: the machine's physical memory, or less when the
// process runs under an address-space or data-size limit (ulimit -v, ulimit -d).
std::uint64_t UsableMemoryBytes();

// A size for a message, in kB, MB or GB (powers of 1000) with at most one decimal: "8.6 GB".
std::string MemorySizeText(std::uint64_t bytes);

}  // namespace quorvel
