#include "engine/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/thread_start.h"

namespace quorvel {
namespace {

// How long a caller whose own part is done busy-waits for the helpers before it sleeps.
constexpr std::chrono::microseconds kCallerSpin{2000};

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  while (!TryOwn()) std::this_thread::yield();  // a batch still running ends first
  stop_.store(true, std::memory_order_release);
  for (auto& h : helpers_) {
    h->ticket.fetch_add(1, std::memory_order_release);
    h->ticket.notify_one();
  }
  for (auto& h : helpers_) h->thread.join();
}

int WorkerPool::Started() const { return started_.load(std::memory_order_relaxed); }

int WorkerPool::Grow(int helpers) {
  // No more threads or no memory for them: the batch works with the helpers there are.
  try {
    helpers_.reserve(static_cast<std::size_t>(std::max(helpers, 0)));
    while (static_cast<int>(helpers_.size()) < helpers) {
      auto helper = std::make_unique<Helper>();
      std::optional<std::thread> thread = TryStartThread([this, h = helper.get()] { Serve(*h); });
      if (!thread) break;
      helper->thread = std::move(*thread);
      helpers_.push_back(std::move(helper));  // cannot throw: the room is reserved
      started_.store(static_cast<int>(helpers_.size()), std::memory_order_relaxed);
    }
  } catch (const std::bad_alloc&) {
  }
  return std::min(helpers, static_cast<int>(helpers_.size()));
}

void WorkerPool::Reserve(int threads) {
  if (!TryOwn()) return;  // busy: the batch running now starts what it needs
  Grow(threads - 1);
  Release();
}

void WorkerPool::Serve(Helper& helper) {
  std::uint32_t seen = 0;
  for (;;) {
    helper.ticket.wait(seen, std::memory_order_acquire);
    const std::uint32_t now = helper.ticket.load(std::memory_order_acquire);
    if (now == seen) continue;  // woken without a call-up
    seen = now;
    if (stop_.load(std::memory_order_acquire)) return;
    try {
      (*job_)();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureMutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
  }
}

namespace {

// The fallback when the pool is busy with another caller's batch: threads of this batch's own.
void RunOnOwnThreads(int threads, const std::function<void()>& job) {
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto guarded = [&] {
    try {
      job();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> own;
  own.reserve(static_cast<std::size_t>(threads - 1));
  // As many as the system gives; this thread's own call is made whatever it gives.
  for (int j = 1; j < threads; ++j) {
    std::optional<std::thread> thread = TryStartThread(guarded);
    if (!thread) break;
    own.push_back(std::move(*thread));  // cannot throw: the room is reserved
  }
  guarded();
  for (std::thread& t : own) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void WorkerPool::RunOnThreads(int threads, const std::function<void()>& job) {
  if (threads <= 1) {
    job();
    return;
  }
  // A second batch at the same time (or a job that itself asks for threads) must not wait for
  // this one: it gets threads of its own.
  if (!TryOwn()) {
    RunOnOwnThreads(threads, job);
    return;
  }
  const int helpers = Grow(threads - 1);
  failure_ = nullptr;
  job_ = &job;
  running_.store(helpers, std::memory_order_relaxed);
  for (int i = 0; i < helpers; ++i) {
    Helper& h = *helpers_[static_cast<std::size_t>(i)];
    h.ticket.fetch_add(1, std::memory_order_release);
    h.ticket.notify_one();
  }

  std::exception_ptr failure;
  try {
    job();
  } catch (...) {
    failure = std::current_exception();
  }
  // The helpers are finishing their last pieces, which for short jobs take well under a
  // millisecond: this thread watches for that a while before it sleeps, since waking a sleeping
  // thread takes 50 to 200 microseconds on a virtual machine.
  const auto spinUntil = std::chrono::steady_clock::now() + kCallerSpin;
  // It yields as it watches: a helper the system woke on this thread's processor gets it.
  while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < spinUntil)
    std::this_thread::yield();
  for (int left = running_.load(std::memory_order_acquire); left != 0; left = running_.load(std::memory_order_acquire))
    running_.wait(left, std::memory_order_acquire);
  job_ = nullptr;
  if (!failure) failure = failure_;
  failure_ = nullptr;
  Release();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvel
