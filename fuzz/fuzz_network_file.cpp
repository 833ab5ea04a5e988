// Feeds arbitrary text to the network-file reader. Checks what it promises: a refusal names the
// file and a line and changes nothing; an accepted file gives a network whose tables agree with
// its counts, which the writer gives back as text that reads again to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/network_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorvel::NetworkFileLimits limits;
  limits.MemoryBytes = std::uint64_t{16} << 20;  // larger networks are refused before allocation
  quorvel::NetworkFile file;
  file.Network.NetworkType = "untouched";
  const quorvel::NetworkFileResult read = quorvel::ReadNetworkText(text, "fuzz.qnet", file, limits);
  if (!read) {
    Check(read.Message.rfind("The network file \"fuzz.qnet\"", 0) == 0);
    Check(file.Network.NetworkType == "untouched");
    return 0;
  }
  const quorvel::NetworkState& n = file.Network;
  Check(n.HiddenUnits.size() == static_cast<std::size_t>(n.NumHidden) + 1);
  Check(n.OutputUnits.size() == static_cast<std::size_t>(n.NumOutputs) + 1);
  Check(n.InputHiddenWeights.LastRow() == n.NumInputs && n.InputHiddenWeights.LastCol() == n.NumHidden);
  Check(n.HiddenOutputWeights.LastRow() == n.NumHidden && n.HiddenOutputWeights.LastCol() == n.NumOutputs);
  Check(!n.DirectConnections || n.InputOutputWeights.LastCol() == n.NumOutputs);
  Check(n.SSEHistoryCount >= 0 && n.SSEHistoryCount <= quorvel::kMaxHistory);
  Check(!file.Patterns.Embedded || file.Patterns.Embedded->size() == file.Patterns.Size);

  // The writer's text reads back, and writes again to the very same text.
  const std::string written = quorvel::NetworkFileText(n, file.Patterns);
  quorvel::NetworkFile again;
  const quorvel::NetworkFileResult reread = quorvel::ReadNetworkText(written, "fuzz.qnet", again, limits);
  Check(reread.Ok);
  Check(quorvel::NetworkFileText(again.Network, again.Patterns) == written);
  return 0;
}
