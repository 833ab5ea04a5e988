/*
 * Scores recorded outputs against class targets in two passes: the first turns each target row
 * into a class number, or gives up with Applies still false, and the second compares that number
 * with the chosen class.
 */
#include "engine/class_accuracy.h"

namespace quorvel {

ClassAccuracy MeasureClassAccuracy(const NetworkState& state) {
  ClassAccuracy a;
  const int outputs = state.NumOutputs, patterns = state.NumPatterns;
  if (outputs < 1 || patterns < 1) return a;
  std::vector<int> target(static_cast<std::size_t>(patterns) + 1, -1);
  for (int p = 1; p <= patterns; ++p) {
    int ones = 0, at = -1;
    for (int o = 1; o <= outputs; ++o) {
      const double t = state.TargetPatterns(p, o);
      if (t == 1.0) ++ones, at = o - 1;
      else if (t != 0.0) return a;
    }
    if (outputs == 1) target[p] = ones;  // a single output: class 1 or 0
    else if (ones == 1) target[p] = at;
    else return a;
  }
  a.Applies = true;
  a.NumClasses = outputs == 1 ? 2 : outputs;
  a.Patterns = patterns;
  a.Confusion.assign(static_cast<std::size_t>(a.NumClasses) * a.NumClasses, 0);
  for (int p = 1; p <= patterns; ++p) {
    int chosen = 0;
    if (outputs == 1) {
      chosen = state.OutputResponses(p, 1) >= 0.5 ? 1 : 0;
    } else {
      // Classes count from 0 and outputs from 1, hence chosen + 1. Outputs 0.2, 0.7, 0.7 give
      // class 1: the third is not greater, so the earlier one stays.
      for (int o = 2; o <= outputs; ++o)
        if (state.OutputResponses(p, o) > state.OutputResponses(p, chosen + 1)) chosen = o - 1;
    }
    a.Right += chosen == target[p];
    ++a.Confusion[static_cast<std::size_t>(target[p]) * a.NumClasses + chosen];
  }
  return a;
}

}  // namespace quorvel
