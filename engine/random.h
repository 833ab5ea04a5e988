#pragma once
// The program-wide uniform random generator: single-precision numbers r with 0 <= r < 1.

#include <cstdint>
#include <functional>

namespace quorvel {

class RandomGenerator {
 public:
  // Source of seeds; by default the system clock. Tests may install their own.
  using SeedSource = std::function<std::uint64_t()>;

  RandomGenerator();
  // Reseeds from the seed source (the clock unless a test replaced it).
  void Reseed();
  // Seeds with an exact value (for tests and benchmarks; the program reseeds from the clock).
  void Seed(std::uint64_t seed);
  // Next number of the sequence, a float in [0, 1) with 24 random bits.
  float Next();
  // Replaces the seed source; an empty function restores the clock.
  void SetSeedSource(SeedSource source);

  // Source of the numbers themselves, replacing the sequence (for tests that need exact draws,
  // such as the largest float below 1). Each result must lie in [0, 1). An empty function
  // restores the generator's own sequence.
  using NumberSource = std::function<float()>;
  void SetNumberSource(NumberSource source);

  // The clock-based seed: nanoseconds of the steady clock mixed with a per-thread call counter,
  // so two reseeds within one clock tick still give different sequences.
  static std::uint64_t ClockSeed();

 private:
  std::uint64_t state_[4]{};
  SeedSource source_;
  NumberSource numbers_;
};

}  // namespace quorvel
