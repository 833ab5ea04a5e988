/*
 * Sizes the network's unit arrays and weight tables, assigns unit types and checks that sizes
 * agree with the counts in NetworkState. Matrix supplies zeroed, padded storage, which the
 * allocation functions build in local variables and then swap into the state. New unit records
 * have an empty UnitType, so ApplyNetworkType has to run after an allocation, not before it.
 */
#include "engine/network_state.h"

namespace quorvel {

namespace {

// Row length in doubles: columns 0..lastCol, padded to a multiple of 8 (64 bytes). Either origin
// fits: with origin 7, lastCol is a multiple of 8 and the row ends with column lastCol.
std::uint64_t StrideFor(std::int64_t lastCol) { return (static_cast<std::uint64_t>(lastCol) + 1 + 7) / 8 * 8; }

}  // namespace

// Computed in 64 bits so that large sizes do not overflow. For lastRow 10 and lastCol 20 the
// stride is 24, giving 11 * 24 * 8 = 2112 bytes.
std::uint64_t Matrix::BytesFor(std::int64_t lastRow, std::int64_t lastCol) {
  return (static_cast<std::uint64_t>(lastRow) + 1) * StrideFor(lastCol) * sizeof(double);
}

void Matrix::Allocate(int lastRow, int lastCol) {
  const std::size_t stride = static_cast<std::size_t>(StrideFor(lastCol));
  // Built before any member changes, so a failed allocation leaves the old matrix whole.
  std::vector<double, AlignedAllocator<double>> data(stride * (static_cast<std::size_t>(lastRow) + 1), 0.0);
  data_.swap(data);
  lastRow_ = lastRow;
  lastCol_ = lastCol;
  stride_ = stride;
  // Must match the stride: for lastCol 32 the stride is 40 and the origin 7, so column 32 lands in
  // slot 39, the row's last.
  origin_ = OriginFor(lastCol);
}

void Matrix::Clear() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<double, AlignedAllocator<double>>().swap(data_);
  lastRow_ = -1;
  lastCol_ = -1;
  stride_ = 0;
  origin_ = 0;
}

void SetUnitType(NetworkState& state, Layer layer, std::string_view unitType) {
  auto& units = layer == Layer::Hidden ? state.HiddenUnits : state.OutputUnits;
  const int count = layer == Layer::Hidden ? state.NumHidden : state.NumOutputs;
  // The size test keeps the loop inside the array when the count has changed but the layer has not
  // been rebuilt.
  for (int u = 1; u <= count && u < static_cast<int>(units.size()); ++u) units[u].UnitType = unitType;
}

void ApplyNetworkType(NetworkState& state) {
  struct Row {
    std::string_view network, output, hidden;
  };
  static constexpr Row kTypes[] = {
      {kValue, kValue, kValue},
      {kIntDev, kIntDev, kIntDev},
      {kHybrid1, kValue, kIntDev},
      {kHybrid2, kIntDev, kValue},
  };
  for (const Row& row : kTypes) {
    if (state.NetworkType == row.network) {
      SetUnitType(state, Layer::Output, row.output);
      SetUnitType(state, Layer::Hidden, row.hidden);
      return;
    }
  }
}

void AllocateNetwork(NetworkState& state) {
  std::vector<UnitRecord> inputs(static_cast<std::size_t>(state.NumInputs) + 1);
  std::vector<UnitRecord> hidden(static_cast<std::size_t>(state.NumHidden) + 1);
  std::vector<UnitRecord> outputs(static_cast<std::size_t>(state.NumOutputs) + 1);
  Matrix inputHidden(state.NumInputs, state.NumHidden);
  Matrix hiddenOutput(state.NumHidden, state.NumOutputs);
  state.InputUnits.swap(inputs);
  state.HiddenUnits.swap(hidden);
  state.OutputUnits.swap(outputs);
  std::swap(state.InputHiddenWeights, inputHidden);
  std::swap(state.HiddenOutputWeights, hiddenOutput);
  state.NetworkBuiltForPatterns = true;
  state.NetworkFileName.clear();
}

void AllocateHiddenLayer(NetworkState& state, std::int32_t numHidden) {
  std::vector<UnitRecord> hidden(static_cast<std::size_t>(numHidden) + 1);
  Matrix inputHidden(state.NumInputs, numHidden);
  Matrix hiddenOutput(numHidden, state.NumOutputs);
  Matrix responses(state.NumPatterns, numHidden);
  // Set only once all four allocations have succeeded, so the count never disagrees with the
  // tables after an exception.
  state.NumHidden = numHidden;
  state.HiddenUnits.swap(hidden);
  std::swap(state.InputHiddenWeights, inputHidden);
  std::swap(state.HiddenOutputWeights, hiddenOutput);
  std::swap(state.HiddenResponses, responses);
  state.NetworkFileName.clear();
}

void AllocateDirectConnections(NetworkState& state) {
  state.InputOutputWeights.Allocate(state.NumInputs, state.NumOutputs);
}

bool InputOutputLayersMissing(const NetworkState& s) {
  return !s.NetworkBuiltForPatterns || s.InputUnits.size() != static_cast<std::size_t>(s.NumInputs) + 1 ||
         s.OutputUnits.size() != static_cast<std::size_t>(s.NumOutputs) + 1;
}

bool NetworkFitsPatternSet(const NetworkState& s) {
  // Without the sign test, a count of -1 would wrap to a required size of 0 and match an empty
  // layer.
  const auto units = [](const std::vector<UnitRecord>& layer, int count) {
    return count >= 0 && layer.size() == static_cast<std::size_t>(count) + 1;
  };
  // Tables may be larger than the counts need, while unit arrays must match exactly.
  const auto table = [](const Matrix& m, int rows, int cols) {
    return m.IsAllocated() && m.LastRow() >= rows && m.LastCol() >= cols;
  };
  return units(s.InputUnits, s.NumInputs) && units(s.HiddenUnits, s.NumHidden) &&
         units(s.OutputUnits, s.NumOutputs) && table(s.InputHiddenWeights, s.NumInputs, s.NumHidden) &&
         table(s.HiddenOutputWeights, s.NumHidden, s.NumOutputs) &&
         (!s.DirectConnections || table(s.InputOutputWeights, s.NumInputs, s.NumOutputs)) &&
         table(s.InputPatterns, s.NumPatterns, s.NumInputs) && table(s.TargetPatterns, s.NumPatterns, s.NumOutputs) &&
         table(s.OutputResponses, s.NumPatterns, s.NumOutputs) && table(s.HiddenResponses, s.NumPatterns, s.NumHidden) &&
         s.PatternOrder.size() == static_cast<std::size_t>(s.NumPatterns) + 1;
}

}  // namespace quorvel
