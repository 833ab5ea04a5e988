#include "engine/training_run.h"

#include <cmath>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "engine/activation.h"
#include "engine/training_epoch.h"

#ifndef QUORVEL_SUPPORT_ADDRESS
#define QUORVEL_SUPPORT_ADDRESS "quorvel-support@example.org"
#endif

namespace quorvel {
namespace {

// The printout counter counts in 16 bits, so a longer interval could never be reached.
constexpr std::int32_t kMaxPrintInterval = 32767;

ValidationResult Refusal(std::string text, std::string title) {
  ValidationResult result;
  result.Message = UserMessage{std::move(text), std::move(title), MessageIcon::Exclamation, MessageButtons::Ok};
  return result;
}

// The box for an unexpected error: no icon, no title of its own, lines ended by "\r" except
// the last, which names the error and its help file (there is none).
ValidationResult UnexpectedError(NumberError error) {
  std::string text;
  text += "This version of the code has encountered an error.\r";
  text += "It would be helpful if you could report this error to ";
  text += QUORVEL_SUPPORT_ADDRESS;
  text += "\r";
  text += "Please include the following error message as well as\r";
  text += "where the error occured and what version of windows you are using:\r";
  text += NumberErrorDescription(error);
  text += " ";  // followed by the help-file name, which is empty
  ValidationResult result;
  result.Message = UserMessage{std::move(text), "", MessageIcon::None, MessageButtons::Ok};
  return result;
}

ValidationResult OutOfMemory() {
  ValidationResult result;
  result.Message = UserMessage{"Out of memory error: \rPlease try closing some applications and retrying.\r", "",
                               MessageIcon::None, MessageButtons::Ok};
  return result;
}

BoxColour HitsBoxColour(const NetworkState& state) {
  return state.Hits == state.NumTargetValues ? BoxColour::Green : BoxColour::Red;
}

// The figures of the last measurement, as a printout or the final display shows them.
Printout CurrentFigures(const NetworkState& state, double sseChange) {
  Printout p;
  p.EpochsDone = state.EpochsDone;
  p.TotalSSE = state.TotalSSE;
  p.SSEChange = sseChange;
  p.ShowChange = state.EpochsDone != 1;
  p.Hits = state.Hits;
  p.Misses = state.NumTargetValues - state.Hits;
  return p;
}

// Appends the last measurement to the SSE history; a full history is left as it is.
void AppendHistory(NetworkState& state) {
  if (state.SSEHistoryCount >= kMaxHistory) return;
  ++state.SSEHistoryCount;
  state.SSEHistory[static_cast<std::size_t>(state.SSEHistoryCount)] =
      SSEEntry{static_cast<double>(state.EpochsDone), state.TotalSSE};
}

}  // namespace

double DefaultLearningRate(std::string_view networkType) {
  return networkType == kValue || networkType == kHybrid1 ? 0.01 : 0.5;
}

ValidationResult ValidateTrainingSetup(NetworkState& state, const TrainingEntries& entries,
                                       const NumberSeparators& separators) {
  return ValidateTrainingSetup(state, entries, separators, NetworkAllocation{});
}

ValidationResult ValidateTrainingSetup(NetworkState& state, const TrainingEntries& entries,
                                       const NumberSeparators& separators,
                                       const NetworkAllocation& allocation) {
  // Every entry is read and checked first, in the order the user is told about them; the state
  // is changed only when all of them pass, so a refused start leaves the network as it was.
  const bool stopAtMaxEpochs = entries.StopAtMaxEpochsTicked;
  const bool stopAtAllHits = entries.StopAtAllHitsTicked;
  const bool fresh = state.FreshStart;

  // The epoch box is read even when the maximum-epochs rule is not chosen.
  const NumberResult sweeps = TextToNumber(entries.SweepsBox, separators);
  if (!sweeps.Ok()) return UnexpectedError(sweeps.Error);
  if (stopAtMaxEpochs) {
    if (sweeps.Value <= 0) {
      ValidationResult r = Refusal("Maximum number of training epochs must be greater than zero.", "Maximum Epochs");
      r.SweepsBox = "1";
      return r;
    }
    // An entry between 0 and 0.5 rounds to 0 epochs, a limit the run would never reach.
    const WholeNumberResult rounded = ToWholeNumber(sweeps.Value);
    if (rounded.Ok() && rounded.Value < 1) {
      ValidationResult r = Refusal("Maximum number of training epochs must be at least one.", "Maximum Epochs");
      r.SweepsBox = "1";
      return r;
    }
  }

  if (!stopAtMaxEpochs && !stopAtAllHits) {
    ValidationResult r = Refusal("At least one box for method of ending training must be checked.",
                                 "No stopping method set");
    r.TickBothStoppingBoxes = true;
    return r;
  }

  const NumberResult rate = TextToNumber(entries.LRateBox, separators);
  if (!rate.Ok()) return UnexpectedError(rate.Error);
  if (rate.Value < 0) {
    ValidationResult r = Refusal("Learning rate cannot be negative", "Learning Rate");
    r.LRateBox = "0" + separators.Decimal + "10";  // the design text, in the user's separator
    return r;
  }

  std::int32_t numHidden = state.NumHidden;
  if (fresh) {
    const NumberResult hidden = TextToNumber(entries.HiddenUnitsBox, separators);
    if (!hidden.Ok()) return UnexpectedError(hidden.Error);
    if (hidden.Value < 0) {
      ValidationResult r = Refusal("Number of hidden units cannot be negative.", "Hidden Units");
      r.HiddenUnitsBox = IntegerText(state.NumHidden);
      return r;
    }
    const WholeNumberResult whole = ToWholeNumber(hidden.Value);
    if (!whole.Ok()) return UnexpectedError(whole.Error);
    if (whole.Value > kMaxCount) {
      ValidationResult r = Refusal("Number of hidden units cannot be greater than 32767.", "Hidden Units");
      r.HiddenUnitsBox = IntegerText(state.NumHidden);
      return r;
    }
    numHidden = whole.Value;
  }

  const WholeNumberResult print = TextToWholeNumber(entries.PrintSweepsBox, separators);
  if (!print.Ok()) return UnexpectedError(print.Error);
  if (print.Value < 1) {
    ValidationResult r = Refusal("Number of epochs between printouts must be greater than zero.", "Printout Interval");
    r.PrintSweepsBox = "1";
    return r;
  }
  if (print.Value > kMaxPrintInterval) {
    ValidationResult r =
        Refusal("Number of epochs between printouts cannot be greater than 32767.", "Printout Interval");
    r.PrintSweepsBox = IntegerText(kMaxPrintInterval);
    return r;
  }

  double hitCriterion = state.HitCriterion;  // an empty box keeps the previous criterion
  if (!entries.MinErrorBox.empty()) {
    const NumberResult criterion = TextToNumber(entries.MinErrorBox, separators);
    if (!criterion.Ok()) return UnexpectedError(criterion.Error);
    hitCriterion = criterion.Value;
  }

  std::int32_t maxEpochs = state.MaxEpochs;
  std::int32_t progressMaximum = 0;
  if (stopAtMaxEpochs) {
    // A continued run trains as many further epochs as the box says.
    const WholeNumberResult limit =
        ToWholeNumber(fresh ? sweeps.Value : sweeps.Value + static_cast<double>(state.EpochsDone));
    if (!limit.Ok()) return UnexpectedError(limit.Error);
    maxEpochs = limit.Value;
    // The bar counts the epochs this run trains: the box's number rounded. For a continued run
    // the sum is rounded instead, which differs by one at an exact half (2.5 after 1 epoch trains
    // 3 more), so the bar takes the run's own count and never passes its maximum.
    progressMaximum = fresh ? maxEpochs : maxEpochs - state.EpochsDone;
  }

  if (fresh) {
    // When the hidden layer cannot be allocated after the direct connections were, the old
    // direct connections are put back, so lack of memory changes nothing either.
    Matrix previousDirect;
    bool directReplaced = false;
    try {
      if (entries.ConnectionYes) {
        previousDirect = std::move(state.InputOutputWeights);
        directReplaced = true;
        allocation.DirectConnections(state);
      }
      allocation.HiddenLayer(state, numHidden);
    } catch (const std::bad_alloc&) {
      if (directReplaced) state.InputOutputWeights = std::move(previousDirect);
      return OutOfMemory();
    }
    state.DirectConnections = entries.ConnectionYes;
  }

  state.StopAtMaxEpochs = stopAtMaxEpochs;
  state.StopAtAllHits = stopAtAllHits;
  state.LearningRate = rate.Value;
  state.PrintInterval = print.Value;
  state.HitCriterion = hitCriterion;
  state.MaxEpochs = maxEpochs;

  ValidationResult result;
  result.Ok = true;
  result.ProgressMaximum = progressMaximum;
  return result;
}

PrintoutTexts FormatPrintout(const Printout& printout, const NumberSeparators& separators) {
  PrintoutTexts texts;
  texts.Epochs = "Epochs: " + IntegerText(printout.EpochsDone);
  texts.TotalSSE = "Total SSE: " + StandardText(printout.TotalSSE, separators);
  if (printout.ShowChange) texts.Change = "Change in SSE: " + ScientificText(printout.SSEChange, separators);
  texts.Hits = "  Hits: " + StandardText(printout.Hits, separators);
  texts.Misses = "Misses: " + StandardText(printout.Misses, separators);
  return texts;
}

UserMessage DivergedMessage(std::int32_t epoch) {
  return UserMessage{"The total sum of squared error is no longer a number at epoch " + IntegerText(epoch) +
                         ": the weights have diverged.\rA lower learning rate and new start values (Start Training) "
                         "will help.",
                     "Training Diverged", MessageIcon::Exclamation, MessageButtons::Ok};
}

RunEnd RunTraining(NetworkState& state, TrainingObserver& observer, std::int32_t progressMaximum) {
  observer.RunStarted(state.StopAtMaxEpochs, progressMaximum);
  if (state.FreshStart) state.EpochsDone = 0;
  ApplyNetworkType(state);
  // From here the figures, responses and weights are this network's: a report may be written.
  if (state.NetworkBuiltForPatterns) state.NetworkTrainedForPatterns = true;

  // A new network (or the first run on a generalisation file) starts its curve at epoch 0.
  if (state.EpochsDone == 0) {
    state.SSEHistoryCount = 1;
    state.SSEHistory[1] = SSEEntry{0.0, MeasureNetwork(state).TotalSSE};
    state.HistoryProblem = state.ProblemsRead;
  }

  // Local state of the run. The counter since the last printout never passes PrintInterval.
  double previousSSE = state.SSEHistory[static_cast<std::size_t>(state.SSEHistoryCount)].SSE;
  double sseChange = 0.0;
  std::int32_t sinceLastPrint = 0;
  std::int32_t progressValue = 0;

  RunEnd reason = RunEnd::StoppingRule;
  bool ended = false;
  while (!ended) {
    ++state.EpochsDone;
    ++sinceLastPrint;
    if (state.StopAtMaxEpochs) ++progressValue;

    const Measurement measured = TrainEpochAndMeasure(state);
    state.Hits = static_cast<std::int16_t>(measured.Hits);
    state.TotalSSE = measured.TotalSSE;
    observer.EpochTick(progressValue);

    if (sinceLastPrint == state.PrintInterval) {
      sseChange = previousSSE - state.TotalSSE;
      sinceLastPrint = 0;
      previousSSE = state.TotalSSE;

      Printout printout = CurrentFigures(state, sseChange);
      if (printout.ShowChange) printout.ChangeColour = sseChange > 0 ? BoxColour::Green : BoxColour::Red;
      observer.PrintedOut(printout);
      AppendHistory(state);
    }

    if (state.StopAtMaxEpochs && state.EpochsDone == state.MaxEpochs) ended = true;
    if (state.StopAtAllHits && state.Hits == state.NumTargetValues) ended = true;
    if (observer.StopRequested() && !ended) {
      ended = true;
      reason = RunEnd::StopRequested;
    }
    // The epoch count is 32-bit: a run on the all-hits rule alone ends before it would wrap.
    if (state.EpochsDone == std::numeric_limits<std::int32_t>::max()) ended = true;
    // Weights that have run off to infinity give NaN from here on: training further changes
    // nothing, so the run ends at once, whatever else held at this epoch.
    if (!std::isfinite(state.TotalSSE)) {
      ended = true;
      reason = RunEnd::Diverged;
    }
  }

  // The last epoch is recorded unless a printout recorded it already.
  if (sinceLastPrint > 0 && sinceLastPrint < state.PrintInterval) AppendHistory(state);

  Printout figures = CurrentFigures(state, sseChange);
  figures.HitsColour = HitsBoxColour(state);
  observer.RunEnded(figures);
  observer.RunEndedBecause(reason, state.EpochsDone);
  return reason;
}

}  // namespace quorvel
