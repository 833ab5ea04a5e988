#pragma once
// Start-up setting of every program that writes files: a write past the process's file-size
// limit (RLIMIT_FSIZE) must fail like any other write, not end the program.

namespace quorvel {

// Ignores SIGXFSZ, so a write beyond the file-size limit fails with EFBIG and the writer reports
// it (and removes its temporary file) instead of the program being killed. Call once at start-up.
void IgnoreFileSizeSignal();

}  // namespace quorvel
