/*
 * Reduces a table of activity rows to points in a plane. MapActivities filters the rows, centres
 * them and builds their covariance, and with two units it stops there and returns the raw
 * coordinates. Otherwise Jacobi diagonalises the covariance, an index list ranks the eigenvalues,
 * and FixSign settles the direction of each chosen loading vector. The centred rows are projected
 * on these loadings last, so the loadings must be final by then. The early returns leave the later
 * fields of the result at their defaults.
 */
#include "engine/principal_components.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvel {
namespace {

using Square = std::vector<double>;  // d x d, row by row

// Eigenvalues (into `values`) and eigenvectors (columns of `vectors`) of the symmetric matrix
// `a`, which is destroyed, by cyclic Jacobi rotations until the off-diagonal part vanishes.
void Jacobi(Square& a, int d, std::vector<double>& values, Square& vectors) {
  const auto at = [d](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(d) + static_cast<std::size_t>(c); };
  vectors.assign(static_cast<std::size_t>(d) * static_cast<std::size_t>(d), 0.0);
  for (int k = 0; k < d; ++k) vectors[at(k, k)] = 1.0;
  double diagonal = 0.0;
  for (int k = 0; k < d; ++k) diagonal += a[at(k, k)] * a[at(k, k)];
  // If 60 sweeps do not meet the test below, the diagonal reached so far is used as it stands.
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < d; ++p)
      for (int q = p + 1; q < d; ++q) off += a[at(p, q)] * a[at(p, q)];
    // Both sums hold squares, so 1e-30 means about 1e-15 in magnitude. `diagonal` is taken once,
    // from the matrix as it came in.
    if (off <= 1e-30 * diagonal || off == 0.0) break;
    for (int p = 0; p < d; ++p) {
      for (int q = p + 1; q < d; ++q) {
        const double apq = a[at(p, q)];
        if (apq == 0.0) continue;
        const double app = a[at(p, p)], aqq = a[at(q, q)];
        // Entries too small to change the diagonal are set to zero after the first sweeps.
        if (sweep > 3 && std::abs(apq) * 1e17 < std::abs(app) && std::abs(apq) * 1e17 < std::abs(aqq)) {
          a[at(p, q)] = a[at(q, p)] = 0.0;
          continue;
        }
        // t is the smaller root of t^2 + 2 theta t - 1 = 0, so |t| <= 1 and the rotation is at
        // most 45 degrees. Example: app = aqq = 2 and apq = 1 give theta = 0, t = 1, c = s =
        // 0.7071, and the diagonal entries become 1 and 3.
        const double theta = (aqq - app) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        // Columns p and q are rotated first, then rows p and q of that result; together they keep
        // the matrix symmetric and its eigenvalues unchanged.
        for (int k = 0; k < d; ++k) {
          const double akp = a[at(k, p)], akq = a[at(k, q)];
          a[at(k, p)] = c * akp - s * akq;
          a[at(k, q)] = s * akp + c * akq;
        }
        for (int k = 0; k < d; ++k) {
          const double apk = a[at(p, k)], aqk = a[at(q, k)];
          a[at(p, k)] = c * apk - s * aqk;
          a[at(q, k)] = s * apk + c * aqk;
        }
        // The rotation cancels this pair only up to rounding; exact zeros let the `apq == 0.0`
        // test skip it.
        a[at(p, q)] = a[at(q, p)] = 0.0;
        // The same rotation is gathered in `vectors`, so column k stays paired with diagonal entry
        // k.
        for (int k = 0; k < d; ++k) {
          const double vkp = vectors[at(k, p)], vkq = vectors[at(k, q)];
          vectors[at(k, p)] = c * vkp - s * vkq;
          vectors[at(k, q)] = s * vkp + c * vkq;
        }
      }
    }
  }
  values.resize(static_cast<std::size_t>(d));
  for (int k = 0; k < d; ++k) values[static_cast<std::size_t>(k)] = a[at(k, k)];
}

// The first entry within 1e-9 of the largest magnitude decides, and the whole vector is negated if
// it is negative: (-0.7071, 0.7071) becomes (0.7071, -0.7071). An all-zero vector is left as it
// is.
void FixSign(std::vector<double>& v) {
  double largest = 0.0;
  for (double x : v) largest = std::max(largest, std::abs(x));
  for (double x : v)
    if (std::abs(x) >= largest * (1.0 - 1e-9)) {
      if (x < 0)
        for (double& y : v) y = -y;
      return;
    }
}

bool AllFinite(const double* row, int cols) {
  for (int c = 0; c < cols; ++c)
    if (!std::isfinite(row[c])) return false;
  return true;
}

}  // namespace

ComponentMap MapActivities(const ActivityTable& table) {
  ComponentMap map;
  const int d = table.Cols;
  map.Units = d;
  if (d > kMostComponentUnits) {
    map.TooManyUnits = true;
    return map;
  }
  std::vector<int> rows;
  // A single NaN or infinity would spread through the mean into the covariance, so such rows are
  // dropped before any sum.
  for (int r = 0; r < table.Rows; ++r) {
    if (AllFinite(table.RowOf(r), d)) rows.push_back(r);
    else map.LeftOut.push_back(table.Pattern[static_cast<std::size_t>(r)]);
  }
  const int n = static_cast<int>(rows.size());
  // LeftOut is already filled here, while Count stays 0 and Patterns stays empty.
  if (n == 0 || d == 0) return map;
  const auto ud = static_cast<std::size_t>(d);
  // Patterns follows the order of `rows`, as do X and Y below, so index k means the same point in
  // all three.
  for (int r : rows) map.Patterns.push_back(table.Pattern[static_cast<std::size_t>(r)]);

  // Centred vectors and their covariance (upper triangle summed row by row, then mirrored).
  std::vector<double> mean(ud, 0.0);
  for (int r : rows)
    for (int c = 0; c < d; ++c) mean[static_cast<std::size_t>(c)] += table.At(r, c);
  for (double& m : mean) m /= n;
  std::vector<double> centred(static_cast<std::size_t>(n) * ud);
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < d; ++c)
      centred[static_cast<std::size_t>(k) * ud + static_cast<std::size_t>(c)] = table.At(rows[static_cast<std::size_t>(k)], c) - mean[static_cast<std::size_t>(c)];
  Square cov(ud * ud, 0.0);
  for (int k = 0; k < n; ++k) {
    const double* x = centred.data() + static_cast<std::size_t>(k) * ud;
    for (int p = 0; p < d; ++p) {
      const double xp = x[p];
      double* row = cov.data() + static_cast<std::size_t>(p) * ud;
      for (int q = p; q < d; ++q) row[q] += xp * x[q];
    }
  }
  // A single row has no n - 1 to divide by; it equals its own mean, so its covariance is zero with
  // divisor 1.
  const double divisor = n > 1 ? n - 1 : 1;
  for (int p = 0; p < d; ++p)
    for (int q = p; q < d; ++q) {
      const double v = cov[static_cast<std::size_t>(p) * ud + static_cast<std::size_t>(q)] / divisor;
      cov[static_cast<std::size_t>(p) * ud + static_cast<std::size_t>(q)] = v;
      cov[static_cast<std::size_t>(q) * ud + static_cast<std::size_t>(p)] = v;
    }
  // The trace equals the sum of all eigenvalues, so the shares also account for components beyond
  // the first two.
  for (int c = 0; c < d; ++c) map.TotalVariance += cov[static_cast<std::size_t>(c) * ud + static_cast<std::size_t>(c)];
  map.Count = std::min(2, d);

  if (d == 2) {
    // The space itself; each unit's share of the variance.
    map.RawSpace = true;
    for (int k = 0; k < 2; ++k) {
      // Index k * 3 picks entries 0 and 3, the diagonal of the 2 x 2 matrix. These stay in unit
      // order, not sorted by size.
      map.Eigenvalue[k] = cov[static_cast<std::size_t>(k) * 3];
      map.Share[k] = map.TotalVariance > 0 ? map.Eigenvalue[k] / map.TotalVariance : 0.0;
      map.Loadings[k].assign(2, 0.0);
      map.Loadings[k][static_cast<std::size_t>(k)] = 1.0;
    }
    for (int r : rows) {
      map.X.push_back(table.At(r, 0));
      map.Y.push_back(table.At(r, 1));
    }
    return map;
  }

  std::vector<double> values;
  Square vectors;
  Square work = cov;
  Jacobi(work, d, values, vectors);
  std::vector<int> order(ud);
  std::iota(order.begin(), order.end(), 0);
  // Indices are sorted rather than values, so each rank still leads to its column in `vectors`.
  std::stable_sort(order.begin(), order.end(), [&values](int a, int b) { return values[static_cast<std::size_t>(a)] > values[static_cast<std::size_t>(b)]; });
  const auto column = [&](int k) {
    std::vector<double> v(ud);
    for (int r = 0; r < d; ++r) v[static_cast<std::size_t>(r)] = vectors[static_cast<std::size_t>(r) * ud + static_cast<std::size_t>(k)];
    return v;
  };
  const double largest = std::max(values[static_cast<std::size_t>(order[0])], 0.0);
  // With no variance the tolerance is 0, and only exactly equal eigenvalues form a group.
  const double tolerance = 1e-10 * largest;
  const auto valueAt = [&](int rank) { return values[static_cast<std::size_t>(order[static_cast<std::size_t>(rank)])]; };

  // The components at ranks 0 and 1, each from the group of equal eigenvalues it belongs to.
  int rank = 0;
  while (rank < map.Count) {
    // Neighbours are compared, so a group may span more than the tolerance from its first to its
    // last value.
    int end = rank + 1;
    while (end < d && std::abs(valueAt(end - 1) - valueAt(end)) <= tolerance) ++end;
    int begin = rank;
    while (begin > 0 && std::abs(valueAt(begin - 1) - valueAt(begin)) <= tolerance) --begin;
    if (end - begin == 1) {
      map.Loadings[rank] = column(order[static_cast<std::size_t>(rank)]);
      FixSign(map.Loadings[rank]);
      map.Eigenvalue[rank] = valueAt(rank);
      ++rank;
      continue;
    }
    // Projections of the unit axes into the group's space, made orthonormal in unit order.
    std::vector<std::vector<double>> basis;
    for (int g = begin; g < end; ++g) basis.push_back(column(order[static_cast<std::size_t>(g)]));
    std::vector<std::vector<double>> chosen;
    // Projecting fixed axes makes the result independent of which basis Jacobi returned for the
    // group. Example: one row of three units has zero covariance, so all ranks form one group and
    // the loadings become (1, 0, 0) and (0, 1, 0).
    for (int axis = 0; axis < d && static_cast<int>(chosen.size()) < end - begin; ++axis) {
      std::vector<double> p(ud, 0.0);
      for (const auto& b : basis)
        for (int k = 0; k < d; ++k) p[static_cast<std::size_t>(k)] += b[static_cast<std::size_t>(axis)] * b[static_cast<std::size_t>(k)];
      // The second pass removes what rounding leaves of the earlier vectors when the first one
      // cancels most of p.
      for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : chosen) {
          const double dot = std::inner_product(p.begin(), p.end(), c.begin(), 0.0);
          for (int k = 0; k < d; ++k) p[static_cast<std::size_t>(k)] -= dot * c[static_cast<std::size_t>(k)];
        }
      const double norm = std::sqrt(std::inner_product(p.begin(), p.end(), p.begin(), 0.0));
      // The length is measured after the subtraction, so an axis already nearly covered by the
      // chosen vectors is skipped too.
      if (norm < 1e-6) continue;
      for (double& x : p) x /= norm;
      chosen.push_back(p);
    }
    // A group can reach past the second component. With ranks 1 to 3 equal, only rank 1 is filled,
    // from chosen[0], and the loop then ends.
    for (int g = begin; g < end && g < map.Count; ++g) {
      if (g < rank) continue;
      map.Loadings[g] = chosen[static_cast<std::size_t>(g - begin)];
      FixSign(map.Loadings[g]);
      map.Eigenvalue[g] = valueAt(g);
    }
    rank = std::min(end, map.Count);
  }
  for (int k = 0; k < map.Count; ++k) {
    // Rounding can leave a zero eigenvalue slightly negative; clamping keeps the share from
    // falling below 0.
    map.Eigenvalue[k] = std::max(map.Eigenvalue[k], 0.0);
    map.Share[k] = map.TotalVariance > 0 ? map.Eigenvalue[k] / map.TotalVariance : 0.0;
  }
  map.X.assign(static_cast<std::size_t>(n), 0.0);
  map.Y.assign(static_cast<std::size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    const double* x = centred.data() + static_cast<std::size_t>(k) * ud;
    double sx = 0.0, sy = 0.0;
    for (int c = 0; c < d; ++c) {
      sx += x[c] * map.Loadings[0][static_cast<std::size_t>(c)];
      // With one unit Loadings[1] is empty and must not be read; Y is then 0 for each point.
      if (map.Count > 1) sy += x[c] * map.Loadings[1][static_cast<std::size_t>(c)];
    }
    map.X[static_cast<std::size_t>(k)] = sx;
    map.Y[static_cast<std::size_t>(k)] = sy;
  }
  return map;
}

}  // namespace quorvel
