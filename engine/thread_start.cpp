#include "engine/thread_start.h"

#include <atomic>
#include <exception>

namespace quorvel {
namespace {

std::atomic<bool> gStartsFail{false};

}  // namespace

std::optional<std::thread> TryStartThread(std::function<void()> body) {
  if (gStartsFail.load(std::memory_order_relaxed)) return std::nullopt;
  try {
    return std::thread(std::move(body));
  } catch (const std::exception&) {
    // std::system_error (EAGAIN: no thread or stack left) or std::bad_alloc.
    return std::nullopt;
  }
}

void SetThreadStartsFail(bool fail) { gStartsFail.store(fail, std::memory_order_relaxed); }

}  // namespace quorvel
