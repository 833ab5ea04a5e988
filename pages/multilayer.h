#pragma once
// The setup page: the user shapes the network for the loaded pattern file, starts or continues a
// training run and watches its progress in the status panel.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/training_run.h"
#include "frame/page.h"
#include "explore/explore_watch.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class App;
class ProgressBar;
class Slider;
class UpDown;

class Multilayer : public Page, private TrainingObserver {
  Q_OBJECT
 public:
  // Design size of the page's window in twips.
  static constexpr int kDesignWidth = 14265;
  static constexpr int kDesignHeight = 9735;
  // Shortest time between two redraws of the status panel while a run is in progress.
  static constexpr int kRedrawIntervalMs = 33;

  // Loads the page: every setting gets its default, and on a fresh start the network tables are
  // sized for the loaded pattern file.
  explicit Multilayer(App& app, QWidget* parent = nullptr);
  ~Multilayer() override;

  // True while a training run started from this page is in progress.
  bool RunInProgress() const { return running_; }
  // The setup entries as the user left them (the Explore page's repeated runs train with them).
  TrainingEntries CurrentEntries() const { return Entries(); }
  // Shows a network just opened from a network file as a finished run leaves the page: every
  // control takes the state's setting, Continue Training and Test Recall are shown, and the
  // status panel shows the last figures (FreshStart is cleared by the opening).
  void ShowOpenedNetwork();

 protected:
  // The activation refresh: start-range labels, status panel, file label, frame start-up.
  void OnActivate() override;
  // While a run is in progress: swallows user input to every window (except the Stop button and
  // Escape, which stop the run), the closing of any page and the activation of other windows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Load();

  // Handlers, named after their control and event.
  void OptionDeltaClick(int index);
  void LRateSliderScroll();
  void MinErrorSliderClick();
  void StartTrainingClick();
  void ContinueClick();
  void TestRecallClick();
  void Command2Click();
  void StopTrainingClick();

  // The setup entries as the user left them.
  TrainingEntries Entries() const;
  // Validates the entries; on a refusal shows the message and rewrites the boxes it names.
  std::optional<ValidationResult> Validate();
  // Runs training with this page as the observer, input held off until the run ends; says why it ended.
  RunEnd Run(std::int32_t progressMaximum);

  void ClearStatusPanel();
  void SetBoxColour(QLabel* box, BoxColour colour);
  void ShowPrintout(const Printout& printout, bool withColours);
  void RedrawDuringRun();
  // Tells the watcher of the epoch just trained and waits as long as its pace asks.
  void PaceEpoch();
  // The watching Explore page, if it is still there.
  bool Watcher() const { return watcher_ != nullptr && !watcherPage_.isNull(); }

  // TrainingObserver.
  void RunStarted(bool progressShown, std::int32_t progressMaximum) override;
  void EpochTick(std::int32_t progressValue) override;
  void PrintedOut(const Printout& printout) override;
  bool StopRequested() override;
  void RunEnded(const Printout& final) override;

  App& app_;

  QLabel* label1_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  QLabel* label3_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  std::array<QRadioButton*, 4> optionDelta_{};
  QGroupBox* hiddenUnitFrame_ = nullptr;
  QLineEdit* hiddenUnitsBox_ = nullptr;
  UpDown* hiddenUnitsUpDown_ = nullptr;
  QLabel* label2_ = nullptr;
  QFrame* picture2_ = nullptr;
  QRadioButton* connectionYes_ = nullptr;
  QRadioButton* connectionNo_ = nullptr;
  QGroupBox* frame3_ = nullptr;
  QRadioButton* optionRandom_ = nullptr;
  QRadioButton* optionNotRandom_ = nullptr;
  QGroupBox* frame4_ = nullptr;
  QRadioButton* optionFreeze_ = nullptr;
  QRadioButton* optionNoFreeze_ = nullptr;
  QGroupBox* frame6_ = nullptr;
  QRadioButton* optionDefaultWts_ = nullptr;
  QRadioButton* optionNoDefaultWts_ = nullptr;
  QGroupBox* frame5_ = nullptr;
  QRadioButton* optionDefaultBias_ = nullptr;
  QRadioButton* optionNoDefaultBias_ = nullptr;
  QLabel* weightTitle_ = nullptr;
  QLabel* maxWtLabel_ = nullptr;
  QLabel* minWtLabel_ = nullptr;
  QLabel* wtSignLabel_ = nullptr;
  QLabel* biasTitle_ = nullptr;
  QLabel* maxBiasLabel_ = nullptr;
  QLabel* minBiasLabel_ = nullptr;
  QLabel* biasSignLabel_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  Slider* lRateSlider_ = nullptr;
  QLineEdit* lRateBox_ = nullptr;
  QLabel* minErrorLabel_ = nullptr;
  Slider* minErrorSlider_ = nullptr;
  QLineEdit* minErrorBox_ = nullptr;
  QGroupBox* convergenceFrame_ = nullptr;
  std::array<QCheckBox*, 2> check1_{};
  QLabel* maxSweepsLabel_ = nullptr;
  QLineEdit* sweepsBox_ = nullptr;
  UpDown* sweepsUpDown_ = nullptr;
  QLabel* printSweepsLabel_ = nullptr;
  QLineEdit* printSweepsBox_ = nullptr;
  UpDown* printSweepsUpDown_ = nullptr;
  std::array<QLabel*, 6> picture1_{};  // 1..5 used
  ProgressBar* epochProgress_ = nullptr;
  QPushButton* startTraining_ = nullptr;
  QPushButton* continue_ = nullptr;
  QPushButton* testRecall_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* stopTraining_ = nullptr;
  QPushButton* exploreButton_ = nullptr;  // opens the Explore page (ours, in free space)

  // State of the run in progress (the page's controls aside, the page keeps nothing between runs).
  bool running_ = false;
  bool stopRequested_ = false;
  QElapsedTimer runClock_;
  qint64 lastRedrawNs_ = 0;
  qint64 lastClockCheckNs_ = 0;
  int epochsPerClockCheck_ = 1;
  int epochsToClockCheck_ = 1;
  std::int32_t progressValue_ = 0;
  QPointer<QWidget> deferredActivation_;
  // The Explore page open when the run started, which follows the run live.
  QPointer<QWidget> watcherPage_;
  RunWatcher* watcher_ = nullptr;
  // Wakes the wait of a paced run when its next epoch is due.
  QTimer paceTimer_;
  std::optional<Printout> pendingPrintout_;
  std::optional<BoxColour> pendingChangeColour_;
  std::optional<BoxColour> pendingHitsColour_;
};

}  // namespace quorvel
