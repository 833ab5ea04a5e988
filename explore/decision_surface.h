#pragma once
// The Explore page's decision surface of one unit over two inputs.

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

// One unit's activity over two inputs, as a colour map with a legend, and the patterns as dots
// coloured by their target.
class DecisionSurface : public ExploreView {
  Q_OBJECT
 public:
  // Cells across and down.
  static constexpr int kCells = 128;
  // Share of each range's span added on both sides of the patterns' rectangle.
  static constexpr double kMargin = 0.1;

  explicit DecisionSurface(QWidget* parent = nullptr);
  // Computes the surface of `layer` unit `unit` over inputs xInput and yInput, the other inputs
  // held at pattern `heldPattern`'s values (0 if there is none).
  void Refresh(const NetworkState& state, NetworkView& view, Layer layer, int unit, int xInput, int yInput,
               int heldPattern);
  void Render(QPainter& painter, const QSize& size) const override;

  // The plot area for a picture of `size`, and where input values (x, y) fall in it.
  QRectF PlotArea(const QSize& size) const;
  QPointF PixelFor(const QSize& size, double x, double y) const;
  // The ranges shown (patterns' rectangle plus margin).
  const SurfaceRequest& Request() const { return request_; }
  const std::vector<double>& Cells() const { return cells_; }
  // The round values an axis from `low` to `high` is labelled at.
  static std::vector<double> Ticks(double low, double high);
  // One pattern's marker at `at`, its shape and colour by its target.
  static void DrawMarker(QPainter& painter, QPointF at, double target);

 private:
  void DrawPatternMarkers(QPainter& painter, const QSize& size) const;
  void DrawTicks(QPainter& painter, const QSize& size) const;
  struct Dot {
    double X = 0.0, Y = 0.0, Target = 0.0;
  };
  SurfaceRequest request_;
  std::vector<double> cells_;
  QImage image_;
  std::vector<Dot> dots_;
  QString title_, xLabel_, yLabel_, heldNote_;
  bool ready_ = false;
};

}  // namespace quorvel
