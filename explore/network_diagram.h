#pragma once
// The Explore page's network diagram.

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
  QString ToolTipAt(QPointF point) const override;
  // The layout for `size`: every unit's place and every connection drawn, widest last.
  void Layout(const QSize& size) const;
  const std::vector<Unit>& Units() const { return units_; }
  const std::vector<Connection>& Connections() const { return connections_; }
  // True when `layer` is drawn as a block of cells.
  bool DrawnAsCells(LayerId layer) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int LayerSize(LayerId layer) const;
  void DrawUnitNumbers(QPainter& painter) const;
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

}  // namespace quorvel
