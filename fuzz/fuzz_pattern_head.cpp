// Feeds arbitrary text to the head reader of pattern files. An accepted head has counts within
// the limits (the discarded hidden-unit count aside); a refused one names the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/network_state.h"
#include "engine/pattern_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvel::PatternFileHeadResult r = quorvel::ReadPatternHeadText(text, "head.net");
  if (r.Ok) {
    const quorvel::PatternFileHead& h = r.Head;
    if (!r.Message.empty()) std::abort();
    for (std::int32_t count : {h.NumOutputs, h.NumInputs, h.NumPatterns})
      if (count < 0 || count > quorvel::kMaxCount) std::abort();
    if (static_cast<long long>(h.NumOutputs) * h.NumPatterns > quorvel::kMaxTargetValues) std::abort();
  } else if (r.Message.find("\"head.net\"") == std::string::npos) {
    std::abort();
  }
  return 0;
}
