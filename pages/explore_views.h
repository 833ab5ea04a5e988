#pragma once
// The Explore page's pictures, each its own view: the network diagram, the decision surface and
// the error curve. A view draws from a model of its own, built by Refresh from NetworkState and a
// NetworkView, so that painting never reads the state (which a run may resize between a refresh
// and the next paint) and nothing of the state is ever written.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/network_state.h"
#include "engine/network_view.h"

class QPainter;

namespace quorvel {

// A picture of the Explore page: paints itself on screen and on any paint device (PNG, SVG,
// clipboard) through Render.
class ExploreView : public QWidget {
  Q_OBJECT
 public:
  explicit ExploreView(QWidget* parent = nullptr);
  // Draws the picture into a `size` rectangle at the painter's origin.
  virtual void Render(QPainter& painter, const QSize& size) const = 0;
  // The size a saved or copied picture has: the view's size on the page.
  QSize PictureSize() const;
  // The picture as an image of PictureSize(), on white.
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Colours shared by the views: activities 0..1 from blue through white to orange.
QColor ActivityColour(double activity);
// The same as a pixel value, from a table of 1024 steps (for colour maps of many cells).
QRgb ActivityPixel(double activity);
// Connection colours: positive weights orange, negative ones blue.
QColor WeightColour(double weight);

// The network drawn: units in columns (inputs, hidden, outputs), connections coloured by sign and
// as wide as their size relative to the largest, units filled by activity for one pattern.
class NetworkDiagram : public ExploreView {
  Q_OBJECT
 public:
  // Layers of more units than this are drawn as a block of cells.
  static constexpr int kLargestDrawnLayer = 64;
  // Widest connection in pixels; the others are as wide as their |w| relative to the largest.
  static constexpr double kWidestConnection = 6.0;
  // Most connections drawn; beyond it only the largest by |w| are.
  static constexpr int kMostConnections = 3000;

  enum class LayerId { Input, Hidden, Output };
  struct Unit {
    LayerId Layer = LayerId::Input;
    int Number = 0;
    kernels::UnitKind Kind = kernels::UnitKind::Keep;
    double Activity = 0.0, NetInput = 0.0, Threshold = 0.0;
    QRectF Place;  // in the layout of the size last rendered
  };
  struct Connection {
    LayerId FromLayer = LayerId::Input, ToLayer = LayerId::Hidden;
    int From = 0, To = 0;
    double Weight = 0.0;
    double Width = 0.0;  // pixels
    QColor Colour;
    bool Direct = false;  // input to output, drawn as a curve
    QPointF Start, End, Bend;
  };

  explicit NetworkDiagram(QWidget* parent = nullptr);
  // Takes the network and the activities of pattern `pattern` (none when 0 or out of range).
  void Refresh(const NetworkState& state, NetworkView& view, int pattern);
  void Render(QPainter& painter, const QSize& size) const override;

  // What hovering at `point` (view pixels) shows: a unit's activity, net input and threshold, or a
  // connection's weight; empty over nothing.
  QString ToolTipAt(QPointF point) const;
  // The layout for `size`: every unit's place and every connection drawn, widest last.
  void Layout(const QSize& size) const;
  const std::vector<Unit>& Units() const { return units_; }
  const std::vector<Connection>& Connections() const { return connections_; }
  // True when `layer` is drawn as a block of cells.
  bool DrawnAsCells(LayerId layer) const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int LayerSize(LayerId layer) const;
  mutable std::vector<Unit> units_;
  mutable std::vector<Connection> connections_;
  // Scratch of Refresh, kept so that live redraws do not allocate: every connection by its
  // weight, and the sort keys of those it keeps.
  struct Link {
    LayerId From, To;
    int FromUnit, ToUnit;
    double Weight;
    bool Direct;
  };
  struct Key {
    double Width;
    std::uint32_t Index;
  };
  std::vector<Link> links_;
  std::vector<Key> keys_;
  mutable QSize laidOut_;
  int sizes_[3] = {0, 0, 0};
  bool ready_ = false;
  int pattern_ = 0;
  QString patternName_;
};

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

 private:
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
