#pragma once
// The Explore page's cluster tree of the hidden layer.

#include <QPointF>
#include <QString>
#include <vector>

#include "engine/cluster_tree.h"
#include "explore/explore_view.h"

namespace quorvel {

// The dendrogram of the patterns' hidden-activity vectors (average linkage, Euclidean distance):
// a leaf per pattern down the left, labelled by its number and coloured by its target; two
// clusters join where the distance axis across the bottom reads their mean distance.
class ClusterTreeView : public ExploreView {
  Q_OBJECT
 public:
  explicit ClusterTreeView(QWidget* parent = nullptr);
  // Builds the tree of `table` (the hidden activities of every pattern) and the leaves' colours.
  void Refresh(const NetworkState& state, const ActivityTable& table);
  // Shows that there is no network or no hidden layer to cluster.
  void Clear(const QString& why);
  const ClusterTree& Tree() const { return tree_; }
  // The picture's title: how many patterns, whether a sample, how many left out.
  QString Title() const;

  void Render(QPainter& painter, const QSize& size) const override;
  // The merges as rows of cluster, cluster, distance, size.
  QByteArray NumbersCsv() const override;
  // The centre of leaf `k` (0-based, in LeafOrder) in a picture of `size`.
  QPointF LeafPoint(int k, const QSize& size) const;
  // Which pattern or merge lies under `point`.
  QString ToolTipAt(QPointF point) const override;

 private:
  struct Frame {
    double Left, Right, Top, Bottom, Step, Largest;
  };
  Frame Layout(const QSize& size) const;
  ClusterTree tree_;
  TargetColours colours_;
  QString message_;
};

}  // namespace quorvel
