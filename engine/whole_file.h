#pragma once
// Writing a file whole or not at all: the bytes go into a new temporary file beside the target,
// are flushed to disk, and the temporary file is renamed over the target only when complete, so a
// failed write never destroys an older file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Why a write failed: the step that failed ("cannot write the file") and the system's reason.
struct WholeFileError {
  std::string Step;
  std::string Reason;
};

// How a write treats a target that is not a file of its own.
struct WholeFileOptions {
  // A pipe, terminal or other character device named as the target is written to directly, as
  // a command line's output is (`--report /dev/stdout`); otherwise it is refused.
  bool WriteStreamsDirectly = false;
};

// Writes `bytes` to `path` whole or not at all. A symbolic link is followed (the link stays a
// link), also one that names a file not yet made, whose relative target is taken from the link's
// folder; a link owned by another user than this one or root is refused. A replaced file keeps its
// permission bits, a new one gets 0666 less the umask; a folder, block device, or (without
// WriteStreamsDirectly) pipe or character device of that name is never replaced, nor a regular
// file that is this program's standard output or standard error, nor one this user may not
// write (it was made read-only). While the temporary file
// exists, SIGINT, SIGTERM and SIGHUP that would end the program remove it first. Returns nothing
// on success.
std::optional<WholeFileError> WriteWholeFile(const std::string& path, std::string_view bytes,
                                             const WholeFileOptions& options = {});

class TemporaryGuard;

// The same, for a file written piece by piece as it is made: Open, Append as often as needed,
// then Finish (everything is on disk, the target not yet touched) and Commit (the rename). A
// writer destroyed or failed before Commit removes its temporary file and leaves the target as
// it was. Several writers can Finish first and Commit last, so that a set of files is replaced
// only when every one of them was written. Targets are treated as WriteWholeFile treats them
// (without WriteStreamsDirectly), signals included.
class WholeFileWriter {
 public:
  WholeFileWriter();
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
  std::unique_ptr<TemporaryGuard> guard_;
};

// For tests: called once the temporary file exists and before anything is written to it (a
// signal raised here meets the write in progress). Null: nothing is called.
void SetWholeFileTemporaryHook(void (*hook)());

}  // namespace quorvel
