/*
 * Draws the binary tree of an average-linkage clustering of patterns by their hidden activities,
 * with leaves down the left edge and merge distance growing to the right. `Refresh` builds the
 * tree and the colours, or leaves a message that `Render` shows in place of the picture. `Layout`
 * derives the plot's geometry from a size alone, so that drawing and the tool tip's reverse lookup
 * agree when given the same size. Clusters are named by number throughout: up to `NamesFrom` a
 * number is a pattern, above it a merge.
 */
#include "explore/cluster_tree_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "explore/explore_export.h"

namespace quorvel {
namespace {
// The room below holds, measured from the plot's bottom edge, the axis at 4, tick numbers from 8
// to 24, the caption from 24 to 40 and the legend at 44. Changing it means moving those offsets
// too.
constexpr double kTop = 30, kBottomRoom = 64, kLeftRoom = 58, kRightRoom = 24;
}

ClusterTreeView::ClusterTreeView(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

// Emptying the tree also silences the tool tips and leaves the CSV with its header only. The
// colours may stay stale, since `Render` returns before using them.
void ClusterTreeView::Clear(const QString& why) {
  tree_ = ClusterTree{};
  message_ = why;
  update();
}

void ClusterTreeView::Refresh(const NetworkState& state, const ActivityTable& table) {
  message_.clear();
  try {
    tree_ = BuildClusterTree(table);
  } catch (const std::bad_alloc&) {
    Clear(QStringLiteral("There is not enough memory for the distances between the patterns: no cluster tree."));
    return;
  }
  colours_ = ColoursByTarget(state);
  if (tree_.Leaves.empty())
    message_ = tree_.LeftOut.empty() ? QStringLiteral("No patterns to cluster.")
                                     : QStringLiteral("The hidden activities of every pattern are no numbers (the run "
                                                      "diverged): there is no tree to draw.");
  update();
}

ClusterTreeView::Frame ClusterTreeView::Layout(const QSize& size) const {
  Frame f;
  f.Left = kLeftRoom;
  f.Right = size.width() - kRightRoom;
  f.Top = kTop;
  f.Bottom = size.height() - kBottomRoom;
  const int n = static_cast<int>(tree_.LeafOrder.size());
  // At a height of 400 with 102 leaves the plot runs from 30 to 336, so each row is 3 pixels high.
  // The `max` avoids dividing by zero for an empty tree.
  f.Step = (f.Bottom - f.Top) / std::max(n, 1);
  // Takes the last merge as the widest, so merges must come in rising distance. The floor keeps
  // the scale finite when all patterns coincide.
  f.Largest = tree_.Merges.empty() ? 1.0 : std::max(tree_.Merges.back().Distance, 1e-12);
  return f;
}

QPointF ClusterTreeView::LeafPoint(int k, const QSize& size) const {
  const Frame f = Layout(size);
  return {f.Left, f.Top + (k + 0.5) * f.Step};
}

void ClusterTreeView::Render(QPainter& painter, const QSize& size) const {
  if (!message_.isEmpty() || tree_.LeafOrder.empty()) {
    DrawViewMessage(painter, size, message_.isEmpty() ? NoNetworkText() : message_);
    return;
  }
  const Frame f = Layout(size);
  const int n = static_cast<int>(tree_.LeafOrder.size());
  const auto x = [&f](double distance) { return f.Left + (f.Right - f.Left) * distance / f.Largest; };
  // Where each cluster is drawn: its height (the mean of its two parts) and its distance.
  const int names = tree_.NamesFrom;
  // Indexed by pattern number, not by row; numbers absent from `LeafOrder` keep 0 and are not
  // drawn.
  std::vector<double> leafY(static_cast<std::size_t>(names) + 1, 0.0);
  for (int k = 0; k < n; ++k) leafY[static_cast<std::size_t>(tree_.LeafOrder[static_cast<std::size_t>(k)])] = f.Top + (k + 0.5) * f.Step;
  std::vector<double> mergeY(tree_.Merges.size()), mergeX(tree_.Merges.size());
  const auto place = [&](int c, double& y, double& d) {
    if (c <= names) {
      y = leafY[static_cast<std::size_t>(c)];
      d = 0;
    } else {
      // With `NamesFrom` 64, cluster 65 is merge 0 and cluster 66 is merge 1.
      y = mergeY[static_cast<std::size_t>(c - names - 1)];
      d = tree_.Merges[static_cast<std::size_t>(c - names - 1)].Distance;
    }
  };
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, n > 400 ? 0.6 : 1.2));
  // Order matters: a merge may join earlier merges, whose heights must already be filled in.
  for (std::size_t k = 0; k < tree_.Merges.size(); ++k) {
    const ClusterMerge& m = tree_.Merges[k];
    double y1, d1, y2, d2;
    place(m.First, y1, d1);
    place(m.Second, y2, d2);
    const double xm = x(m.Distance);
    painter.drawLine(QPointF(x(d1), y1), QPointF(xm, y1));
    painter.drawLine(QPointF(x(d2), y2), QPointF(xm, y2));
    painter.drawLine(QPointF(xm, y1), QPointF(xm, y2));
    mergeY[k] = (y1 + y2) / 2;
    mergeX[k] = xm;
  }
  // Leaves: a mark in the target's colour, the pattern number where there is room.
  const QFontMetricsF metrics(painter.font());
  // Labels are thinned by row: a font height of 15 with rows of 3 gives 13.5 / 3 = 4.5, so every
  // fifth row is numbered.
  const int labelEvery = std::max(1, static_cast<int>(std::ceil((metrics.height() * 0.9) / std::max(f.Step, 1e-9))));
  // A square per leaf; of many leaves, a band of lines in their colours.
  // Both are centred on the leaf's row; a band's lines fill their rows without a gap.
  const double mark = std::clamp(f.Step * 0.8, 1.0, 10.0), markHeight = f.Step < 5 ? f.Step + 0.01 : mark;
  const double markWidth = std::max(mark, 8.0);
  for (int k = 0; k < n; ++k) {
    const int p = tree_.LeafOrder[static_cast<std::size_t>(k)];
    const QPointF at = LeafPoint(k, size);
    painter.fillRect(QRectF(at.x() - markWidth - 2, at.y() - markHeight / 2, markWidth, markHeight),
                     colours_.ByPattern.size() > static_cast<std::size_t>(p) ? colours_.ByPattern[static_cast<std::size_t>(p)]
                                                                            : kExploreNoActivity);
    if (k % labelEvery == 0)
      painter.drawText(QRectF(0, at.y() - 9, at.x() - markWidth - 5, 18), Qt::AlignRight | Qt::AlignVCenter, QString::number(p));
  }
  // The distance axis.
  painter.setPen(Qt::black);
  painter.drawLine(QPointF(f.Left, f.Bottom + 4), QPointF(f.Right, f.Bottom + 4));
  // Aims at about six intervals; the slightly raised loop limit keeps a final tick that summed
  // rounding errors would push past the end.
  const double step = RoundTickStep(f.Largest / 6);
  for (double t = 0; t <= f.Largest * 1.0000001; t += step) {
    painter.drawLine(QPointF(x(t), f.Bottom + 4), QPointF(x(t), f.Bottom + 8));
    painter.drawText(QRectF(x(t) - 40, f.Bottom + 8, 80, 16), Qt::AlignCenter, ExploreNumber(t));
  }
  painter.drawText(QRectF(f.Left, f.Bottom + 24, f.Right - f.Left, 16), Qt::AlignCenter,
                   QStringLiteral("Mean Euclidean distance between the hidden-activity vectors of two clusters"));
  painter.drawText(QRectF(6, 4, size.width() - 12, kTop - 8), Qt::AlignLeft | Qt::AlignVCenter, Title());
  DrawColourLegend(painter, 6, size.height() - 20, size.width() - 6, colours_);
}

QString ClusterTreeView::Title() const {
  const auto n = tree_.LeafOrder.size();
  QString title = QStringLiteral("Cluster tree of the hidden layer: %1 patterns, average linkage").arg(n);
  if (tree_.SampledFrom > 0)
    title += QStringLiteral(" (a sample of %1 of %2 patterns, seed %3)").arg(n).arg(tree_.SampledFrom).arg(kTreeSampleSeed);
  if (!tree_.LeftOut.empty())
    title += QStringLiteral("; %1 left out: their activities are no numbers").arg(tree_.LeftOut.size());
  return title;
}

QString ClusterTreeView::ToolTipAt(QPointF point) const {
  if (tree_.LeafOrder.empty()) return {};
  const QSize size = PictureSize();
  const Frame f = Layout(size);
  const int n = static_cast<int>(tree_.LeafOrder.size());
  // `floor` rather than a plain cast: a point 2 pixels above the plot gives -1 and is rejected,
  // where truncation would give row 0.
  const int k = static_cast<int>(std::floor((point.y() - f.Top) / f.Step));
  if (k < 0 || k >= n || point.x() > f.Right) return {};
  if (point.x() <= f.Left + 2)
    return QStringLiteral("Pattern %1").arg(tree_.LeafOrder[static_cast<std::size_t>(k)]);
  // Inverts the x scale of `Render`: halfway across the plot reads as half of `Largest`.
  return QStringLiteral("Distance %1").arg(ExploreNumber((point.x() - f.Left) / (f.Right - f.Left) * f.Largest));
}

QByteArray ClusterTreeView::NumbersCsv() const {
  QByteArray csv;
  AddCsvRow(csv, {QStringLiteral("Merge"), QStringLiteral("Cluster"), QStringLiteral("Cluster"), QStringLiteral("Distance"),
                  QStringLiteral("Size")});
  for (std::size_t k = 0; k < tree_.Merges.size(); ++k) {
    const ClusterMerge& m = tree_.Merges[k];
    // The first column is the number by which later rows refer to this merge.
    AddCsvRow(csv, {QString::number(tree_.NamesFrom + static_cast<int>(k) + 1), QString::number(m.First),
                    QString::number(m.Second), CsvNumberText(m.Distance), QString::number(m.Size)});
  }
  return csv;
}


}  // namespace quorvel
