#pragma once
// Internal to the engine: the vector loops over weight-matrix rows behind the forward pass, the
// measuring pass and the training epoch, and the scratch space they work in.
//
// Every loop here keeps the exact arithmetic of the plain loops: each net input and each hidden
// error is summed in increasing order of the sending unit, products are formed as the learning
// rule writes them, and only loops over receiving units (the columns of a row) run in parallel
// lanes, which changes no sum's order. Lanes of a row that hold no unit (slot 0, where a loop
// covers it, and the padding after the last column) or a unit that does not learn are masked,
// so their weights are never written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/activation.h"
#include "engine/network_state.h"

namespace quorvel::kernels {

// Lane arrays are laid out as the matrix rows of their layer are (Matrix::OriginFor): indexed
// like the units, padded to a multiple of 8 lanes, lane 0 at the start of a 64-byte line or,
// when the units fill whole lines, at the end of the line before them. The row loops start at
// FirstLane(last), the first lane on a line, and cover lanes up to last in vectors of their own
// width, up to the end of the vector that holds lane last.
inline constexpr int kChunk = 8;
// Lane 0's place in the storage of a lane array for `last` units.
inline std::size_t LaneOrigin(int last) { return Matrix::OriginFor(last); }
// Doubles of storage a lane array for `last` units takes (whole lines).
inline std::size_t StorageFor(int last) { return (static_cast<std::size_t>(last) + kChunk) / kChunk * kChunk; }
// Lanes 0..LaneCountFor(last)-1 exist in such an array.
inline int LaneCountFor(int last) { return static_cast<int>(StorageFor(last) - LaneOrigin(last)); }
// The first lane the loops cover: 1 where slot 0 is off the units' lines, else 0.
inline int FirstLane(int last) { return LaneOrigin(last) != 0 ? 1 : 0; }
// Patterns presented together by the measuring pass, so each weight row is read once for all.
inline constexpr int kBatch = 8;

// All bits set: the lane's weight changes; zero: it stays as it is.
using LaneMask = std::uint64_t;

struct RowLoops {
  // For p = 0..count-1 (count <= kBatch), rows r = 1..rows in increasing order:
  // acc[p][lane] += x[p][r] * m(r, lane) over lanes FirstLane(last)..last (and up to the end
  // of the vector that holds lane last); with `fromZero` the sums start from 0 instead of what
  // acc holds. The lanes outside are neither read nor written. `m` is row 0 of a matrix of
  // `last` columns laid out as Matrix lays it out, rows `stride` apart.
  void (*accumulate)(double* const* acc, const double* const* x, int count, const double* m, std::size_t stride,
                     int rows, int last, bool fromZero);
  // m(r, lane) += coef[lane] * x[r] where mask[lane] is set, r = 1..rows. `keepLanes` tells that
  // some lane other than slot 0 and the padding is masked (a unit that does not learn).
  void (*update)(double* m, std::size_t stride, int rows, int last, const double* coef, const LaneMask* mask,
                 bool keepLanes, const double* x);
  // The same update, and with each row as just changed: acc[lane] = sum from 0 of
  // next[r] * m(r, lane), r in increasing order (the next pattern's net inputs, read in the same
  // pass over the matrix).
  // `backwards` takes the stripes of columns that each read the rows once in the opposite order
  // (the results are the same): passes that alternate end where the next one starts, on the
  // rows still in the cache.
  void (*updateAccumulate)(double* m, std::size_t stride, int rows, int last, const double* coef,
                           const LaneMask* mask, bool keepLanes, const double* x, const double* next, double* acc,
                           bool backwards);
  // For r = 1..rows: m(r, lane) += coef[lane] * x[r] where mask[lane] is set; then
  // back[r] = 0 + m(r, 1) * err[1] + ... + m(r, lastCol) * err[lastCol], added in that order.
  // `scratch` is a lane array of `last` lanes.
  void (*updateBackPropagate)(double* m, std::size_t stride, int rows, int last, const double* coef,
                              const LaneMask* mask, bool keepLanes, const double* x, const double* err, int lastCol,
                              double* back, double* scratch);
};

struct LayerLanes;

// Lane-wise loops over one layer's units (lanes FirstLane(last)..last, up to the end of the
// vector that holds lane last), in the same vector widths.
struct UnitLoops {
  // The learning step's per-unit part from the lanes' net inputs, activities, thresholds and
  // errors: coef = eta * delta (value units) or eta * g * e (sigmoid units), thresholds moved by
  // it unless `freeze`; with `withTarget` (the output layer) a value unit's error becomes its
  // delta, including the target term. Units of no known type change nothing.
  void (*learningFactors)(LayerLanes& layer, double eta, bool freeze, bool withTarget);
  // Activities from net inputs `net` and the layer's thresholds, by the kinds of its units:
  // act = Logistic(net + thr) for sigmoid units, Gaussian(net - thr) for value units; other
  // lanes keep what `act` holds. Computes exp inline over the lanes where that gives std::exp's
  // bits (exponential::ExpForm), else by std::exp.
  void (*activate)(const LayerLanes& layer, const double* net, double* act);
};

// The unit loops of the instruction set of Loops().
const UnitLoops& Units();

// The loops in use: at first, those for the widest instructions this processor has.
const RowLoops& Loops();
// Name of the instruction set of the loops in use ("avx512f", "avx2" or "default").
const char* LoopsName();
// Switches to the loops of instruction set `name`, so that tests and benchmarks can compare
// them; returns false, changing nothing, when the name is unknown or the processor lacks it.
// "avx512f-emulated", which every processor has, runs the AVX-512 loops' vector widths and
// block sizes on the baseline instructions, for tests.
bool UseLoops(std::string_view name);

// The unit types, resolved from their strings once per pass.
enum class UnitKind : std::uint8_t { Keep, IntDev, Value };
// The kind of a unit type: by its length, then its bytes as fixed-size words, so that resolving
// the units of an epoch costs a few loads and no call.
inline UnitKind KindOf(const std::string& unitType) {
  const char* t = unitType.data();
  if (unitType.size() == kIntDev.size())
    return std::memcmp(t, kIntDev.data(), kIntDev.size()) == 0 ? UnitKind::IntDev : UnitKind::Keep;
  if (unitType.size() == kValue.size())
    return std::memcmp(t, kValue.data(), kValue.size()) == 0 ? UnitKind::Value : UnitKind::Keep;
  return UnitKind::Keep;
}

// One layer's unit fields as lane arrays (see LaneOrigin), each starting on a 64-byte line.
struct LayerLanes {
  int last = 0;       // number of units
  int laneCount = 0;  // lanes 0..laneCount-1 exist: LaneCountFor(last)
  double* net = nullptr;
  double* act = nullptr;
  double* thr = nullptr;
  double* err = nullptr;
  double* target = nullptr;     // output layer only
  double* coef = nullptr;       // learning step's factor of each unit's incoming weights
  LaneMask* mask = nullptr;     // set for the lanes of units that learn
  LaneMask* present = nullptr;  // set for the lanes of all units, 1..last
  LaneMask* intDev = nullptr;   // set for the lanes of sigmoid units
  LaneMask* value = nullptr;    // set for the lanes of value units
  UnitKind* kind = nullptr;
  bool anyKeep = false;  // some unit of no known type, whose weights never change
};

// Scratch space of one pass, kept with the state (NetworkState::Scratch) and grown only when a
// larger network needs it, so repeated epochs and passes allocate nothing.
struct Workspace {
  LayerLanes hidden, output;
  double* batchHiddenNet[kBatch] = {};
  double* batchHiddenAct[kBatch] = {};
  double* batchOutputNet[kBatch] = {};
  double* rowScratch = nullptr;
  // Scratch copy of HiddenOutputWeights transposed: row o holds the weights into output unit o
  // by hidden lane, so that the hidden errors can be summed in hidden lanes (filled by the
  // training epoch, not by Prepare).
  double* weightsByOutput = nullptr;
  std::size_t weightsByOutputStride = 0;

  // Sizes the lanes for the state's network and loads kinds, masks, thresholds and activities
  // from its unit records; every other lane is zero.
  void Prepare(const NetworkState& state);

 private:
  std::vector<double, AlignedAllocator<double>> doubles_;
  std::vector<LaneMask, AlignedAllocator<LaneMask>> masks_;
  std::vector<UnitKind> kinds_;
};


// Forward pass of pattern p from the lanes: hidden net inputs already summed in hidden.net;
// hidden activities, output net inputs, activities, targets and errors into the lanes.
void FinishForward(const NetworkState& state, Workspace& w, int p);
// The whole forward pass of pattern p into the lanes.
void ForwardIntoLanes(const NetworkState& state, Workspace& w, int p);
// The measuring pass of a network too large for the small-network loops, in batches of kBatch
// patterns: the totals of MeasureNetwork, the unit records as it leaves them, and, where the
// matrices are given, every pattern's hidden and output activities in its row of them.
Measurement MeasureInLanes(NetworkState& state, Matrix* hiddenResponses, Matrix* outputResponses);
// Writes what a forward pass of pattern p sets into the unit records: input activities, hidden
// net inputs and activities, output net inputs, activities, targets and errors.
void StoreForward(NetworkState& state, const Workspace& w, int p);

}  // namespace quorvel::kernels
