#pragma once
// What the setup page tells an open Explore page about a training run in progress, so that its
// views follow the run live. The run calls these on the user-interface thread from inside its
// click handler; a watcher that is hidden does nothing in them.

#include <QObject>
#include <cstdint>

#include "engine/training_run.h"

namespace quorvel {

class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  // A run starts (fresh or continued) on the network now in the state.
  virtual void WatchRunStarted() = 0;
  // A printout of the run; called as often as the run prints, so it must cost next to nothing.
  virtual void WatchPrintout(const Printout& printout) = 0;
  // The setup page is about to let the window system repaint (about 30 times a second); the
  // watcher redraws its views from the state at most about 20 times a second.
  virtual void WatchRedraw() = 0;
  // The run ended; `stoppedByUser` when the Stop button or Escape ended it.
  virtual void WatchRunEnded(const Printout& final, bool stoppedByUser) = 0;
  // Once per epoch, after its printout and the stopping rules: the epoch's number and total SSE.
  // Called at every epoch of the run, so it must cost next to nothing. Answers whether the run
  // waits before its next epoch: 0 goes on at once; a positive number waits about that many
  // milliseconds; kHoldRun waits for the next user input. After a wait the run asks WatchHold,
  // until it answers 0. Events go through during a wait, so the watcher's controls, Stop
  // Training and Escape work as at any time of a run.
  virtual int WatchEpoch(std::int32_t epochsDone, double totalSSE) = 0;
  virtual int WatchHold() = 0;
  static constexpr int kHoldRun = -1;
  // Whether user input to `target` goes through while the run holds input off everywhere else:
  // true for the watcher's own controls, which only choose what the views show.
  virtual bool AcceptsInputDuringRun(const QObject* target) const = 0;
};

}  // namespace quorvel
