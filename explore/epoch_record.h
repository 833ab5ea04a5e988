#pragma once
// The total SSE of every epoch of the runs the Explore page watches. Every epoch is kept up to
// kEveryEpochUpTo of them; past that the record folds into kBuckets buckets of the lowest and
// highest SSE of consecutive epochs, each bucket twice as wide whenever they fill, so a run of
// any length takes the same memory and no spike is lost.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class EpochRecord {
 public:
  static constexpr std::int64_t kEveryEpochUpTo = 1'000'000;
  static constexpr std::int64_t kBuckets = kEveryEpochUpTo / 2;

  struct Span {
    std::int64_t First = 0, Last = 0;  // epochs, inclusive
    double Lowest = 0.0, Highest = 0.0;
  };

  // Forgets every epoch.
  void Clear();
  // A run starts after `epochsDone` epochs: a continued run goes on with the record where it
  // ends there; anything else starts a new record.
  void RunStarts(std::int64_t epochsDone);
  // The next epoch's total SSE (epochs come one by one); cheap.
  void Add(std::int64_t epoch, double totalSSE) {
    if (epoch == next_) {
      if (width_ == 1 && next_ - first_ < kEveryEpochUpTo) {
        every_.push_back(totalSSE);
        ++next_;
        return;
      }
      if (filled_ > 0 && filled_ < width_) {  // into the last bucket
        Bucket& last = buckets_.back();
        last.Lowest = std::fmin(last.Lowest, totalSSE);  // a NaN never displaces a number
        last.Highest = std::fmax(last.Highest, totalSSE);
        ++filled_;
        ++next_;
        return;
      }
    }
    AddFolded(epoch, totalSSE);
  }

  bool Empty() const { return every_.empty() && buckets_.empty(); }
  // Whether the record holds buckets rather than every epoch.
  bool Folded() const { return width_ > 1; }
  // Epochs per bucket (1 while every epoch is kept).
  std::int64_t Width() const { return width_; }
  std::int64_t FirstEpoch() const { return first_; }
  std::int64_t LastEpoch() const { return NextEpoch() - 1; }
  // The lowest and highest SSE over the epochs from..to (as far as the record has them); false
  // when none of them is recorded. NaN epochs (a diverged run) are left out.
  bool Range(std::int64_t from, std::int64_t to, double& lowest, double& highest) const;
  // Every entry: single epochs (First == Last) or buckets.
  std::vector<Span> Spans() const;
  // The record as CSV: "Epoch,Total SSE" per epoch, or, once folded, "First epoch,Last epoch,
  // Lowest total SSE,Highest total SSE" per bucket. Epochs as whole numbers.
  std::string Csv() const;

 private:
  std::int64_t NextEpoch() const { return next_; }
  void AddFolded(std::int64_t epoch, double totalSSE);
  void Fold();

  std::int64_t first_ = 1;
  std::int64_t next_ = 1;  // the epoch the next Add continues with
  std::vector<double> every_;
  struct Bucket {
    double Lowest, Highest;
  };
  std::vector<Bucket> buckets_;
  std::int64_t width_ = 1;
  std::int64_t filled_ = 0;  // epochs in the last bucket
};

}  // namespace quorvel
