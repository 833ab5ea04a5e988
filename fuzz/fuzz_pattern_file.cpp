// Feeds arbitrary text to the pattern-file reader in four situations: a fresh state and one
// already holding a file with a network, each with and without SkipHiddenCount. Checks what the
// reader promises: a refusal names the file and leaves the state exactly as it was; an accepted
// file gives a pattern group whose shapes agree with its counts; and the same bytes read from a
// file in small pieces give exactly what the text read whole gives.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/pattern_file.h"

namespace {

// The memory the reader may use: the fuzzer's own limit (libFuzzer stops at 2 GB of memory) with
// room for its copies of the state, as a process limit would tell the reader.
quorvel::PatternFileLimits FuzzLimits() {
  quorvel::PatternFileLimits limits;
  limits.MemoryBytes = std::uint64_t{256} << 20;
  return limits;
}


using quorvel::Matrix;
using quorvel::NetworkState;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameMatrix(const Matrix& a, const Matrix& b) {
  if (a.LastRow() != b.LastRow() || a.LastCol() != b.LastCol()) return false;
  for (int r = 0; r <= a.LastRow(); ++r)
    if (std::memcmp(a.Row(r), b.Row(r), sizeof(double) * static_cast<std::size_t>(a.LastCol() + 1)) != 0) return false;
  return true;
}

bool SameUnits(const std::vector<quorvel::UnitRecord>& a, const std::vector<quorvel::UnitRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].UnitType != b[k].UnitType || a[k].Threshold != b[k].Threshold || a[k].Activity != b[k].Activity)
      return false;
  return true;
}

bool SameState(const NetworkState& a, const NetworkState& b) {
  return a.NumOutputs == b.NumOutputs && a.NumHidden == b.NumHidden && a.NumInputs == b.NumInputs &&
         a.NumPatterns == b.NumPatterns && a.NumTargetValues == b.NumTargetValues &&
         SameMatrix(a.InputPatterns, b.InputPatterns) && SameMatrix(a.TargetPatterns, b.TargetPatterns) &&
         SameMatrix(a.HiddenResponses, b.HiddenResponses) && SameMatrix(a.OutputResponses, b.OutputResponses) &&
         a.PatternOrder == b.PatternOrder && SameUnits(a.InputUnits, b.InputUnits) &&
         SameUnits(a.HiddenUnits, b.HiddenUnits) && SameUnits(a.OutputUnits, b.OutputUnits) &&
         SameMatrix(a.InputHiddenWeights, b.InputHiddenWeights) &&
         SameMatrix(a.HiddenOutputWeights, b.HiddenOutputWeights) && a.SkipHiddenCount == b.SkipHiddenCount;
}

// A state holding exclusive-or with a sized, weighted network.
NetworkState HoldingAFile() {
  NetworkState s;
  Check(quorvel::ReadPatternText(s, "1 2 2 4 0 0 0 1 1 0 1 1 0 1 1 0", "xor.net").Ok);
  quorvel::AllocateNetwork(s);
  s.NetworkType = "IntDev";
  quorvel::ApplyNetworkType(s);
  s.InputHiddenWeights(1, 2) = 0.25;
  s.HiddenOutputWeights(2, 1) = -0.5;
  s.HiddenUnits[1].Threshold = 0.125;
  return s;
}

void ReadInto(NetworkState s, std::string_view text, bool skipHidden) {
  s.SkipHiddenCount = skipHidden;
  const NetworkState before = s;
  const quorvel::PatternFileResult r = quorvel::ReadPatternText(s, text, "fuzz.net", FuzzLimits());
  if (!r.Ok) {
    Check(!r.Message.empty());
    Check(r.Message.find("\"fuzz.net\"") != std::string::npos);
    Check(SameState(s, before));
    return;
  }
  Check(r.Message.empty());
  Check(s.NumOutputs >= 0 && s.NumOutputs <= quorvel::kMaxCount);
  Check(s.NumInputs >= 0 && s.NumInputs <= quorvel::kMaxCount);
  Check(s.NumPatterns >= 0 && s.NumPatterns <= quorvel::kMaxCount);
  Check(s.NumTargetValues == s.NumOutputs * s.NumPatterns && s.NumTargetValues <= quorvel::kMaxTargetValues);
  if (skipHidden) Check(s.NumHidden == before.NumHidden);
  Check(s.InputPatterns.LastRow() == s.NumPatterns && s.InputPatterns.LastCol() == s.NumInputs);
  Check(s.TargetPatterns.LastRow() == s.NumPatterns && s.TargetPatterns.LastCol() == s.NumOutputs);
  Check(s.OutputResponses.LastRow() == s.NumPatterns && s.OutputResponses.LastCol() == s.NumOutputs);
  Check(s.HiddenResponses.LastRow() == s.NumPatterns && s.HiddenResponses.LastCol() == s.NumHidden);
  Check(s.PatternOrder.size() == static_cast<std::size_t>(s.NumPatterns) + 1);
  // The network is not the reader's business.
  Check(SameUnits(s.HiddenUnits, before.HiddenUnits) && SameMatrix(s.InputHiddenWeights, before.InputHiddenWeights));
  // The head reader agrees on the counts it reads.
  const quorvel::PatternFileHeadResult head = quorvel::ReadPatternHeadText(text, "fuzz.net");
  Check(head.Ok && head.Head.NumOutputs == s.NumOutputs && head.Head.NumInputs == s.NumInputs &&
        head.Head.NumPatterns == s.NumPatterns);
}

// The bytes as a file in memory, read in pieces of a size the input picks: the reader must
// agree with the text read whole, message and state.
void ReadAsFile(NetworkState s, std::string_view text, bool skipHidden) {
  static const int fd = memfd_create("fuzz.net", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0 && ftruncate(fd, 0) == 0);
  Check(pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
  s.SkipHiddenCount = skipHidden;
  NetworkState whole = s;
  const quorvel::PatternFileResult expected = quorvel::ReadPatternText(whole, text, "fuzz.net", FuzzLimits());
  quorvel::PatternFileLimits limits = FuzzLimits();
  limits.ChunkBytes = 32 + text.size() % 61;
  const quorvel::PatternFileResult got = quorvel::ReadPatternFile(s, path, "fuzz.net", limits);
  Check(got.Ok == expected.Ok && got.Message == expected.Message);
  Check(SameState(s, whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const NetworkState holding = HoldingAFile();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool skipHidden : {false, true}) {
    ReadInto(NetworkState{}, text, skipHidden);
    ReadInto(holding, text, skipHidden);
    ReadAsFile(holding, text, skipHidden);
  }
  return 0;
}
