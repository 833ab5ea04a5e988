#pragma once
// The training run: the check of the setup page's entries and the loop of epochs with its
// stopping rules, progress printouts and SSE history. Free of any window: a page drives it
// through TrainingObserver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/network_state.h"
#include "engine/number_text.h"
#include "engine/user_message.h"

namespace quorvel {

// The setup page's entries that a run reads, as the user left them.
struct TrainingEntries {
  std::string SweepsBox;        // epochs
  std::string LRateBox;         // learning rate
  std::string HiddenUnitsBox;   // hidden units (read on a fresh start only)
  std::string PrintSweepsBox;   // epochs between printouts
  std::string MinErrorBox;      // hit criterion; empty keeps the previous one
  bool StopAtMaxEpochsTicked = true;  // Check1(0)
  bool StopAtAllHitsTicked = true;    // Check1(1)
  bool ConnectionYes = false;         // direct connections for a fresh start
};

// Outcome of ValidateTrainingSetup. On a refusal, Message says what to show and the optional
// texts say which boxes to rewrite (and TickBothStoppingBoxes whether to tick both stopping boxes).
struct ValidationResult {
  bool Ok = false;
  UserMessage Message;
  std::optional<std::string> SweepsBox, LRateBox, HiddenUnitsBox, PrintSweepsBox;
  bool TickBothStoppingBoxes = false;
  // On success: the maximum of the progress bar, the number of epochs the run trains under the
  // maximum-epochs rule (the epoch box's number, rounded); 0 when that rule is not chosen.
  std::int32_t ProgressMaximum = 0;
  explicit operator bool() const { return Ok; }
};

// The learning rate the setup page offers with a network type: 0.01 where the output units are
// value units (Value, Hybrid1), 0.5 where they are sigmoid units (IntDev, Hybrid2).
double DefaultLearningRate(std::string_view networkType);

// Checks every entry for the run that FreshStart announces (fresh or continued) and, only when
// all pass, takes them into the state: stopping flags, LearningRate, on a fresh start NumHidden
// with the hidden layer allocated anew and DirectConnections (with InputOutputWeights allocated
// when chosen), PrintInterval, HitCriterion unless its box is empty, and MaxEpochs. A refusal
// changes nothing in the state.
ValidationResult ValidateTrainingSetup(NetworkState& state, const TrainingEntries& entries,
                                       const NumberSeparators& separators);

// The routines a fresh start uses to build the new tables. Each either succeeds or throws
// std::bad_alloc; tests replace them to make an allocation fail on demand.
struct NetworkAllocation {
  void (*HiddenLayer)(NetworkState&, std::int32_t) = &AllocateHiddenLayer;
  void (*DirectConnections)(NetworkState&) = &AllocateDirectConnections;
};

// The same check with the given allocation routines.
ValidationResult ValidateTrainingSetup(NetworkState& state, const TrainingEntries& entries,
                                       const NumberSeparators& separators,
                                       const NetworkAllocation& allocation);

// Background colours of the progress boxes.
enum class BoxColour { ButtonFace, Red, Green };

// The figures of one printout (or of the final display after a run).
struct Printout {
  std::int32_t EpochsDone = 0;
  double TotalSSE = 0.0;
  double SSEChange = 0.0;
  bool ShowChange = true;           // false at EpochsDone = 1: Picture1(3) stays empty
  std::int32_t Hits = 0;
  std::int32_t Misses = 0;
  std::optional<BoxColour> ChangeColour;  // new background of Picture1(3), if it changes
  std::optional<BoxColour> HitsColour;    // new background of Picture1(4), if it changes
};

// The five box texts of a printout, exactly as the boxes show them.
struct PrintoutTexts {
  std::string Epochs;  // "Epochs: 1000"
  std::string TotalSSE;  // "Total SSE: 1,234.50"
  std::string Change;  // "Change in SSE: 1.23E-03", or empty when not shown
  std::string Hits;    // "  Hits: 12.00"
  std::string Misses;  // "Misses: 4.00"
};
PrintoutTexts FormatPrintout(const Printout& printout, const NumberSeparators& separators);

// Why a run ended.
enum class RunEnd {
  StoppingRule,   // the maximum-epochs or the all-hits rule held (or the epoch count's bound)
  StopRequested,  // the observer asked to stop
  Diverged,       // the total SSE of the last epoch is not a finite number: the weights diverged
};

// What a page sees of a run.
class TrainingObserver {
 public:
  virtual ~TrainingObserver() = default;
  // Show the five boxes, hide TestRecall and Continue; when progressShown, show the progress bar
  // with range 0..progressMaximum and value 0.
  virtual void RunStarted(bool progressShown, std::int32_t progressMaximum) = 0;
  // Once per epoch, after the epoch's training and measuring: the progress bar's new value
  // (only meaningful when it is shown).
  virtual void EpochTick(std::int32_t progressValue) = 0;
  // A printout during the run.
  virtual void PrintedOut(const Printout& printout) = 0;
  // Once per epoch: whether the user asked to stop. A stopped run ends as a finished one does.
  virtual bool StopRequested() = 0;
  // The run ended: hide the progress bar, show the final figures, show TestRecall and Continue.
  virtual void RunEnded(const Printout& final) = 0;
  // Right after RunEnded: why the run ended, at its last epoch. Does nothing unless overridden.
  virtual void RunEndedBecause(RunEnd reason, std::int32_t epochsDone) {
    static_cast<void>(reason);
    static_cast<void>(epochsDone);
  }
};

// Runs epochs until a stopping rule holds, the observer asks to stop or an epoch's total SSE is
// not finite (see the setup page's run description), appending to SSEHistory; a diverged run
// ends as a finished one does. Call only after ValidateTrainingSetup succeeded, with its
// ProgressMaximum. Returns why the run ended. Allocates nothing and formats nothing.
RunEnd RunTraining(NetworkState& state, TrainingObserver& observer, std::int32_t progressMaximum);

// The message for a run that diverged at the given epoch: exclamation icon, OK button.
UserMessage DivergedMessage(std::int32_t epoch);

}  // namespace quorvel
