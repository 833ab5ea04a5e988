#include "engine/random.h"

#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include <utility>

namespace quorvel {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

// The first sequence comes from the clock and is not counted as a reseed.
RandomGenerator::RandomGenerator() : lastSeed_(ClockSeed()) { Seed(lastSeed_); }

// Training reseeds at every epoch, so this is kept cheap: one clock read, and a per-thread
// counter instead of a shared atomic one. The counter's address tells threads apart. On x86 the
// clock read is the processor's time-stamp counter (the clock the system's own steady clock is
// built on, without the conversion to nanoseconds): about half the cost of a steady-clock read.
std::uint64_t RandomGenerator::ClockSeed() {
  static thread_local std::uint64_t calls = 0;
#if defined(__x86_64__) || defined(__i386__)
  const auto steady = static_cast<std::uint64_t>(__rdtsc());
#else
  const auto steady = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  const auto thread = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&calls));
  return steady ^ Rotl(thread, 32) ^ (++calls * 0xD1B54A32D192ED03ULL);
}

void RandomGenerator::Reseed() {
  const std::uint64_t seed =
      fixedSeed_ ? DerivedSeed(*fixedSeed_, reseedCount_) : (source_ ? source_() : ClockSeed());
  ++reseedCount_;
  lastSeed_ = seed;
  Seed(seed);
}

void RandomGenerator::SetFixedSeed(std::optional<std::uint64_t> seed) { fixedSeed_ = seed; }

// Two SplitMix64 steps over the seed and the count, so that seeds S and S+1, or counts k and
// k+1, give unrelated generator states (a plain S + k would make run S+1 replay run S shifted).
std::uint64_t RandomGenerator::DerivedSeed(std::uint64_t seed, std::uint64_t k) {
  if (k == 0) return seed;
  std::uint64_t x = seed;
  const std::uint64_t a = SplitMix64(x);
  std::uint64_t y = a ^ (k * 0xD6E8FEB86659FD93ULL);
  return SplitMix64(y);
}

void RandomGenerator::Seed(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (auto& word : state_) word = SplitMix64(x);
}

float RandomGenerator::Next() {
  if (numbers_) [[unlikely]]
    return numbers_();
  // xoshiro256** step; the top 24 bits give an exactly representable float in [0, 1).
  const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return static_cast<float>(result >> 40) * 0x1p-24f;
}

void RandomGenerator::SetSeedSource(SeedSource source) { source_ = std::move(source); }

void RandomGenerator::SetNumberSource(NumberSource source) { numbers_ = std::move(source); }

}  // namespace quorvel
