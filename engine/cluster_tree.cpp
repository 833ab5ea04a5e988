#include "engine/cluster_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

bool AllFinite(const double* row, int cols) {
  for (int c = 0; c < cols; ++c)
    if (!std::isfinite(row[c])) return false;
  return true;
}

// A small generator of our own for the sample, so that it is the same with every standard library.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

ClusterTree BuildClusterTree(const ActivityTable& table, int mostLeaves, std::uint64_t sampleSeed) {
  ClusterTree tree;
  tree.NamesFrom = table.Rows > 0 ? table.Pattern.back() : 0;
  std::vector<int> rows;  // the table rows in the tree, ascending
  for (int r = 0; r < table.Rows; ++r) {
    if (AllFinite(table.RowOf(r), table.Cols)) rows.push_back(r);
    else tree.LeftOut.push_back(table.Pattern[static_cast<std::size_t>(r)]);
  }
  if (mostLeaves > 0 && static_cast<int>(rows.size()) > mostLeaves) {
    tree.SampledFrom = static_cast<int>(rows.size());
    std::uint64_t state = sampleSeed;
    // The first mostLeaves places of a Fisher-Yates shuffle, then back in pattern order.
    for (std::size_t k = 0; k < static_cast<std::size_t>(mostLeaves); ++k) {
      const std::uint64_t left = rows.size() - k;
      const auto pick = static_cast<std::size_t>(SplitMix(state) % left);
      std::swap(rows[k], rows[k + pick]);
    }
    rows.resize(static_cast<std::size_t>(mostLeaves));
    std::sort(rows.begin(), rows.end());
  }
  const int n = static_cast<int>(rows.size());
  for (int r : rows) tree.Leaves.push_back(table.Pattern[static_cast<std::size_t>(r)]);
  if (n == 0) return tree;
  if (n == 1) {
    tree.LeafOrder = tree.Leaves;
    return tree;
  }

  // Distances of the upper triangle (a < b), from the vectors laid out unit by unit so that the
  // inner loop runs over the other vectors; each distance sums its units in unit order.
  const int d = table.Cols;
  const auto un = static_cast<std::size_t>(n);
  std::vector<double> byUnit(static_cast<std::size_t>(d) * un);
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < d; ++c) byUnit[static_cast<std::size_t>(c) * un + static_cast<std::size_t>(k)] = table.At(rows[static_cast<std::size_t>(k)], c);
  std::vector<double> dist(un * un);
  auto D = [&dist, un](int a, int b) -> double& {
    return a < b ? dist[static_cast<std::size_t>(a) * un + static_cast<std::size_t>(b)]
                 : dist[static_cast<std::size_t>(b) * un + static_cast<std::size_t>(a)];
  };
  for (int a = 0; a < n - 1; ++a) {
    double* row = dist.data() + static_cast<std::size_t>(a) * un;
    std::fill(row + a + 1, row + n, 0.0);
    for (int c = 0; c < d; ++c) {
      const double* unit = byUnit.data() + static_cast<std::size_t>(c) * un;
      const double x = unit[a];
      for (int b = a + 1; b < n; ++b) {
        const double diff = unit[b] - x;
        row[b] += diff * diff;
      }
    }
    for (int b = a + 1; b < n; ++b) row[b] = std::sqrt(row[b]);
  }

  // Slot k holds the cluster whose lowest row is k; each active slot keeps its nearest active
  // slot above it (the lowest of equally near ones), so the pair to merge is found in one pass.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<int> active(un), name(un), size(un, 1), nearest(un, -1);
  std::vector<double> nearestDistance(un, kNone);
  for (int k = 0; k < n; ++k) {
    active[static_cast<std::size_t>(k)] = k;
    name[static_cast<std::size_t>(k)] = tree.Leaves[static_cast<std::size_t>(k)];
  }
  auto findNearest = [&](int k) {
    int best = -1;
    double bestDistance = kNone;
    const auto from = std::upper_bound(active.begin(), active.end(), k);
    const double* row = dist.data() + static_cast<std::size_t>(k) * un;
    for (auto it = from; it != active.end(); ++it)
      if (row[*it] < bestDistance) {
        bestDistance = row[*it];
        best = *it;
      }
    nearest[static_cast<std::size_t>(k)] = best;
    nearestDistance[static_cast<std::size_t>(k)] = bestDistance;
  };
  for (int k = 0; k < n; ++k) findNearest(k);

  std::vector<int> childFirst, childSecond;  // of each merge, in names
  tree.Merges.reserve(un - 1);
  for (int step = 0; step < n - 1; ++step) {
    int i = -1;
    double best = kNone;
    for (int k : active)
      if (nearestDistance[static_cast<std::size_t>(k)] < best) {
        best = nearestDistance[static_cast<std::size_t>(k)];
        i = k;
      }
    if (i < 0) {  // distances too large to be numbers: the rest merge in slot order
      i = active[0];
      nearest[static_cast<std::size_t>(i)] = active[1];
      best = D(active[0], active[1]);
    }
    const int j = nearest[static_cast<std::size_t>(i)];
    const auto si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
    tree.Merges.push_back({name[si], name[sj], best, size[si] + size[sj]});
    // Average linkage: the new cluster's distance to another is the size-weighted mean of its
    // two parts' distances.
    const double wi = size[si], wj = size[sj];
    for (int k : active)
      if (k != i && k != j) D(i, k) = (wi * D(i, k) + wj * D(j, k)) / (wi + wj);
    size[si] += size[sj];
    name[si] = tree.NamesFrom + step + 1;
    active.erase(std::lower_bound(active.begin(), active.end(), j));
    findNearest(i);
    for (int k : active) {
      if (k >= j) break;
      const auto sk = static_cast<std::size_t>(k);
      if (k == i) continue;
      if (nearest[sk] == i || nearest[sk] == j) {
        findNearest(k);
      } else if (k < i) {
        const double dki = D(k, i);
        if (dki < nearestDistance[sk] || (dki == nearestDistance[sk] && i < nearest[sk])) {
          nearest[sk] = i;
          nearestDistance[sk] = dki;
        }
      }
    }
  }

  // Leaf order: depth first, First before Second.
  const int names = tree.NamesFrom;
  std::vector<int> stack{names + n - 1};
  while (!stack.empty()) {
    const int c = stack.back();
    stack.pop_back();
    if (c <= names) {
      tree.LeafOrder.push_back(c);
      continue;
    }
    const ClusterMerge& m = tree.Merges[static_cast<std::size_t>(c - names - 1)];
    stack.push_back(m.Second);
    stack.push_back(m.First);
  }
  return tree;
}

}  // namespace quorvel
