#pragma once
// The program-wide uniform random generator: single-precision numbers r with 0 <= r < 1.

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvel {

class RandomGenerator {
 public:
  // Source of seeds; by default the system clock. Tests may install their own.
  using SeedSource = std::function<std::uint64_t()>;

  RandomGenerator();
  // Reseeds: with a fixed seed from (seed, ReseedCount()), otherwise from the seed source (the
  // clock unless a test replaced it). Counts the reseed either way.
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

  // With a seed, every Reseed() takes its seed from (seed, k), k counting reseeds since the
  // sequence restarted; reseed 0 uses the seed itself, so a clock run can be repeated from the
  // seed it showed. nullopt: back to the seed source. The reseed count is kept.
  void SetFixedSeed(std::optional<std::uint64_t> seed);
  // The fixed seed, or nullopt when reseeds come from the seed source.
  std::optional<std::uint64_t> FixedSeed() const { return fixedSeed_; }
  // Starts the reseed count again from 0 (a fresh start; continued training continues it).
  void RestartSequence() { reseedCount_ = 0; }
  // Sets the reseed count (a run opened from a file goes on where the saved run stopped).
  void SetReseedCount(std::uint64_t count) { reseedCount_ = count; }
  // Reseeds since the sequence last restarted.
  std::uint64_t ReseedCount() const { return reseedCount_; }
  // The seed the most recent reseed used (clock or fixed).
  std::uint64_t LastSeed() const { return lastSeed_; }
  // The seed reseed k of a run with fixed seed `seed` uses: the seed itself for k = 0, otherwise
  // a mix of both, so that neighbouring seeds and counts give unrelated sequences.
  static std::uint64_t DerivedSeed(std::uint64_t seed, std::uint64_t k);

  // The clock-based seed: the processor's time-stamp counter on x86 (the steady clock
  // elsewhere) mixed with a per-thread call counter, so two reseeds within one tick still give
  // different sequences.
  static std::uint64_t ClockSeed();

 private:
  std::uint64_t state_[4]{};
  SeedSource source_;
  NumberSource numbers_;
  std::optional<std::uint64_t> fixedSeed_;
  std::uint64_t reseedCount_ = 0;
  std::uint64_t lastSeed_ = 0;
};

}  // namespace quorvel
