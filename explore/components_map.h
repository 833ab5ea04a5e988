#pragma once
// The Explore page's principal-components map of the hidden layer.

#include <QPointF>
#include <QString>

#include "engine/principal_components.h"
#include "explore/explore_view.h"

namespace quorvel {

// Every pattern as a point in the hidden space: with two hidden units the space itself (unit 1
// across, unit 2 up), with more the first two principal components, each axis with its share of
// the variance; points coloured by target, the pattern number on hover.
class ComponentsMap : public ExploreView {
  Q_OBJECT
 public:
  explicit ComponentsMap(QWidget* parent = nullptr);
  // Maps `table` (the hidden activities of every pattern) and takes the points' colours.
  void Refresh(const NetworkState& state, const ActivityTable& table);
  // Shows that there is nothing to map, and why.
  void Clear(const QString& why);
  const ComponentMap& Map() const { return map_; }

  void Render(QPainter& painter, const QSize& size) const override;
  // The points' coordinates, then each component's share and loadings.
  QByteArray NumbersCsv() const override;
  // Where point `k` (index into Map().Patterns) is drawn in a picture of `size`.
  QPointF PointAt(int k, const QSize& size) const;
  // The patterns under `point`.
  QString ToolTipAt(QPointF point) const override;

 private:
  struct Frame {
    QRectF Plot;
    double XMin, XMax, YMin, YMax;
  };
  Frame Layout(const QSize& size) const;
  QString AxisName(int k) const;
  ComponentMap map_;
  TargetColours colours_;
  QString message_;
};

}  // namespace quorvel
