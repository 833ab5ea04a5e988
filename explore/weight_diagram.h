#pragma once
// The Explore page's weight diagram: a Hinton diagram of each weight table and the thresholds.

#include <QRectF>
#include <QString>
#include <vector>

#include "engine/network_state.h"
#include "explore/explore_view.h"

namespace quorvel {

// One square per weight, its area |w| relative to the table's largest, orange for positive and
// blue for negative; rows are the receiving units, columns the sending ones. A table of more than
// kLargestHinton rows or columns is drawn as cells of a colour map with a legend instead.
class WeightDiagram : public ExploreView {
  Q_OBJECT
 public:
  static constexpr int kLargestHinton = 40;
  enum class TableId { InputHidden, HiddenOutput, Direct, Thresholds };
  struct Table {
    TableId Id = TableId::InputHidden;
    QString Title, RowName, ColName;  // e.g. "hidden unit", "input unit"
    int Rows = 0, Cols = 0;
    std::vector<double> Weights;  // Rows x Cols by row; no number where a cell has no weight
    std::vector<bool> Present;    // false where a cell has no weight (thresholds of a short layer)
    double Largest = 0.0;         // largest |w| among the numbers
    double At(int row, int col) const { return Weights[static_cast<std::size_t>(row) * Cols + col]; }
  };

  explicit WeightDiagram(QWidget* parent = nullptr);
  // Takes the network's weight tables and thresholds.
  void Refresh(const NetworkState& state);
  // Shows one table (index into Tables()), or all of them stacked with -1.
  void SetShown(int table);
  int Shown() const { return shown_; }
  const std::vector<Table>& Tables() const { return tables_; }
  // True when table `t` is drawn as a colour map.
  bool ColourMap(int t) const;

  void Render(QPainter& painter, const QSize& size) const override;
  QByteArray NumbersCsv() const override;
  // The square (Hinton) or cell (colour map) of weight (row, col) of table `t` (0-based) in a
  // picture of `size`; empty when that table is not shown.
  QRectF CellRect(int t, int row, int col, const QSize& size) const;
  // What hovering at `point` shows: which weight and its value; empty over nothing.
  QString ToolTipAt(QPointF point) const override;

 private:
  struct Placed {
    int Table;
    QRectF Grid;   // the table's cells
    double CellW, CellH;  // a cell's width and height (equal for Hinton squares)
  };
  std::vector<Placed> Layout(const QSize& size) const;
  std::vector<Table> tables_;
  int shown_ = 0;
  bool ready_ = false;
};

}  // namespace quorvel
