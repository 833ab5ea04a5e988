#pragma once
// Starting a thread without ending the program when the system has none to give. std::thread
// throws std::system_error when the process limit on threads is reached or no memory is left for
// a stack; every thread the programs start goes through here, so each caller decides what to do
// instead (work on the threads there are, or say why) and tests can make every start fail.

#include <functional>
#include <optional>
#include <thread>

namespace quorvel {

// Starts a thread running `body`. Returns nothing when no thread can be started (no thread or
// memory left, or starts made to fail by SetThreadStartsFail); `body` then never runs.
std::optional<std::thread> TryStartThread(std::function<void()> body);

// While `fail` is set, every TryStartThread fails as under an exhausted thread limit. For tests:
// a process limit on threads does not hold for root.
void SetThreadStartsFail(bool fail);

}  // namespace quorvel
