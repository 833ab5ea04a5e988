#pragma once
// The pace of a training run the Explore page watches: pause and resume, a step of one epoch or
// of one pattern, and a number of epochs a second. The run itself never changes: it only waits,
// inside the setup page's observer, between two epochs, so a paused run trains on exactly as an
// unpaused one. A step of one pattern trains a copy of the network, which the views then show;
// the network itself moves on only by whole epochs of the run.

#include <QElapsedTimer>
#include <QGroupBox>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/network_state.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace quorvel {

class RunPace : public QGroupBox {
  Q_OBJECT
 public:
  // Most epochs a second that a paced run trains; 0 stands for as fast as possible.
  static constexpr int kMostEpochsPerSecond = 1000;

  explicit RunPace(QWidget* parent = nullptr);
  ~RunPace() override;
  // Space pauses and resumes, Right steps an epoch while the run is held: the page hands on the
  // keys that the control with the focus has no use for. True when the key was used.
  bool Key(int key);
  // The network of the run, which Step Pattern copies.
  std::function<const NetworkState&()> Network;

  // A run starts or ends (the pace and the pause stay as set).
  void RunStarted();
  void RunEnded();
  // The run trained this epoch; cheap, called at every epoch.
  void EpochDone(std::int32_t epochsDone) {
    epoch_ = epochsDone;
    ++epochsSinceBase_;
  }
  // How long the run waits now: 0, milliseconds, or RunWatcher::kHoldRun (see there).
  int Hold();
  // True when the run goes on at full pace, unheld: Hold would answer 0 with nothing to do.
  bool Unpaced() const { return unpaced_; }

  bool Paused() const { return paused_; }
  // Whether the run waits for the user now (paused at an epoch).
  bool Holding() const { return holding_; }
  std::int32_t HeldEpoch() const { return epoch_; }
  void SetPaused(bool paused);
  // One more epoch, then paused again. Only while Holding().
  void StepEpoch();
  // One pattern's update on the copy the views show; the last pattern of the epoch lets the
  // run train the epoch instead. Returns false when not holding or the copy cannot be made.
  bool StepPattern(const NetworkState& state);
  // The network as the patterns stepped left it, or null when no pattern was stepped since the
  // run last moved on.
  const NetworkState* Stepped() const { return stepped_.get(); }
  // Patterns stepped in the epoch held (0 when none), and the last one's number.
  int PatternsStepped() const { return patternsStepped_; }
  int LastSteppedPattern() const;
  int EpochsPerSecond() const;
  void SetEpochsPerSecond(int epochsPerSecond);

 signals:
  // The run began to wait for the user at an epoch, or the views must show a stepped pattern.
  void ShowHeld();

 private:
  void ShowStatus();
  void UpdateUnpaced() { unpaced_ = !paused_ && !holding_ && stepsLeft_ == 0 && rate_value_ == 0; }
  void RestartSchedule();
  void MoveOn();

  QPushButton* pause_ = nullptr;
  QPushButton* stepEpoch_ = nullptr;
  QPushButton* stepPattern_ = nullptr;
  QSpinBox* rate_ = nullptr;
  QLabel* status_ = nullptr;

  bool running_ = false;
  bool unpaced_ = true;
  int rate_value_ = 0;  // the pace box's value, read at every epoch
  bool paused_ = false;
  bool holding_ = false;
  int stepsLeft_ = 0;
  std::int32_t epoch_ = 0;
  // The schedule of a paced run: epochs trained since `base_` started.
  QElapsedTimer base_;
  std::int64_t epochsSinceBase_ = 0;
  std::unique_ptr<NetworkState> stepped_;
  int patternsStepped_ = 0;
};

}  // namespace quorvel
