#pragma once
// The Explore page: the network drawn, its decision surface, the error curve and repeated runs,
// over the same NetworkState as every page. It never writes the network: its pictures come from
// a NetworkView of its own. The one setting it writes is the generator's seed mode ("seed: from
// the clock / fixed N"), which the next training run on the setup page uses.

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "frame/page.h"
#include "explore/explore_host.h"
#include "explore/explore_watch.h"
#include "explore/picture_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace quorvel {

class DecisionSurface;
class ErrorCurve;
class ExploreView;
class LearnedViews;
class NetworkDiagram;
class RepeatedRunsBatch;
class RepeatedRunsView;
class RunPace;
class FullScreenView;
struct RepeatedRunOutcome;

class Explore : public Page, public RunWatcher {
  Q_OBJECT
 public:
  // Design size of the page's window in twips.
  static constexpr int kDesignWidth = 15120;
  static constexpr int kDesignHeight = 10605;
  // Shortest time between two live redraws during a run.
  static constexpr int kLiveIntervalMs = 50;
  // Longest time between two live redraws, however costly a redraw is.
  static constexpr int kSlowestLiveIntervalMs = 500;
  // The views, in the order of their tabs.
  enum class ViewId { Diagram, Surface, Curve, Weights, Fields, Tree, Map, Runs };
  static constexpr int kViewCount = 8;

  explicit Explore(ExploreHost& host, QWidget* parent = nullptr);
  ~Explore() override;

  // Asks for the name of a file to save; returns an empty name when the user cancels. By
  // default a file dialog; tests replace it.
  std::function<QString(const QString& caption, const QString& suggestedName, const QString& filter)> AskFileName;

  // How Save Picture asks for the file, its type and the picture's size; tests replace it.
  PictureQuestions Pictures;

  // Brings every view up to date with the state (only the view on show is computed).
  void RefreshViews();
  // Number of times a view was computed since the page was made (to see that a hidden or
  // closed page costs nothing).
  int ComputeCount() const { return computeCount_; }

  void ShowView(ViewId view);
  ExploreView* View(ViewId view) const;
  NetworkDiagram* Diagram() const { return diagram_; }
  DecisionSurface* Surface() const { return surface_; }
  ErrorCurve* Curve() const { return curve_; }
  RepeatedRunsView* Runs() const { return runsView_; }
  RepeatedRunsBatch* Batch() const { return batch_; }
  RunPace* Pace() const { return pace_; }
  // The window F11 shows the view on show in, full screen.
  FullScreenView* FullScreen() const { return fullScreen_; }
  // The weight diagram, receptive fields, cluster tree and components map.
  LearnedViews* Learned() const { return learned_; }

  // The take-away actions on the view on show, to the given file (the buttons ask for it).
  bool SavePictureTo(const QString& path);
  // The view on show as a picture of that type and size (SVG: the view's own size).
  bool SavePictureAs(const QString& path, PictureType type, const QSize& size);
  void SavePictureClick();
  void CopyPicture();
  bool SaveHistoryTo(const QString& path);
  bool SaveResponsesTo(const QString& path);
  bool SaveEveryEpochTo(const QString& path);
  // The numbers of the view on show as CSV (false, saying so, when it has none).
  bool SaveNumbersTo(const QString& path);

  // RunWatcher.
  void WatchRunStarted() override;
  void WatchPrintout(const Printout& printout) override;
  void WatchRedraw() override;
  int WatchEpoch(std::int32_t epochsDone, double totalSSE) override;
  int WatchHold() override;
  void WatchRunEnded(const Printout& final, bool stoppedByUser) override;
  bool AcceptsInputDuringRun(const QObject* target) const override;

 protected:
  void OnActivate() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  // The network the views show: the run's, or the copy that Step Pattern trains.
  const NetworkState& Shown() const;
  void ShowHeld();
  // Whether the state's history and trained weights are of a problem read before the current one.
  bool OfAnotherProblem() const;
  void ForgetAnotherProblem();
  void FillChoices();
  void RefreshView(ViewId view);
  bool Showing() const;
  void SetRunInProgress(bool running);
  void ShowSeed();
  void SeedModeChanged();
  bool SaveFile(const QString& path, const QString& title, const std::function<std::optional<QString>()>& save);
  void AskAndSave(const QString& caption, const QString& suggested, const QString& filter,
                  const std::function<bool(const QString&)>& save);
  void TrainRunsClick();
  void RunsDone(const std::vector<RepeatedRunOutcome>& outcomes);
  void LoadSeedClick();

  ExploreHost& app_;
  QWidget* area_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  NetworkDiagram* diagram_ = nullptr;
  DecisionSurface* surface_ = nullptr;
  ErrorCurve* curve_ = nullptr;
  RepeatedRunsView* runsView_ = nullptr;
  QSpinBox* patternBox_ = nullptr;
  QComboBox* unitBox_ = nullptr;
  QComboBox* xInputBox_ = nullptr;
  QComboBox* yInputBox_ = nullptr;
  QCheckBox* logScale_ = nullptr;
  QPushButton* savePicture_ = nullptr;
  QPushButton* copyPicture_ = nullptr;
  QPushButton* saveHistory_ = nullptr;
  QPushButton* saveResponses_ = nullptr;
  QPushButton* saveEpochs_ = nullptr;
  QPushButton* saveNumbers_ = nullptr;
  LearnedViews* learned_ = nullptr;
  QRadioButton* seedFromClock_ = nullptr;
  QRadioButton* seedFixed_ = nullptr;
  QLineEdit* seedBox_ = nullptr;
  QLabel* lastSeedLabel_ = nullptr;
  QSpinBox* runsBox_ = nullptr;
  QPushButton* trainRuns_ = nullptr;
  QPushButton* cancelRuns_ = nullptr;
  QProgressBar* runsProgress_ = nullptr;
  QListWidget* stuckSeeds_ = nullptr;
  QPushButton* loadSeed_ = nullptr;
  RepeatedRunsBatch* batch_ = nullptr;
  RunPace* pace_ = nullptr;
  FullScreenView* fullScreen_ = nullptr;
  // The problem the repeated runs on show were trained on.
  std::uint64_t runsProblem_ = 0;

  std::unique_ptr<class NetworkView> view_;
  bool running_ = false;
  bool filling_ = false;
  bool stale_[kViewCount] = {true, true, true, true, true, true, true, true};
  int computeCount_ = 0;
  QElapsedTimer sinceLive_;
  // Time between live redraws: at least kLiveIntervalMs, and long enough that computing and
  // painting a view takes no more than a twentieth of the run's time (up to kSlowestLiveIntervalMs).
  qint64 liveIntervalMs_ = kLiveIntervalMs;
  // Layer sizes the choices were filled for.
  int filledFor_[3] = {-1, -1, -1};
};

}  // namespace quorvel
