#pragma once
// An agglomerative cluster tree of activity vectors: average linkage over Euclidean distances,
// the same tree on every machine. Of the pairs of clusters at the smallest distance the one whose
// lower pattern number is smallest merges first (then the one whose other cluster's lowest
// pattern number is smallest), so ties never depend on the order of the arithmetic.

#include <cstdint>
#include <vector>

#include "engine/activity_table.h"

namespace quorvel {

// Most vectors a tree is built of; of more, a seeded sample of this many is taken.
inline constexpr int kMostTreeLeaves = 2000;
// The seed of that sample, so the same patterns are drawn every time.
inline constexpr std::uint64_t kTreeSampleSeed = 20250101;

// One merge of two clusters. A cluster is named by a number: a single pattern by its pattern
// number, the cluster that merge k (1-based) made by NamesFrom + k.
struct ClusterMerge {
  int First = 0;    // the cluster holding the lower pattern number
  int Second = 0;   // the other
  double Distance = 0.0;  // average distance between their members
  int Size = 0;     // patterns in the merged cluster
};

struct ClusterTree {
  int NamesFrom = 0;              // the pattern count the vectors came from; merged clusters count on from it
  std::vector<int> Leaves;        // the patterns clustered, ascending
  std::vector<ClusterMerge> Merges;  // Leaves.size() - 1 merges, by increasing distance
  std::vector<int> LeafOrder;     // the leaves as the dendrogram draws them: a merge's First, then its Second
  std::vector<int> LeftOut;       // patterns whose activities are not all numbers, left out of the tree
  int SampledFrom = 0;            // vectors with numbers before sampling; 0 when all of them are in the tree
};

// Builds the tree of the table's rows (rows whose values are not all finite are left out and
// listed). Of more than `mostLeaves` rows, a sample of `mostLeaves` drawn with `sampleSeed`.
// Throws std::bad_alloc when the distance table does not fit in memory.
ClusterTree BuildClusterTree(const ActivityTable& table, int mostLeaves = kMostTreeLeaves,
                             std::uint64_t sampleSeed = kTreeSampleSeed);

}  // namespace quorvel
