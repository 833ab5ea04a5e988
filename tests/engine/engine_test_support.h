#pragma once
// Helpers shared by the engine tests: a full-state snapshot for "nothing changed" checks and
// small builders for hand-made networks.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/network_state.h"

namespace quorvel::testing {

inline void DumpMatrix(std::ostringstream& out, const char* name, const Matrix& m) {
  out << name << '[' << m.LastRow() << 'x' << m.LastCol() << "]:";
  for (int r = 0; r <= m.LastRow(); ++r)
    for (int c = 0; c <= m.LastCol(); ++c) out << ' ' << m(r, c);
  out << '\n';
}

inline void DumpUnits(std::ostringstream& out, const char* name, const std::vector<UnitRecord>& units) {
  out << name << '[' << units.size() << "]:";
  for (const UnitRecord& u : units)
    out << " {" << u.UnitType << ',' << u.NetInput << ',' << u.Threshold << ',' << u.Activity << ',' << u.Target
        << ',' << u.Error << '}';
  out << '\n';
}

// Every field of the state as text, numbers to full precision, so two snapshots are equal
// exactly when the states are.
inline std::string Snapshot(const NetworkState& s) {
  std::ostringstream out;
  out.precision(17);
  out << "counts " << s.NumOutputs << ' ' << s.NumHidden << ' ' << s.NumInputs << ' ' << s.NumPatterns << ' '
      << s.NumTargetValues << '\n';
  DumpMatrix(out, "InputPatterns", s.InputPatterns);
  DumpMatrix(out, "TargetPatterns", s.TargetPatterns);
  DumpMatrix(out, "HiddenResponses", s.HiddenResponses);
  DumpMatrix(out, "OutputResponses", s.OutputResponses);
  out << "PatternOrder[" << s.PatternOrder.size() << "]:";
  for (auto v : s.PatternOrder) out << ' ' << v;
  out << "\nPatternFileName " << s.PatternFileName << "\nNetworkFileName " << s.NetworkFileName << '\n';
  DumpUnits(out, "InputUnits", s.InputUnits);
  DumpUnits(out, "HiddenUnits", s.HiddenUnits);
  DumpUnits(out, "OutputUnits", s.OutputUnits);
  DumpMatrix(out, "InputHiddenWeights", s.InputHiddenWeights);
  DumpMatrix(out, "HiddenOutputWeights", s.HiddenOutputWeights);
  DumpMatrix(out, "InputOutputWeights", s.InputOutputWeights);
  out << "settings " << s.DirectConnections << ' ' << s.NetworkType << ' ' << s.LearningRate << ' '
      << s.WeightStartMin << ' ' << s.WeightStartMax << ' ' << s.WeightStartSign << ' ' << s.ThresholdStartMin
      << ' ' << s.ThresholdStartMax << ' ' << s.ThresholdStartSign << ' ' << s.RandomizeOrder << ' '
      << s.FreezeThresholds << ' ' << s.StopAtMaxEpochs << ' ' << s.StopAtAllHits << ' ' << s.MaxEpochs << ' '
      << s.PrintInterval << ' ' << s.HitCriterion << ' ' << s.SkipHiddenCount << ' ' << s.NewFileMismatch << ' '
      << s.ResultsFileName << '\n';
  out << "progress " << s.FreshStart << ' ' << s.EpochsDone << ' ' << s.TotalSSE << ' ' << s.Hits << ' '
      << s.SSEHistoryCount << ':';
  for (const SSEEntry& e : s.SSEHistory) out << ' ' << e.Epoch << '/' << e.SSE;
  out << '\n';
  return out.str();
}

// Fills every slot of a matrix, slot 0 included, with one value.
inline void Fill(Matrix& m, double value) {
  for (int r = 0; r <= m.LastRow(); ++r)
    for (int c = 0; c <= m.LastCol(); ++c) m(r, c) = value;
}

// A state with the given layer sizes and patterns, the network allocated (no unit types yet).
// `inputs` holds NumPatterns x NumInputs values pattern by pattern, `targets` likewise.
inline void BuildNetwork(NetworkState& s, int numInputs, int numHidden, int numOutputs,
                         const std::vector<std::vector<double>>& inputs,
                         const std::vector<std::vector<double>>& targets, bool direct = false) {
  s.NumInputs = numInputs;
  s.NumHidden = numHidden;
  s.NumOutputs = numOutputs;
  s.NumPatterns = static_cast<int>(inputs.size());
  s.NumTargetValues = s.NumOutputs * s.NumPatterns;
  s.InputPatterns.Allocate(s.NumPatterns, numInputs);
  s.TargetPatterns.Allocate(s.NumPatterns, numOutputs);
  for (int p = 1; p <= s.NumPatterns; ++p) {
    for (int i = 1; i <= numInputs; ++i) s.InputPatterns(p, i) = inputs[p - 1][i - 1];
    for (int o = 1; o <= numOutputs; ++o) s.TargetPatterns(p, o) = targets[p - 1][o - 1];
  }
  s.PatternOrder.assign(static_cast<std::size_t>(s.NumPatterns) + 1, 0);
  AllocateNetwork(s);
  s.DirectConnections = direct;
  if (direct) AllocateDirectConnections(s);
}

// The largest float below 1: the greatest number the generator may return.
inline constexpr float kLargestBelowOne = 0x1.fffffep-1f;

}  // namespace quorvel::testing
