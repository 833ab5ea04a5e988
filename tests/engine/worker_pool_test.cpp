// The shared worker pool: every batch gets its calls on distinct threads, batches follow one
// another without losing a call-up, failures reach the caller, and a second batch at the same
// time (or one started from inside a job) is not held up by the first.

#include "engine/worker_pool.h"

#include "engine/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Each call records its thread and waits until all `threads` calls have begun, so the batch only
// ends if they really run at the same time, on threads of their own.
struct Rendezvous {
  explicit Rendezvous(int n) : expected(n) {}
  void operator()() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ids.insert(std::this_thread::get_id());
    }
    arrived.fetch_add(1);
    while (arrived.load() < expected) std::this_thread::yield();
  }
  int expected;
  std::atomic<int> arrived{0};
  std::mutex mutex;
  std::set<std::thread::id> ids;
};

TEST(WorkerPool, EachBatchRunsItsCallsAtOnceOnDistinctThreadsIncludingTheCaller) {
  WorkerPool pool;
  for (const int threads : {1, 2, 5, 8, 3, 8}) {
    Rendezvous meet(threads);
    pool.RunOnThreads(threads, std::ref(meet));
    EXPECT_EQ(meet.arrived.load(), threads) << threads;
    EXPECT_EQ(static_cast<int>(meet.ids.size()), threads) << threads;
    EXPECT_TRUE(meet.ids.count(std::this_thread::get_id())) << threads;
  }
  EXPECT_EQ(pool.Started(), 7);  // grown to the largest batch, and reused after
}

TEST(WorkerPool, ManyShortBatchesInARowLoseNoCallUp) {
  WorkerPool pool;
  std::atomic<long> calls{0};
  for (int batch = 0; batch < 3000; ++batch) {
    const int threads = 1 + batch % 6;
    const long before = calls.load();
    pool.RunOnThreads(threads, [&] { calls.fetch_add(1); });
    ASSERT_EQ(calls.load() - before, threads) << "batch " << batch;  // all returned before the caller did
  }
}

TEST(WorkerPool, ReserveStartsTheThreadsAheadOfTheFirstBatch) {
  WorkerPool pool;
  pool.Reserve(4);
  EXPECT_EQ(pool.Started(), 3);
  Rendezvous meet(4);
  pool.RunOnThreads(4, std::ref(meet));
  EXPECT_EQ(meet.ids.size(), 4u);
  EXPECT_EQ(pool.Started(), 3);
}

TEST(WorkerPool, AFailureInAnyCallReachesTheCallerAfterAllCallsReturned) {
  WorkerPool pool;
  for (const bool callerThrows : {false, true}) {
    std::atomic<int> returned{0};
    const auto caller = std::this_thread::get_id();
    auto job = [&] {
      const bool isCaller = std::this_thread::get_id() == caller;
      if (isCaller) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      returned.fetch_add(1);
      if (isCaller == callerThrows) throw std::runtime_error(isCaller ? "caller" : "helper");
    };
    EXPECT_THROW(pool.RunOnThreads(4, job), std::runtime_error) << callerThrows;
    EXPECT_EQ(returned.load(), 4) << callerThrows;
  }
  // The pool is still usable afterwards.
  std::atomic<int> calls{0};
  pool.RunOnThreads(4, [&] { calls.fetch_add(1); });
  EXPECT_EQ(calls.load(), 4);
}

// Where the system starts no thread (a process limit on threads, no memory for a stack), a batch
// still runs, on the calling thread alone, and so does a batch that asks from inside a job (the
// path that starts threads of its own): nothing throws out of the pool.
TEST(WorkerPool, WithoutThreadsToStartEveryBatchRunsOnTheCaller) {
  struct StartsFail {
    StartsFail() { SetThreadStartsFail(true); }
    ~StartsFail() { SetThreadStartsFail(false); }
  } startsFail;
  EXPECT_FALSE(TryStartThread([] {}));
  WorkerPool pool;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> outer{0}, inner{0};
  std::atomic<bool> elsewhere{false};
  EXPECT_NO_THROW(pool.RunOnThreads(6, [&] {
    outer.fetch_add(1);
    if (std::this_thread::get_id() != caller) elsewhere = true;
    pool.RunOnThreads(4, [&] {
      inner.fetch_add(1);
      if (std::this_thread::get_id() != caller) elsewhere = true;
    });
  }));
  EXPECT_EQ(outer.load(), 1);
  EXPECT_EQ(inner.load(), 1);
  EXPECT_FALSE(elsewhere.load());
  EXPECT_EQ(pool.Started(), 0);
}

TEST(WorkerPool, ABatchStartedWhileAnotherRunsGetsThreadsOfItsOwn) {
  WorkerPool pool;
  // From another thread, while the first batch is held open.
  std::atomic<bool> release{false};
  std::atomic<int> firstCalls{0};
  std::thread first([&] {
    pool.RunOnThreads(3, [&] {
      firstCalls.fetch_add(1);
      while (!release.load()) std::this_thread::yield();
    });
  });
  while (firstCalls.load() < 3) std::this_thread::yield();
  Rendezvous second(3);
  pool.RunOnThreads(3, std::ref(second));
  EXPECT_EQ(second.ids.size(), 3u);
  release = true;
  first.join();

  // From inside a job: the inner batch must not wait for the outer one to end.
  std::atomic<int> inner{0};
  pool.RunOnThreads(2, [&] { pool.RunOnThreads(2, [&] { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 4);
}

}  // namespace
}  // namespace quorvel
