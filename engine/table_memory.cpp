/*
 * Adds up table sizes from the counts alone, without allocating anything, and asks the operating
 * system for a ceiling to hold them against. Both sides are 64-bit byte counts, so they compare
 * directly, and MemorySizeText turns either into message text.
 */
#include "engine/table_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "engine/network_state.h"

namespace quorvel {
namespace {

std::uint64_t UnitBytes(std::int32_t count) {
  // Units are numbered from 1, so slot 0 adds a record; widening before the addition keeps the
  // largest count from overflowing.
  return (static_cast<std::uint64_t>(std::max(count, 0)) + 1) * sizeof(UnitRecord);
}

}  // namespace

std::uint64_t PatternTableBytes(std::int32_t numOutputs, std::int32_t numHidden, std::int32_t numInputs,
                                std::int32_t numPatterns) {
  return Matrix::BytesFor(numPatterns, numInputs) + 2 * Matrix::BytesFor(numPatterns, numOutputs) +
         Matrix::BytesFor(numPatterns, std::max(numHidden, 0)) +
         (static_cast<std::uint64_t>(numPatterns) + 1) * sizeof(std::int16_t);
}

std::uint64_t NetworkTableBytes(std::int32_t numOutputs, std::int32_t numHidden, std::int32_t numInputs) {
  // Input-to-output weights are not part of this sum.
  return UnitBytes(numInputs) + UnitBytes(numHidden) + UnitBytes(numOutputs) +
         Matrix::BytesFor(numInputs, numHidden) + Matrix::BytesFor(numHidden, numOutputs);
}

std::uint64_t UsableMemoryBytes() {
  // Stays at this maximum, meaning no known bound, if neither the memory query nor a limit gives a
  // figure.
  std::uint64_t usable = std::numeric_limits<std::uint64_t>::max();
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) usable = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    // The soft limit counts, and a failed query is passed over.
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      usable = std::min<std::uint64_t>(usable, limit.rlim_cur);
  }
  return usable;
}

std::string MemorySizeText(std::uint64_t bytes) {
  static constexpr struct {
    std::uint64_t Unit;
    const char* Name;
  } kUnits[] = {{1'000'000'000, "GB"}, {1'000'000, "MB"}, {1'000, "kB"}};
  for (const auto& unit : kUnits) {
    if (bytes < unit.Unit) continue;
    const std::uint64_t step = unit.Unit / 10;
    // 8,589,934,592 bytes give 85 whole tenths of a GB with 89,934,592 left over, which rounds up
    // to 86, shown as "8.6 GB".
    const std::uint64_t tenths = bytes / step + (bytes % step >= step / 2);  // rounded to a tenth
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " " + unit.Name;
  }
  return std::to_string(bytes) + " bytes";
}

}  // namespace quorvel
