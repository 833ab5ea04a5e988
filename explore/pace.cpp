/*
 * Decides how long a training run waits between epochs and shows that state in a row of buttons.
 * The run reports an epoch through EpochDone and asks Hold how long to wait. Buttons and keys only
 * change paused_, stepsLeft_ or the rate; the run obeys at its next call to Hold, which also sets
 * and clears holding_. Whatever changes one of these must finish with ShowStatus or UpdateUnpaced,
 * or the unpaced_ shortcut goes stale. Pattern steps train the private copy stepped_, which is
 * dropped when the run moves on, starts or ends.
 */
#include "explore/pace.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <new>

#include "engine/activation.h"
#include "engine/training_epoch.h"
#include "explore/explore_watch.h"

namespace quorvel {
namespace {

// A paced run this far behind its schedule (a slow epoch, a busy machine) starts the schedule
// again instead of rushing through the epochs it missed.
constexpr std::int64_t kMostBehindNs = 250'000'000;

}  // namespace

RunPace::RunPace(QWidget* parent) : QGroupBox(QStringLiteral("Pace Of The Run"), parent) {
  auto* grid = new QGridLayout(this);
  pause_ = new QPushButton(QStringLiteral("Pause"));
  pause_->setObjectName(QStringLiteral("PauseRun"));
  pause_->setToolTip(QStringLiteral("Pause or resume the run (Space); paused before a run, the run waits after its "
                                    "first epoch"));
  stepEpoch_ = new QPushButton(QStringLiteral("Step Epoch"));
  stepEpoch_->setObjectName(QStringLiteral("StepEpoch"));
  stepEpoch_->setToolTip(QStringLiteral("Train one epoch and pause again (Right arrow)"));
  stepPattern_ = new QPushButton(QStringLiteral("Step Pattern"));
  stepPattern_->setObjectName(QStringLiteral("StepPattern"));
  stepPattern_->setToolTip(QStringLiteral("Show the network after the next pattern's weight change"));
  rate_ = new QSpinBox;
  rate_->setObjectName(QStringLiteral("PaceBox"));
  rate_->setRange(0, kMostEpochsPerSecond);
  rate_->setSpecialValueText(QStringLiteral("as fast as possible"));
  rate_->setSuffix(QStringLiteral(" epochs a second"));
  rate_->setValue(0);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("PaceStatus"));
  status_->setWordWrap(true);
  // One row under the pictures: the buttons, the pace, and what the run does now.
  grid->setContentsMargins(6, 2, 6, 2);
  grid->addWidget(pause_, 0, 0);
  grid->addWidget(stepEpoch_, 0, 1);
  grid->addWidget(stepPattern_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Pace:")), 0, 3);
  grid->addWidget(rate_, 0, 4);
  grid->addWidget(status_, 0, 5);
  grid->setColumnStretch(5, 1);
  status_->setMinimumWidth(120);

  connect(pause_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
  connect(stepEpoch_, &QPushButton::clicked, this, &RunPace::StepEpoch);
  connect(stepPattern_, &QPushButton::clicked, this, [this] {
    if (Network) StepPattern(Network());
  });
  // A new rate needs a new schedule: 100 epochs done in 10 s at 10 a second would be due at 100 s
  // at 1 a second, and the run would stall for 90 s.
  connect(rate_, &QSpinBox::valueChanged, this, [this](int value) {
    rate_value_ = value;
    RestartSchedule();
    ShowStatus();
  });
  ShowStatus();
}

RunPace::~RunPace() = default;

bool RunPace::Key(int key) {
  if (key == Qt::Key_Space) {
    SetPaused(!paused_);
    return true;
  }
  if (key == Qt::Key_Right && holding_) {
    StepEpoch();
    return true;
  }
  return false;
}

void RunPace::RunStarted() {
  running_ = true;
  holding_ = false;
  stepsLeft_ = 0;
  stepped_.reset();
  patternsStepped_ = 0;
  RestartSchedule();
  ShowStatus();
}

void RunPace::RunEnded() {
  running_ = false;
  holding_ = false;
  stepsLeft_ = 0;
  stepped_.reset();
  patternsStepped_ = 0;
  ShowStatus();
}

int RunPace::Hold() {
  // A requested step outranks the pause. The count drops before MoveOn, because the refresh in
  // there computes unpaced_ from stepsLeft_.
  if (stepsLeft_ > 0) {
    --stepsLeft_;
    MoveOn();
    return 0;
  }
  if (paused_) {
    // While the run is held this branch can be reached many times; only the first refreshes the
    // status and emits ShowHeld. holding_ is set before the signal, so a slot that asks Holding()
    // gets true.
    if (!holding_) {
      holding_ = true;
      ShowStatus();
      emit ShowHeld();
    }
    return RunWatcher::kHoldRun;
  }
  // Resumed by the user: MoveOn starts a fresh schedule, so the time spent paused does not count
  // as delay.
  if (holding_) MoveOn();
  const int rate = EpochsPerSecond();
  if (rate <= 0) return 0;
  // Epoch n of the schedule is due n / rate seconds after base_ started. At 4 a second, 2 epochs
  // are due at 500 ms; asked at 430.2 ms, the run waits 69.8 ms, rounded up to 70 so that it does
  // not wake early.
  const std::int64_t due = epochsSinceBase_ * 1'000'000'000 / rate;
  const std::int64_t now = base_.nsecsElapsed();
  if (now >= due) {
    if (now - due > kMostBehindNs) RestartSchedule();
    return 0;
  }
  return static_cast<int>((due - now + 999'999) / 1'000'000);
}

void RunPace::SetPaused(bool paused) {
  paused_ = paused;
  ShowStatus();
}

// Only notes the wish: the run stays held until its next Hold uses up the step, and with paused_
// still set the Hold after that epoch holds again. Repeated clicks before then count as one step.
void RunPace::StepEpoch() {
  if (!holding_) return;
  stepsLeft_ = 1;
  UpdateUnpaced();
}

bool RunPace::StepPattern(const NetworkState& state) {
  if (!holding_ || stepsLeft_ > 0) return false;
  if (!stepped_) {
    try {
      stepped_ = std::make_unique<NetworkState>(state);
    } catch (const std::bad_alloc&) {
      // Written straight to the label, as ShowStatus would replace the message. stepped_ is still
      // null, so a later click tries the copy again.
      status_->setText(QStringLiteral("Paused at epoch %1: there is not enough memory for a copy of the network to "
                                      "step patterns on.")
                           .arg(epoch_));
      return false;
    }
    // The same order the run's next epoch takes, drawn from a copy of its generator.
    SetPatternOrder(*stepped_);
    patternsStepped_ = 0;
  }
  // With 3 patterns, the first two calls train the copy and the third releases the run for the
  // real epoch.
  if (patternsStepped_ + 1 >= stepped_->NumPatterns) {
    // The epoch's last pattern: the run trains the whole epoch, which ends where the copy would.
    StepEpoch();
    return true;
  }
  ++patternsStepped_;
  ComputeForwardPass(*stepped_, stepped_->PatternOrder[static_cast<std::size_t>(patternsStepped_)]);
  TrainPattern(*stepped_);
  ShowStatus();
  emit ShowHeld();
  return true;
}

int RunPace::LastSteppedPattern() const {
  if (!stepped_ || patternsStepped_ < 1) return 0;
  return stepped_->PatternOrder[static_cast<std::size_t>(patternsStepped_)];
}

int RunPace::EpochsPerSecond() const { return rate_value_; }

void RunPace::SetEpochsPerSecond(int epochsPerSecond) {
  rate_->setValue(std::clamp(epochsPerSecond, 0, kMostEpochsPerSecond));
}

void RunPace::RestartSchedule() {
  base_.start();
  epochsSinceBase_ = 0;
}

// The run leaves the epoch it was held at: the copy of stepped patterns is of no use any more.
void RunPace::MoveOn() {
  holding_ = false;
  stepped_.reset();
  patternsStepped_ = 0;
  RestartSchedule();
  ShowStatus();
}

void RunPace::ShowStatus() {
  UpdateUnpaced();
  pause_->setText(paused_ ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  stepEpoch_->setEnabled(holding_);
  stepPattern_->setEnabled(holding_);
  QString text;
  if (!running_)
    text = paused_ ? QStringLiteral("Paused: the next run waits after its first epoch.")
                   : QStringLiteral("No run in progress.");
  else if (holding_ && patternsStepped_ > 0)
    text = QStringLiteral("Paused at epoch %1, after pattern %2 (%3 of %4 patterns of the next epoch).")
               .arg(epoch_)
               .arg(LastSteppedPattern())
               .arg(patternsStepped_)
               .arg(stepped_->NumPatterns);
  else if (holding_)
    text = QStringLiteral("Paused at epoch %1.").arg(epoch_);
  else if (EpochsPerSecond() > 0)
    text = QStringLiteral("Training at %1 epochs a second.").arg(EpochsPerSecond());
  else
    text = QStringLiteral("Training as fast as possible.");
  status_->setText(text);
}

}  // namespace quorvel
