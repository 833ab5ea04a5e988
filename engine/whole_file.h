#pragma once
// Writing a file whole or not at all: the bytes go into a new temporary file beside the target,
// are flushed to disk, and the temporary file is renamed over the target only when complete, so a
// failed write never destroys an older file.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Why a write failed: the step that failed ("cannot write the file") and the system's reason.
struct WholeFileError {
  std::string Step;
  std::string Reason;
};

// Writes `bytes` to `path` whole or not at all. A symbolic link is followed (the link stays a
// link); a replaced file keeps its permission bits, a new one gets 0666 less the umask; a folder,
// device or pipe of that name is never replaced. Returns nothing on success.
std::optional<WholeFileError> WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace quorvel
