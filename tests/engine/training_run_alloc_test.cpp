// A training run allocates nothing per epoch: every allocation of the program is counted here by
// replacing the global allocation functions. The forward pass may grow its scratch space once,
// the first time it meets a network of a new size, so the fresh run is counted from the end of
// its first epoch; the continued run on the same network is counted from its start.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"

namespace {
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace quorvel {
namespace {

// Notes the allocation count when the run starts, after its first epoch and when it ends;
// allocates nothing itself.
class CountingObserver : public TrainingObserver {
 public:
  long AtStart = -1, AfterFirstEpoch = -1, AtEnd = -1;
  int Printouts = 0, Epochs = 0;
  void RunStarted(bool, std::int32_t) override { AtStart = gAllocations.load(); }
  void EpochTick(std::int32_t) override {
    if (++Epochs == 1) AfterFirstEpoch = gAllocations.load();
  }
  void PrintedOut(const Printout&) override { ++Printouts; }
  bool StopRequested() override { return false; }
  void RunEnded(const Printout&) override { AtEnd = gAllocations.load(); }
};

struct RunCase {
  const char* Name;
  const char* NetworkType;
  const char* PrintSweeps;
  bool Direct;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.Name; }

class RunAllocations : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunAllocations, EpochsPrintoutsAndTheEndAllocateNothing) {
  const RunCase& c = GetParam();
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "1 3 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n", "xor.net"));
  AllocateNetwork(s);
  s.NetworkType = c.NetworkType;
  s.RandomizeOrder = true;
  s.WeightStartMax = 0.5;
  s.WeightStartSign = "Both";
  s.Random.SetSeedSource([] { return std::uint64_t{12345}; });
  s.FreshStart = true;

  TrainingEntries e;
  e.SweepsBox = "30";
  e.LRateBox = "0.5";
  e.HiddenUnitsBox = "3";
  e.PrintSweepsBox = c.PrintSweeps;
  e.MinErrorBox = "0.01";
  e.ConnectionYes = c.Direct;
  ValidationResult v = ValidateTrainingSetup(s, e, NumberSeparators{});
  ASSERT_TRUE(v.Ok) << v.Message.Text;
  InitializeWeights(s);
  InitializeThresholds(s);

  CountingObserver fresh;
  RunTraining(s, fresh, v.ProgressMaximum);
  EXPECT_EQ(fresh.AtEnd - fresh.AfterFirstEpoch, 0) << fresh.Epochs << " epochs, " << fresh.Printouts << " printouts";
  EXPECT_GT(fresh.Epochs, 0);

  s.FreshStart = false;
  e.SweepsBox = "20";
  v = ValidateTrainingSetup(s, e, NumberSeparators{});
  ASSERT_TRUE(v.Ok) << v.Message.Text;
  CountingObserver continued;
  RunTraining(s, continued, v.ProgressMaximum);
  EXPECT_EQ(continued.AtEnd - continued.AtStart, 0);
  EXPECT_GT(continued.Epochs, 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, RunAllocations,
                         ::testing::Values(RunCase{"SigmoidEveryEpoch", "IntDev", "1", false},
                                           RunCase{"ValueDirectEvery7", "Value", "7", true},
                                           RunCase{"Hybrid1Every100", "Hybrid1", "100", false},
                                           RunCase{"Hybrid2Every3", "Hybrid2", "3", true}),
                         [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.Name); });

// The counter does count: a check of the seam itself, so a zero above means something.
TEST(RunAllocations, CounterSeesAnAllocation) {
  const long before = gAllocations.load();
  NetworkState s;
  s.NumInputs = 3;
  s.NumOutputs = 2;
  AllocateDirectConnections(s);
  EXPECT_GT(gAllocations.load(), before);
}

}  // namespace
}  // namespace quorvel
