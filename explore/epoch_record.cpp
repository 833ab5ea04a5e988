/*
 * Gathers one error value per epoch and answers for the lowest and highest over a stretch of
 * epochs. RunStarts decides whether a run continues the values held or starts anew. Add then takes
 * each epoch: its inline part handles the common cases, and gaps, the first fold and each new
 * bucket go to AddFolded. Entry k, plain value or bucket, covers width_ epochs from first_ + k *
 * width_, and Range and Spans find epochs by that rule.
 */
#include "explore/epoch_record.h"

#include <algorithm>
#include <cmath>

#include "engine/csv.h"

namespace quorvel {

void EpochRecord::Clear() {
  every_.clear();
  every_.shrink_to_fit();
  buckets_.clear();
  buckets_.shrink_to_fit();
  width_ = 1;
  filled_ = 0;
  first_ = 1;
  next_ = 1;
}

void EpochRecord::RunStarts(std::int64_t epochsDone) {
  // An empty record goes on to Clear even when the epochs match, so the first run gets its reserve
  // too.
  if (!Empty() && epochsDone == LastEpoch()) return;
  Clear();
  first_ = next_ = epochsDone + 1;
  // Room for a long run at once, so the epochs of the run allocate nothing.
  every_.reserve(static_cast<std::size_t>(kEveryEpochUpTo));
}

void EpochRecord::AddFolded(std::int64_t epoch, double totalSSE) {
  if (epoch != next_) {  // a gap: the record starts again from this epoch
    RunStarts(epoch - 1);
    every_.push_back(totalSSE);
    ++next_;
    return;
  }
  ++next_;
  if (width_ == 1) {
    // Every epoch so far: pairs of them become the first buckets.
    buckets_.reserve(static_cast<std::size_t>(kBuckets));
    // every_ holds kEveryEpochUpTo values here, an even number, so k + 1 stays in range.
    for (std::size_t k = 0; k < every_.size(); k += 2) {
      const double a = every_[k], b = every_[k + 1];
      buckets_.push_back({std::fmin(a, b), std::fmax(a, b)});
    }
    every_.clear();
    every_.shrink_to_fit();
    width_ = 2;
    filled_ = 2;
  }
  // At epoch 1,000,001 the 500,000 pairs fill kBuckets, so Fold leaves 250,000 buckets of 4 epochs
  // and the new value opens the next one.
  if (filled_ == width_) {
    if (static_cast<std::int64_t>(buckets_.size()) == kBuckets) Fold();
    buckets_.push_back({totalSSE, totalSSE});
    filled_ = 1;
    return;
  }
  Bucket& last = buckets_.back();
  last.Lowest = std::fmin(last.Lowest, totalSSE);
  last.Highest = std::fmax(last.Highest, totalSSE);
  ++filled_;
}

// Neighbouring buckets merge: half as many, twice as wide.
void EpochRecord::Fold() {
  // Merges in place: kept never passes k, so no pair is overwritten before it is read.
  std::size_t kept = 0;
  for (std::size_t k = 0; k + 1 < buckets_.size(); k += 2)
    buckets_[kept++] = {std::fmin(buckets_[k].Lowest, buckets_[k + 1].Lowest),
                        std::fmax(buckets_[k].Highest, buckets_[k + 1].Highest)};
  buckets_.resize(kept);
  width_ *= 2;
}

bool EpochRecord::Range(std::int64_t from, std::int64_t to, double& lowest, double& highest) const {
  from = std::max(from, first_);
  to = std::min(to, LastEpoch());
  if (from > to) return false;
  bool any = false;
  auto take = [&](double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) return;
    if (!any) {
      lowest = low;
      highest = high;
      any = true;
      return;
    }
    lowest = std::min(lowest, low);
    highest = std::max(highest, high);
  };
  if (!Folded()) {
    for (std::int64_t e = from; e <= to; ++e) {
      const double v = every_[static_cast<std::size_t>(e - first_)];
      take(v, v);
    }
  } else {
    // Buckets at the ends count whole: with first_ 1 and width_ 4, epochs 6 to 9 read buckets 1
    // and 2, which hold epochs 5 to 12.
    for (std::int64_t b = (from - first_) / width_; b <= (to - first_) / width_; ++b)
      take(buckets_[static_cast<std::size_t>(b)].Lowest, buckets_[static_cast<std::size_t>(b)].Highest);
  }
  return any;
}

std::vector<EpochRecord::Span> EpochRecord::Spans() const {
  std::vector<Span> spans;
  if (!Folded()) {
    spans.reserve(every_.size());
    for (std::size_t k = 0; k < every_.size(); ++k) {
      const std::int64_t e = first_ + static_cast<std::int64_t>(k);
      spans.push_back({e, e, every_[k], every_[k]});
    }
    return spans;
  }
  spans.reserve(buckets_.size());
  for (std::size_t k = 0; k < buckets_.size(); ++k) {
    const std::int64_t start = first_ + static_cast<std::int64_t>(k) * width_;
    // The last bucket may be part full, so its end is cut to the last epoch recorded.
    spans.push_back({start, std::min(start + width_ - 1, LastEpoch()), buckets_[k].Lowest, buckets_[k].Highest});
  }
  return spans;
}

std::string EpochRecord::Csv() const {
  std::string csv = Folded() ? "First epoch,Last epoch,Lowest total SSE,Highest total SSE\r\n" : "Epoch,Total SSE\r\n";
  for (const Span& s : Spans()) {
    if (Folded())
      csv += std::to_string(s.First) + "," + std::to_string(s.Last) + "," + CsvNumber(s.Lowest) + "," +
             CsvNumber(s.Highest) + "\r\n";
    else
      csv += std::to_string(s.First) + "," + CsvNumber(s.Lowest) + "\r\n";
  }
  return csv;
}

}  // namespace quorvel
