#pragma once
// The Explore page's error curve.

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/network_state.h"
#include "engine/network_view.h"
#include "explore/explore_view.h"

namespace quorvel {

// Total SSE against epochs: the SSE history and the live printouts of a run, on a linear or a
// logarithmic scale, with the epoch where the run stopped and why.
class ErrorCurve : public ExploreView {
  Q_OBJECT
 public:
  // Most live points kept; beyond it every other one is dropped and the spacing doubles.
  static constexpr int kMostLivePoints = 20000;

  explicit ErrorCurve(QWidget* parent = nullptr);
  // Takes the SSE history, the last epoch and, between runs, how the last run ended.
  void Refresh(const NetworkState& state);
  // A run starts: live points are gathered from here on.
  void RunStarted();
  // A printout of the run in progress; cheap, called as often as the run prints.
  void AddPrintout(std::int32_t epoch, double totalSSE);
  // The run ended; `stoppedByUser` when the user stopped it. Computes nothing: the next Refresh
  // shows it.
  void RunEnded(bool stoppedByUser);
  void SetLogarithmic(bool logarithmic);
  bool Logarithmic() const { return logarithmic_; }
  void Render(QPainter& painter, const QSize& size) const override;

  // The points drawn, in epoch order: the history, then live points past its last epoch.
  std::vector<SSEEntry> Points() const;
  // The note on how the last run ended, or empty.
  const QString& StopNote() const { return stopNote_; }
  std::optional<double> StopEpoch() const { return stopEpoch_; }

 private:
  std::vector<SSEEntry> history_;
  std::vector<SSEEntry> live_;
  std::optional<SSEEntry> last_;  // the last epoch, where the history did not record it
  bool running_ = false;
  bool stoppedByUser_ = false;
  int liveStride_ = 1;
  int liveSkipped_ = 0;
  bool logarithmic_ = false;
  QString stopNote_;
  std::optional<double> stopEpoch_;
};

}  // namespace quorvel
