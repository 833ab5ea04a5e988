// Feeds arbitrary text to the head reader of pattern files. An accepted head has counts within
// the limits (the discarded hidden-unit count aside); a refused one names the file; the same
// bytes read from a file in small pieces give the same head or the same message.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

  static const int fd = memfd_create("head.net", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  quorvel::PatternFileLimits limits;
  limits.ChunkBytes = 32 + size % 61;
  const quorvel::PatternFileHeadResult f = quorvel::ReadPatternFileHead(path, "head.net", limits);
  if (f.Ok != r.Ok || f.Message != r.Message) std::abort();
  if (r.Ok && (f.Head.NumOutputs != r.Head.NumOutputs || f.Head.NumHidden != r.Head.NumHidden ||
               f.Head.NumInputs != r.Head.NumInputs || f.Head.NumPatterns != r.Head.NumPatterns))
    std::abort();
  return 0;
}
