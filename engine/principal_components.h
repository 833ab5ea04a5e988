#pragma once
// The first two principal components of activity vectors, and the map of the vectors on them.
// Fixed by two rules, so that a picture does not flip between redraws of the same numbers:
// - Sign: the loading of largest magnitude is positive; of loadings equal in magnitude (to 1e-9
//   of the largest), that of the lowest unit number.
// - Equal eigenvalues (within 1e-10 of the largest): the components of such a group are the unit
//   axes 1, 2, ... projected into the group's space, in unit order, each made orthogonal to
//   those before it (axes whose projection is shorter than 1e-6 are passed over).

#include <vector>

#include "engine/activity_table.h"

namespace quorvel {

// Most units whose components are computed (Jacobi rotations take about d^3 steps: 300 units
// about a quarter of a second).
inline constexpr int kMostComponentUnits = 300;

struct ComponentMap {
  int Units = 0;                // the vectors' length (hidden units)
  // With two units the map is the space itself (unit 1 across, unit 2 up) and Share holds each
  // unit's share of the total variance; otherwise the components' shares.
  bool RawSpace = false;
  int Count = 0;                // components found: min(2, Units); 0 with no vectors
  std::vector<double> Loadings[2];  // of each component, by unit (index 0 = unit 1), unit length
  double Eigenvalue[2] = {0.0, 0.0};  // variance along each component (sample variance, n - 1)
  double TotalVariance = 0.0;   // sum of the units' variances
  double Share[2] = {0.0, 0.0}; // of TotalVariance, 0..1 (0 when there is no variance)
  std::vector<int> Patterns;    // pattern of each point
  std::vector<double> X, Y;     // the points: coordinates on component 1 and 2 (of the centred
                                // vectors), or the activities of units 1 and 2 in the raw space
  std::vector<int> LeftOut;     // patterns whose activities are not all numbers
  bool TooManyUnits = false;    // more than kMostComponentUnits: nothing computed
};

// Principal components of the table's rows (rows not all finite are left out and listed): the
// eigenvectors of their covariance matrix by cyclic Jacobi rotations, largest eigenvalue first.
// With two units, RawSpace. Of more than kMostComponentUnits units, nothing but TooManyUnits. Throws std::bad_alloc when the tables do not fit in memory.
ComponentMap MapActivities(const ActivityTable& table);

}  // namespace quorvel
