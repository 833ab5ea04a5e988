#pragma once
// The Explore page's error curve.

#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/network_state.h"
#include "engine/network_view.h"
#include "explore/epoch_record.h"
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
  // The epoch axis on a logarithmic scale (from epoch 1), or a linear one.
  void SetLogarithmicEpochs(bool logarithmic);
  bool LogarithmicEpochs() const { return logEpochs_; }
  // Shows only the epochs from..to (a drag across the curve chooses them); Unzoom shows all again
  // (a double-click does).
  void Zoom(double fromEpoch, double toEpoch);
  void Unzoom();
  std::optional<std::pair<double, double>> Zoomed() const { return zoom_; }
  // The plot area of a picture of `size`, and the epoch at pixel column x of it (as last drawn
  // on the screen).
  static QRectF PlotArea(const QSize& size);
  double EpochAtX(double x) const;
  // The top of the linear SSE axis for a largest value: a round number (1, 2 or 5 times a power
  // of ten per tick, at most ten ticks) as close above it as such ticks allow.
  static double RoundAxisTop(double largest, double* step = nullptr);
  void Render(QPainter& painter, const QSize& size) const override;

  // The points drawn, in epoch order: the history, then live points past its last epoch.
  std::vector<SSEEntry> Points() const;
  // The SSE of every epoch of the runs watched, which the curve draws where it has them.
  EpochRecord& Record() { return record_; }
  const EpochRecord& Record() const { return record_; }
  // Forgets the history and the record (a new problem was read).
  void Clear();
  // The note on how the last run ended, or empty.
  const QString& StopNote() const { return stopNote_; }
  std::optional<double> StopEpoch() const { return stopEpoch_; }

 private:
  // The curve's line for the plot area `area` with the scales given: every epoch of the record
  // as the lowest and highest of each pixel column, after the history before the record.
  // The epoch axis of a drawing: the epochs shown and how they map to pixels.
  struct EpochAxis {
    double Low = 0.0, High = 1.0;
    bool Log = false;
    QRectF Area;
    double X(double epoch) const;
    double EpochAt(double x) const;
  };
  EpochAxis AxisFor(const QRectF& area, double maxEpoch) const;
  template <class Y>
  QPolygonF Line(const std::vector<SSEEntry>& points, const EpochAxis& axis, Y yOf) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool logEpochs_ = false;
  std::optional<std::pair<double, double>> zoom_;
  mutable EpochAxis shownAxis_;
  std::optional<double> dragFrom_, dragTo_;  // pixel columns of a drag in progress

  EpochRecord record_;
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
