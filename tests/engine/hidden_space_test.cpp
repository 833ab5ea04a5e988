// The cluster tree and the principal-components map of activity vectors: hand-worked trees and
// components, ties broken by pattern number, identical vectors, one pattern, one unit, vectors
// that are no numbers (left out and listed), the sample of a large set, and both routines
// checked against independent ones written here (a tree merging by brute force, an eigenvector
// check C v = lambda v).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/activity_table.h"
#include "engine/cluster_tree.h"
#include "engine/network_view.h"
#include "engine/principal_components.h"
#include "engine/start_values.h"

namespace quorvel {
namespace {

ActivityTable Table(const std::vector<std::vector<double>>& rows) {
  ActivityTable t;
  t.Rows = static_cast<int>(rows.size());
  t.Cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (int r = 0; r < t.Rows; ++r) {
    t.Pattern.push_back(r + 1);
    t.Values.insert(t.Values.end(), rows[static_cast<std::size_t>(r)].begin(), rows[static_cast<std::size_t>(r)].end());
  }
  return t;
}

struct Merge {
  int first, second;
  double distance;
  int size;
};

struct TreeCase {
  const char* name;
  std::vector<std::vector<double>> vectors;
  std::vector<Merge> merges;
  std::vector<int> leafOrder;
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class TreeByHand : public ::testing::TestWithParam<TreeCase> {};

// Merge names: patterns 1..n, then n + k for the cluster merge k made.
TEST_P(TreeByHand, MergesAndLeafOrder) {
  const TreeCase& c = GetParam();
  const ClusterTree tree = BuildClusterTree(Table(c.vectors));
  ASSERT_EQ(tree.Merges.size(), c.merges.size());
  for (std::size_t k = 0; k < c.merges.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tree.Merges[k].First, c.merges[k].first);
    EXPECT_EQ(tree.Merges[k].Second, c.merges[k].second);
    EXPECT_NEAR(tree.Merges[k].Distance, c.merges[k].distance, 1e-12);
    EXPECT_EQ(tree.Merges[k].Size, c.merges[k].size);
  }
  EXPECT_EQ(tree.LeafOrder, c.leafOrder);
  EXPECT_TRUE(tree.LeftOut.empty());
  EXPECT_EQ(tree.SampledFrom, 0);
}

const double kSqrt2 = std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeByHand,
    ::testing::Values(
        // On a line at 0, 1, 3, 7: {1,2} at 1; then 3 at the mean of 3 and 2; then 4 at (7+6+4)/3.
        TreeCase{"line", {{0}, {1}, {3}, {7}}, {{1, 2, 1, 2}, {5, 3, 2.5, 3}, {6, 4, 17.0 / 3, 4}}, {1, 2, 3, 4}},
        // Pattern order is not distance order: 4 and 2 are nearest, and merge first.
        TreeCase{"unordered", {{10}, {0}, {4}, {0.5}},
                 {{2, 4, 0.5, 2}, {5, 3, 3.75, 3}, {1, 6, (10 + 9.5 + 6) / 3.0, 4}},
                 {1, 2, 4, 3}},
        // Equal distances 1-2 and 2-3: the pair with the lower pattern number merges first.
        TreeCase{"tie", {{0}, {1}, {2}}, {{1, 2, 1, 2}, {4, 3, 1.5, 3}}, {1, 2, 3}},
        // The corners of a unit square: four sides of 1; 1-2 first, then 3-4 (nearer than the
        // mean 1.207 of side and diagonal), then the two pairs at the mean of 1, 1, and two diagonals.
        TreeCase{"square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                 {{1, 2, 1, 2}, {3, 4, 1, 2}, {5, 6, (2 + 2 * kSqrt2) / 4, 4}},
                 {1, 2, 3, 4}},
        // Identical vectors merge at distance 0, in pattern order.
        TreeCase{"identical", {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, {{1, 2, 0, 2}, {4, 3, 0, 3}}, {1, 2, 3}},
        TreeCase{"one pattern", {{0.3, 0.7}}, {}, {1}}));

// An independent tree: every step recomputes the mean distance of every pair of clusters from
// the vectors and merges the smallest, lowest pattern numbers first on ties.
std::vector<Merge> BruteForceTree(const std::vector<std::vector<double>>& v) {
  const int n = static_cast<int>(v.size());
  std::vector<std::vector<int>> members(static_cast<std::size_t>(n));
  std::vector<int> names(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    members[static_cast<std::size_t>(k)] = {k};
    names[static_cast<std::size_t>(k)] = k + 1;
  }
  auto distance = [&v](int a, int b) {
    double s = 0;
    for (std::size_t c = 0; c < v[0].size(); ++c) s += (v[a][c] - v[b][c]) * (v[a][c] - v[b][c]);
    return std::sqrt(s);
  };
  std::vector<Merge> merges;
  for (int step = 0; step < n - 1; ++step) {
    double best = std::numeric_limits<double>::infinity();
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < members.size(); ++i)
      for (std::size_t j = i + 1; j < members.size(); ++j) {
        double sum = 0;
        for (int a : members[i])
          for (int b : members[j]) sum += distance(a, b);
        const double mean = sum / static_cast<double>(members[i].size() * members[j].size());
        if (mean < best - 1e-12) {
          best = mean;
          bi = i;
          bj = j;
        }
      }
    merges.push_back({names[bi], names[bj], best, static_cast<int>(members[bi].size() + members[bj].size())});
    members[bi].insert(members[bi].end(), members[bj].begin(), members[bj].end());
    names[bi] = n + step + 1;
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(bj));
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return merges;
}

TEST(ClusterTree, AgreesWithBruteForceOnRandomVectors) {
  std::uint32_t x = 7;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  for (int units : {1, 3, 10}) {
    std::vector<std::vector<double>> v(40, std::vector<double>(static_cast<std::size_t>(units)));
    for (auto& row : v)
      for (double& a : row) a = next();
    const ClusterTree tree = BuildClusterTree(Table(v));
    const std::vector<Merge> expected = BruteForceTree(v);
    ASSERT_EQ(tree.Merges.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(testing::Message() << units << " units, merge " << k);
      EXPECT_EQ(tree.Merges[k].First, expected[k].first);
      EXPECT_EQ(tree.Merges[k].Second, expected[k].second);
      EXPECT_NEAR(tree.Merges[k].Distance, expected[k].distance, 1e-12);
      EXPECT_EQ(tree.Merges[k].Size, expected[k].size);
      if (k > 0) {
        EXPECT_GE(tree.Merges[k].Distance, tree.Merges[k - 1].Distance);
      }
    }
    // Every leaf once.
    std::vector<int> sorted = tree.LeafOrder;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(40);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(sorted, all);
  }
}

TEST(ClusterTree, VectorsThatAreNoNumbersAreLeftOutAndListed) {
  const double nan = std::nan("");
  const ClusterTree tree = BuildClusterTree(Table({{0}, {nan}, {1}, {std::numeric_limits<double>::infinity()}, {3}}));
  EXPECT_EQ(tree.LeftOut, (std::vector<int>{2, 4}));
  EXPECT_EQ(tree.Leaves, (std::vector<int>{1, 3, 5}));
  ASSERT_EQ(tree.Merges.size(), 2u);
  // Names count on from the pattern count (5), so a merged cluster never takes a pattern's name.
  EXPECT_EQ(tree.Merges[0].First, 1);
  EXPECT_EQ(tree.Merges[0].Second, 3);
  EXPECT_EQ(tree.Merges[1].First, 6);
  EXPECT_EQ(tree.Merges[1].Second, 5);
  EXPECT_EQ(tree.LeafOrder, (std::vector<int>{1, 3, 5}));

  const ClusterTree none = BuildClusterTree(Table({{nan, 0}, {0, nan}}));
  EXPECT_TRUE(none.Merges.empty());
  EXPECT_TRUE(none.LeafOrder.empty());
  EXPECT_EQ(none.LeftOut.size(), 2u);
}

TEST(ClusterTree, LargeSetIsSampledTheSameEveryTime) {
  std::vector<std::vector<double>> v(50);
  for (int k = 0; k < 50; ++k) v[static_cast<std::size_t>(k)] = {std::sin(k * 1.3), std::cos(k * 0.7)};
  const ClusterTree a = BuildClusterTree(Table(v), 20, 99);
  const ClusterTree b = BuildClusterTree(Table(v), 20, 99);
  const ClusterTree c = BuildClusterTree(Table(v), 20, 100);
  EXPECT_EQ(a.SampledFrom, 50);
  ASSERT_EQ(a.Leaves.size(), 20u);
  EXPECT_TRUE(std::is_sorted(a.Leaves.begin(), a.Leaves.end()));
  EXPECT_EQ(std::adjacent_find(a.Leaves.begin(), a.Leaves.end()), a.Leaves.end());
  EXPECT_EQ(a.Leaves, b.Leaves);
  EXPECT_NE(a.Leaves, c.Leaves);
  EXPECT_EQ(a.Merges.size(), 19u);
  // The sample's tree is the tree of those vectors alone.
  std::vector<std::vector<double>> sample;
  for (int p : a.Leaves) sample.push_back(v[static_cast<std::size_t>(p - 1)]);
  const ClusterTree alone = BuildClusterTree(Table(sample));
  for (std::size_t k = 0; k < alone.Merges.size(); ++k) EXPECT_EQ(a.Merges[k].Distance, alone.Merges[k].Distance);
  EXPECT_EQ(BuildClusterTree(Table(v), 50).SampledFrom, 0);
}

// --- Principal components ------------------------------------------------------------------

void ExpectVector(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "unit " << k + 1;
}

TEST(PrincipalComponents, HandWorkedPlaneInThreeUnits) {
  // Along (1, 1, 0)/sqrt2 at +-2, across it along (1, -1, 0)/sqrt2 at +-1, unit 3 constant:
  // variances (n - 1 = 3) 8/3 and 2/3, shares 0.8 and 0.2.
  const double r = 1 / kSqrt2;
  const auto p = [r](double a, double b) { return std::vector<double>{0.5 + r * (a + b), 0.5 + r * (a - b), 0.25}; };
  const ActivityTable t = Table({p(2, 0), p(-2, 0), p(0, 1), p(0, -1)});
  const ComponentMap m = MapActivities(t);
  EXPECT_FALSE(m.RawSpace);
  ASSERT_EQ(m.Count, 2);
  ExpectVector(m.Loadings[0], {r, r, 0}, 1e-12);
  // Second: largest loadings equal in size; the lower unit's is positive.
  ExpectVector(m.Loadings[1], {r, -r, 0}, 1e-12);
  EXPECT_NEAR(m.Eigenvalue[0], 8.0 / 3, 1e-12);
  EXPECT_NEAR(m.Eigenvalue[1], 2.0 / 3, 1e-12);
  EXPECT_NEAR(m.Share[0], 0.8, 1e-12);
  EXPECT_NEAR(m.Share[1], 0.2, 1e-12);
  ExpectVector(m.X, {2, -2, 0, 0}, 1e-12);
  ExpectVector(m.Y, {0, 0, 1, -1}, 1e-12);
  EXPECT_EQ(m.Patterns, (std::vector<int>{1, 2, 3, 4}));
}

TEST(PrincipalComponents, SignDoesNotFollowTheVectorsMirrored) {
  // The same cloud and its mirror image through the mean have the same components.
  const ActivityTable a = Table({{0.1, 0.2, 0.9}, {0.4, 0.1, 0.3}, {0.8, 0.7, 0.2}, {0.3, 0.9, 0.5}, {0.6, 0.5, 0.5}});
  ActivityTable b = a;
  for (double& v : b.Values) v = 1.0 - v;
  const ComponentMap ma = MapActivities(a), mb = MapActivities(b);
  for (int k = 0; k < 2; ++k) {
    ExpectVector(mb.Loadings[k], ma.Loadings[k], 1e-12);
    const auto big = std::max_element(ma.Loadings[k].begin(), ma.Loadings[k].end(),
                                      [](double x, double y) { return std::abs(x) < std::abs(y); });
    EXPECT_GT(*big, 0);
  }
  for (std::size_t p = 0; p < ma.X.size(); ++p) EXPECT_NEAR(mb.X[p], -ma.X[p], 1e-12);

  // Mirroring the unit of a component's largest loading turns that loading's sign in the
  // eigenvector; the rule turns the whole component back, so that loading stays positive and
  // every other one changes sign.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto big = static_cast<int>(std::max_element(ma.Loadings[k].begin(), ma.Loadings[k].end(),
                                                       [](double x, double y) { return std::abs(x) < std::abs(y); }) -
                                      ma.Loadings[k].begin());
    ActivityTable c = a;
    for (int r = 0; r < c.Rows; ++r) c.Values[static_cast<std::size_t>(r * c.Cols + big)] = 1.0 - a.At(r, big);
    const ComponentMap mc = MapActivities(c);
    for (int u = 0; u < 3; ++u)
      EXPECT_NEAR(mc.Loadings[k][static_cast<std::size_t>(u)],
                  (u == big ? 1 : -1) * ma.Loadings[k][static_cast<std::size_t>(u)], 1e-12);
  }
}

TEST(PrincipalComponents, EqualEigenvaluesTakeTheUnitAxesInOrder) {
  // A square turned by 30 degrees in the plane of units 2 and 3: every direction of that plane
  // has the same variance, so the rule picks unit 2, then unit 3, whatever the turn.
  const double c = std::cos(0.5236), s = std::sin(0.5236);
  std::vector<std::vector<double>> v;
  for (auto [a, b] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}})
    v.push_back({0.5, c * a - s * b, s * a + c * b, 0.0});
  const ComponentMap m = MapActivities(Table(v));
  ASSERT_EQ(m.Count, 2);
  EXPECT_NEAR(m.Eigenvalue[0], m.Eigenvalue[1], 1e-12);
  ExpectVector(m.Loadings[0], {0, 1, 0, 0}, 1e-9);
  ExpectVector(m.Loadings[1], {0, 0, 1, 0}, 1e-9);
  EXPECT_NEAR(m.Share[0], 0.5, 1e-12);

  // The same for a plane that lies across the unit axes: spanned by u1 = (1,1,1)/sqrt3 and
  // u2 = (1,-1,0)/sqrt2 with equal variance, u3 = (1,1,-2)/sqrt6 with less. The rule's components
  // are unit 1's axis projected into the plane, then unit 2's made orthogonal to it.
  {
    const double a3 = 1 / std::sqrt(3.0), a2 = 1 / kSqrt2, a6 = 1 / std::sqrt(6.0);
    const double u[3][3] = {{a3, a3, a3}, {a2, -a2, 0}, {a6, a6, -2 * a6}};
    const double spread[3] = {1.0, 1.0, 0.3};
    std::vector<std::vector<double>> pts;
    for (int k = 0; k < 3; ++k)
      for (double sign : {1.0, -1.0}) {
        std::vector<double> pt(3);
        for (int j = 0; j < 3; ++j) pt[static_cast<std::size_t>(j)] = 0.5 + sign * spread[k] * u[k][j];
        pts.push_back(pt);
      }
    const auto project = [&](int axis) {
      std::vector<double> p(3, 0.0);
      for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(j)] += u[k][axis] * u[k][j];
      return p;
    };
    const auto unit = [](std::vector<double> w) {
      const double n = std::sqrt(std::inner_product(w.begin(), w.end(), w.begin(), 0.0));
      for (double& x : w) x /= n;
      return w;
    };
    const std::vector<double> first = unit(project(0));
    std::vector<double> second = project(1);
    const double along = std::inner_product(second.begin(), second.end(), first.begin(), 0.0);
    for (int j = 0; j < 3; ++j) second[static_cast<std::size_t>(j)] -= along * first[static_cast<std::size_t>(j)];
    second = unit(second);
    // The sign rule on top: the largest loading positive.
    const auto big = std::max_element(second.begin(), second.end(), [](double x, double y) { return std::abs(x) < std::abs(y); });
    if (*big < 0)
      for (double& x : second) x = -x;
    const ComponentMap tilted = MapActivities(Table(pts));
    ExpectVector(tilted.Loadings[0], first, 1e-9);
    ExpectVector(tilted.Loadings[1], second, 1e-9);
  }

  // No variance at all: units 1 and 2, every point at the origin, no share.
  const ComponentMap flat = MapActivities(Table({{0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}}));
  ExpectVector(flat.Loadings[0], {1, 0, 0}, 0);
  ExpectVector(flat.Loadings[1], {0, 1, 0}, 0);
  EXPECT_EQ(flat.Share[0], 0.0);
  ExpectVector(flat.X, {0, 0}, 0);
}

TEST(PrincipalComponents, EigenvectorsOfRandomCovariance) {
  std::uint32_t x = 11;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  const int n = 60, d = 12;
  std::vector<std::vector<double>> v(n, std::vector<double>(d));
  for (auto& row : v)
    for (int k = 0; k < d; ++k) row[static_cast<std::size_t>(k)] = next() * (k + 1) / d;
  const ComponentMap m = MapActivities(Table(v));
  // The covariance, written out here, and its largest eigenvalue by the power method.
  std::vector<double> mean(d, 0.0), cov(d * d, 0.0);
  for (auto& row : v)
    for (int k = 0; k < d; ++k) mean[static_cast<std::size_t>(k)] += row[static_cast<std::size_t>(k)] / n;
  for (auto& row : v) {
    for (int p = 0; p < d; ++p)
      for (int q = 0; q < d; ++q)
        cov[static_cast<std::size_t>(p * d + q)] += (row[static_cast<std::size_t>(p)] - mean[static_cast<std::size_t>(p)]) *
                                                    (row[static_cast<std::size_t>(q)] - mean[static_cast<std::size_t>(q)]) / (n - 1);
  }
  double trace = 0;
  for (int k = 0; k < d; ++k) trace += cov[static_cast<std::size_t>(k * d + k)];
  EXPECT_NEAR(m.TotalVariance, trace, 1e-12);
  for (int c = 0; c < 2; ++c) {
    const std::vector<double>& e = m.Loadings[c];
    for (int p = 0; p < d; ++p) {
      double cv = 0;
      for (int q = 0; q < d; ++q) cv += cov[static_cast<std::size_t>(p * d + q)] * e[static_cast<std::size_t>(q)];
      EXPECT_NEAR(cv, m.Eigenvalue[c] * e[static_cast<std::size_t>(p)], 1e-12);
    }
  }
  EXPECT_NEAR(std::inner_product(m.Loadings[0].begin(), m.Loadings[0].end(), m.Loadings[1].begin(), 0.0), 0.0, 1e-12);
  std::vector<double> b(d, 1.0);
  double lambda = 0;
  for (int it = 0; it < 5000; ++it) {
    std::vector<double> nb(d, 0.0);
    for (int p = 0; p < d; ++p)
      for (int q = 0; q < d; ++q) nb[static_cast<std::size_t>(p)] += cov[static_cast<std::size_t>(p * d + q)] * b[static_cast<std::size_t>(q)];
    lambda = std::sqrt(std::inner_product(nb.begin(), nb.end(), nb.begin(), 0.0));
    for (double& y : nb) y /= lambda;
    b = nb;
  }
  EXPECT_NEAR(m.Eigenvalue[0], lambda, 1e-10);
}

TEST(PrincipalComponents, TwoUnitsAreTheSpaceItselfAndOneUnitALine) {
  // encoder-like corners: the points are the activities; each unit's share of the variance.
  const ComponentMap two = MapActivities(Table({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}}));
  EXPECT_TRUE(two.RawSpace);
  ExpectVector(two.X, {0, 1, 0, 1, 0.5}, 0);
  ExpectVector(two.Y, {0, 0, 1, 1, 0.5}, 0);
  EXPECT_NEAR(two.Share[0], 0.5, 1e-15);

  const ComponentMap one = MapActivities(Table({{0.2}, {0.6}, {0.4}}));
  EXPECT_FALSE(one.RawSpace);
  EXPECT_EQ(one.Count, 1);
  ExpectVector(one.Loadings[0], {1}, 0);
  ExpectVector(one.X, {-0.2, 0.2, 0}, 1e-15);
  EXPECT_NEAR(one.Share[0], 1.0, 1e-15);

  const ComponentMap single = MapActivities(Table({{0.2, 0.4, 0.9}}));
  EXPECT_EQ(single.Count, 2);
  ExpectVector(single.X, {0}, 0);

  ActivityTable wide;
  wide.Rows = 2;
  wide.Cols = kMostComponentUnits + 1;
  wide.Pattern = {1, 2};
  wide.Values.assign(2 * static_cast<std::size_t>(wide.Cols), 0.5);
  const ComponentMap tooMany = MapActivities(wide);
  EXPECT_TRUE(tooMany.TooManyUnits);
  EXPECT_EQ(tooMany.Count, 0);
  EXPECT_TRUE(tooMany.Patterns.empty());
  wide.Cols = kMostComponentUnits;
  wide.Values.resize(2 * static_cast<std::size_t>(wide.Cols));
  EXPECT_FALSE(MapActivities(wide).TooManyUnits);

  const ComponentMap withNan = MapActivities(Table({{0.2, 0.1, 0}, {std::nan(""), 0.3, 0}, {0.6, 0.2, 0}}));
  EXPECT_EQ(withNan.LeftOut, (std::vector<int>{2}));
  EXPECT_EQ(withNan.Patterns, (std::vector<int>{1, 3}));
}

// The live table and the recorded one hold the same numbers: the view's pass is the forward pass.
TEST(ActivityTable, LiveActivitiesAreTheRecordedOnes) {
  NetworkState s;
  s.NumInputs = 3;
  s.NumHidden = 4;
  s.NumOutputs = 2;
  s.NumPatterns = 5;
  s.InputPatterns.Allocate(5, 3);
  s.TargetPatterns.Allocate(5, 2);
  s.PatternOrder.assign(6, 0);
  s.HiddenResponses.Allocate(5, 4);
  s.OutputResponses.Allocate(5, 2);
  for (int p = 1; p <= 5; ++p)
    for (int i = 1; i <= 3; ++i) s.InputPatterns(p, i) = std::sin(p * 3 + i);
  AllocateNetwork(s);
  s.NetworkType = std::string(kHybrid1);
  ApplyNetworkType(s);
  for (int i = 1; i <= 3; ++i)
    for (int h = 1; h <= 4; ++h) s.InputHiddenWeights(i, h) = std::cos(i * 5 + h);
  for (int h = 1; h <= 4; ++h) s.HiddenUnits[static_cast<std::size_t>(h)].Threshold = 0.1 * h;
  NetworkView view;
  ActivityTable live;
  ASSERT_TRUE(CollectHiddenActivities(s, view, live));
  ASSERT_EQ(live.Rows, 5);
  ASSERT_EQ(live.Cols, 4);
  for (int p = 1; p <= 5; ++p) {
    ASSERT_TRUE(view.PresentPattern(s, p));
    for (int h = 1; h <= 4; ++h) {
      EXPECT_EQ(live.At(p - 1, h - 1), view.HiddenActivity()[h]);
      s.HiddenResponses(p, h) = view.HiddenActivity()[h];
    }
  }
  ActivityTable recorded;
  ASSERT_TRUE(RecordedHiddenActivities(s, recorded));
  EXPECT_EQ(recorded.Values, live.Values);
  AllocateHiddenLayer(s, 0);
  EXPECT_FALSE(CollectHiddenActivities(s, view, live));
  EXPECT_EQ(live.Rows, 0);
}

}  // namespace
}  // namespace quorvel
