#pragma once
// The trainer's one program-wide record: pattern set, network, settings and progress.
// Arrays are numbered from 1; slot 0 of every array exists and is never used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/random.h"

namespace quorvel {

// Allocator that places a block on a 64-byte boundary, so matrix rows start on cache lines.
template <class T>
struct AlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  AlignedAllocator() noexcept = default;
  template <class U>
  AlignedAllocator(const AlignedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const AlignedAllocator<U>&) const noexcept { return true; }
};

// Dense matrix indexed (row 0..LastRow, column 0..LastCol), stored row by row; each row is
// padded to a multiple of 8 doubles (64 bytes) and its storage starts on a 64-byte boundary.
// Where column 0 lies in that storage is chosen by the column count (OriginFor): the vector
// loops over a row skip column 0 (slot 0, which the weights and pattern tables leave unused) only
// when that costs no room, and they want their first vector to start a line.
// A default-constructed matrix is "not allocated" (LastRow() == -1).
class Matrix {
 public:
  // Where column 0 lies in a row's storage, in doubles. When columns 1..lastCol fill whole lines
  // (lastCol a multiple of 8), column 0 is the last double of the line before them, so column 1
  // starts a line: 32 columns take four vectors of 8, not five. Otherwise column 0 starts the row,
  // in room the padding would have taken anyway.
  static constexpr std::size_t OriginFor(std::int64_t lastCol) { return lastCol > 0 && lastCol % 8 == 0 ? 7 : 0; }

  Matrix() = default;
  // Allocates (0..lastRow, 0..lastCol), all zero; replaces any previous contents.
  Matrix(int lastRow, int lastCol) { Allocate(lastRow, lastCol); }
  // Replaces the matrix by a new one of (0..lastRow, 0..lastCol), all zero. Throws std::bad_alloc.
  void Allocate(int lastRow, int lastCol);
  // Frees the storage; the matrix becomes "not allocated".
  void Clear();
  // Bytes that Allocate(lastRow, lastCol) takes, without allocating them.
  static std::uint64_t BytesFor(std::int64_t lastRow, std::int64_t lastCol);

  double& operator()(int row, int col) { return data_[Index(row, col)]; }
  double operator()(int row, int col) const { return data_[Index(row, col)]; }
  // Pointer to column 0 of a row; the row's columns 0..Slots()-1 are contiguous, and
  // Row(r) == Row(0) + r * Stride().
  double* Row(int row) { return data_.data() + static_cast<std::size_t>(row) * stride_ + origin_; }
  const double* Row(int row) const { return data_.data() + static_cast<std::size_t>(row) * stride_ + origin_; }

  int LastRow() const { return lastRow_; }
  int LastCol() const { return lastCol_; }
  // Distance in doubles between the starts of two consecutive rows.
  std::size_t Stride() const { return stride_; }
  // Columns a row holds, the padding after LastCol included.
  std::size_t Slots() const { return stride_ - origin_; }
  bool IsAllocated() const { return lastRow_ >= 0; }

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * stride_ + origin_ + static_cast<std::size_t>(col);
  }
  int lastRow_ = -1;
  int lastCol_ = -1;
  std::size_t stride_ = 0;
  std::size_t origin_ = 0;  // OriginFor(LastCol())
  std::vector<double, AlignedAllocator<double>> data_;
};

// One unit of the network, fields in their defined order.
struct UnitRecord {
  std::string UnitType;   // "IntDev" (sigmoid), "Value" (Gaussian) or empty (keeps its Activity)
  double NetInput = 0.0;  // weighted sum of incoming activities; the threshold is not part of it
  double Threshold = 0.0; // bias (IntDev, added) or mean (Value, subtracted)
  double Activity = 0.0;  // output of the unit; for an input unit the pattern's input value
  double Target = 0.0;    // output units: target of the current pattern
  double Error = 0.0;     // output: t - a (or a Value unit's error term); hidden: back-propagated sum
};

// The two layers that have unit types.
enum class Layer { Hidden, Output };

// Unit-type and network-type names as stored in the state.
inline constexpr std::string_view kIntDev = "IntDev";
inline constexpr std::string_view kValue = "Value";
inline constexpr std::string_view kHybrid1 = "Hybrid1";
inline constexpr std::string_view kHybrid2 = "Hybrid2";

// Largest size of any layer and largest number of patterns (loops count in 16 bits).
inline constexpr int kMaxCount = 32767;
// Largest NumOutputs x NumPatterns (hits are counted in 16 bits).
inline constexpr int kMaxTargetValues = 32767;
// Number of entries the SSE history can hold.
inline constexpr int kMaxHistory = 2000;

// One point of the training curve.
struct SSEEntry {
  double Epoch = 0.0;
  double SSE = 0.0;
};

namespace kernels {
struct Workspace;
}

// Scratch space of the training and measuring loops, owned by the state that uses it, so every
// thread that trains its own state has its own scratch and nothing is kept per thread (a
// thread-local object with a destructor makes a thread's exit fail where memory is short). A
// copy starts empty and an assignment keeps the scratch it has: scratch never carries anything
// from one network to another.
class ScratchSpace {
 public:
  ScratchSpace() noexcept;
  ScratchSpace(const ScratchSpace&) noexcept;
  ScratchSpace& operator=(const ScratchSpace&) noexcept { return *this; }
  ScratchSpace(ScratchSpace&&) noexcept;
  ScratchSpace& operator=(ScratchSpace&&) noexcept;
  ~ScratchSpace();
  // The workspace, made on first use. Throws std::bad_alloc.
  kernels::Workspace& Get();

 private:
  std::unique_ptr<kernels::Workspace> workspace_;
};

struct NetworkState {
  // Pattern set (set by the pattern-file reader).
  std::int32_t NumOutputs = 0;
  std::int32_t NumHidden = 0;
  std::int32_t NumInputs = 0;
  std::int32_t NumPatterns = 0;
  Matrix InputPatterns;            // (pattern, input)
  Matrix TargetPatterns;           // (pattern, output)
  std::int32_t NumTargetValues = 0;
  std::vector<std::int16_t> PatternOrder;  // 0..NumPatterns
  Matrix HiddenResponses;          // (pattern, hidden), recorded after training
  Matrix OutputResponses;          // (pattern, output), recorded after training
  std::string PatternFileName;     // name of the last pattern file read, without its folder

  // Network.
  std::vector<UnitRecord> InputUnits;   // 0..NumInputs
  std::vector<UnitRecord> HiddenUnits;  // 0..NumHidden
  std::vector<UnitRecord> OutputUnits;  // 0..NumOutputs
  Matrix InputHiddenWeights;       // (input, hidden)
  Matrix HiddenOutputWeights;      // (hidden, output)
  Matrix InputOutputWeights;       // (input, output), used only with DirectConnections
  bool DirectConnections = false;
  std::string NetworkType;         // "Value", "IntDev", "Hybrid1" or "Hybrid2"
  // False from reading a new training file (not a generalisation file) until AllocateNetwork
  // builds the network for it: the network in the tables then belongs to another problem.
  bool NetworkBuiltForPatterns = true;
  // False from reading a new training file until a training run starts on the network built for
  // it: before that, the tables hold no trained network of this problem (the setup page builds
  // one with zero weights on its load). A generalisation file read after the run keeps it true.
  bool NetworkTrainedForPatterns = true;
  // Name (without its folder) of the network file the current network was opened from; empty
  // for a network built or trained here. Building a network for a fresh start clears it.
  std::string NetworkFileName;

  // Settings.
  double LearningRate = 0.0;
  double WeightStartMin = 0.0;
  double WeightStartMax = 0.0;
  std::string WeightStartSign;
  double ThresholdStartMin = 0.0;
  double ThresholdStartMax = 0.0;
  std::string ThresholdStartSign;
  bool RandomizeOrder = false;
  bool FreezeThresholds = false;
  bool StopAtMaxEpochs = false;
  bool StopAtAllHits = false;
  std::int32_t MaxEpochs = 0;
  std::int32_t PrintInterval = 0;
  double HitCriterion = 0.0;
  bool SkipHiddenCount = false;
  bool NewFileMismatch = false;
  std::string ResultsFileName;

  // Progress.
  bool FreshStart = false;
  std::int32_t EpochsDone = 0;
  double TotalSSE = 0.0;
  std::int16_t Hits = 0;
  std::array<SSEEntry, kMaxHistory + 1> SSEHistory{};  // entries 1..kMaxHistory
  std::int16_t SSEHistoryCount = 0;
  // Seed of the reseed that drew the start weights of the last fresh start (0 before any).
  std::uint64_t LastStartSeed = 0;
  // Pattern files read for a new problem (the load-file page counts them), and that count when
  // the SSE history last began at epoch 0: the history and the weights trained since belong to
  // the current problem only while both agree.
  std::uint64_t ProblemsRead = 0;
  std::uint64_t HistoryProblem = 0;

  // The program-wide uniform generator, owned with the state.
  RandomGenerator Random;

  // Scratch lanes of the loops that present patterns to this network.
  ScratchSpace Scratch;
};

// Sets UnitType of units 1..NumHidden of the hidden layer, or 1..NumOutputs of the output layer.
void SetUnitType(NetworkState& state, Layer layer, std::string_view unitType);

// Applies NetworkType to the layers: output layer first, then hidden. Unknown types change nothing.
void ApplyNetworkType(NetworkState& state);

// Sizes InputUnits, HiddenUnits, OutputUnits, InputHiddenWeights and HiddenOutputWeights for the
// current counts, all zero (the setup page's load on a fresh start), and sets
// NetworkBuiltForPatterns. Throws std::bad_alloc, leaving the state unchanged.
void AllocateNetwork(NetworkState& state);

// Sets NumHidden and sizes HiddenUnits, InputHiddenWeights, HiddenOutputWeights and HiddenResponses
// for it, all zero (a fresh training run). Leaves the state unchanged if it throws std::bad_alloc.
void AllocateHiddenLayer(NetworkState& state, std::int32_t numHidden);

// Sizes InputOutputWeights (0..NumInputs, 0..NumOutputs), all zero. Throws std::bad_alloc.
void AllocateDirectConnections(NetworkState& state);

// True when the input and output layers must be built again before a fresh start: the load could
// not build the network for this pattern set, or the layers are not of its counts.
bool InputOutputLayersMissing(const NetworkState& state);

// True when the units and weight tables are sized for the current counts, so that patterns can
// be presented. False, for example, after a new training file was read and before the setup page
// built the network for it.
bool NetworkFitsPatternSet(const NetworkState& state);

}  // namespace quorvel
