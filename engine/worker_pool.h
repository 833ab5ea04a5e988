#pragma once
// Threads kept for the life of the process, to run one job on several of them at once.
//
// A batch of short training runs (64 runs of xor take well under a millisecond per thread) would
// spend a large share of its time starting and joining threads; the pool starts its threads once,
// at the first batch that needs them (or earlier, by `Reserve`), and parks them between batches.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

class WorkerPool {
 public:
  // The pool shared by the whole program.
  static WorkerPool& Shared();

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Tells the parked threads to end and joins them.
  ~WorkerPool();

  // Calls `job` once on each of `threads` threads in all, the calling one included, and returns
  // when every call has returned. When the pool cannot start enough threads, or is already running
  // another caller's batch, the job runs on fewer pool threads or on threads of its own; the
  // job must therefore not count on how many calls are made, only that at least one is (this
  // thread's). The first exception a call throws is thrown here once all calls have returned.
  void RunOnThreads(int threads, const std::function<void()>& job);

  // Starts the threads a later `RunOnThreads(threads, ...)` will use, so that cost is paid now.
  void Reserve(int threads);

  // Threads started so far (not counting callers).
  int Started() const;

 private:
  // One parked thread's call-up: the caller bumps `ticket` to send the thread into a batch.
  struct alignas(64) Helper {
    std::atomic<std::uint32_t> ticket{0};
    std::thread thread;
  };

  void Serve(Helper& helper);
  int Grow(int helpers);  // while owning the pool: the helpers available, at most `helpers`
  bool TryOwn() { return !busy_.exchange(true, std::memory_order_acquire); }
  void Release() { busy_.store(false, std::memory_order_release); }

  std::atomic<bool> busy_{false};  // one batch at a time; a flag, so a job may ask again and fall back
  std::vector<std::unique_ptr<Helper>> helpers_;
  std::atomic<int> started_{0};

  // The batch being run, written before the tickets are bumped and read after.
  const std::function<void()>* job_ = nullptr;
  std::atomic<int> running_{0};  // helpers still in the current batch
  std::atomic<bool> stop_{false};
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

}  // namespace quorvel
