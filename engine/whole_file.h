#pragma once
// Writing a file whole or not at all: the bytes go into a new temporary file beside the target,
// are flushed to disk, and the temporary file is renamed over the target only when complete, so a
// failed write never destroys an older file.

#include <filesystem>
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

// The same, for a file written piece by piece as it is made: Open, Append as often as needed,
// then Finish (everything is on disk, the target not yet touched) and Commit (the rename). A
// writer destroyed or failed before Commit removes its temporary file and leaves the target as
// it was. Several writers can Finish first and Commit last, so that a set of files is replaced
// only when every one of them was written.
class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;
  ~WholeFileWriter();

  std::optional<WholeFileError> Open(const std::string& path);
  std::optional<WholeFileError> Append(std::string_view bytes);
  std::optional<WholeFileError> Finish();
  std::optional<WholeFileError> Commit();
  // Removes the temporary file; the target stays as it was.
  void Abandon();

 private:
  int fd_ = -1;
  std::string temporary_;
  std::filesystem::path target_, folder_;
};

}  // namespace quorvel
