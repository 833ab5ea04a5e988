/*
 * Changes one process-wide signal disposition, which stays ignored across exec.
 */
#include "engine/file_size_signal.h"

#include <csignal>

namespace quorvel {

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quorvel
