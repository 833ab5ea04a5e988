/*
 * Turns a network's weight matrices and thresholds into tables, and draws them as squares or
 * colour cells with hover text and a CSV export. Refresh fills the tables; Render, ToolTipAt and
 * NumbersCsv only read them. Layout turns a picture size into a grid per shown table, and drawing
 * and hit testing both go through it, so they agree as long as they use the same size. Tables and
 * cells are counted from 0 here, while the network's units are counted from 1.
 */
#include "explore/weight_diagram.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "explore/explore_export.h"

namespace quorvel {
namespace {

// kLabelRoom is the left margin for row labels, and also splits in two vertically: half above a
// grid for the column numbers, half below it before the legend or the next table.
constexpr double kTitleHeight = 22, kLabelRoom = 34, kLegendHeight = 30, kFooterHeight = 24;
const QColor kCellBackground(238, 238, 238);

// Copies a weight matrix into a table with a row per receiver and a column per sender. Each cell
// counts as present, even one whose weight is not finite.
WeightDiagram::Table FromMatrix(WeightDiagram::TableId id, const char* title, const char* rowName,
                                const char* colName, const Matrix& m, int senders, int receivers) {
  WeightDiagram::Table t;
  t.Id = id;
  t.Title = QString::fromLatin1(title);
  t.RowName = QString::fromLatin1(rowName);
  t.ColName = QString::fromLatin1(colName);
  t.Rows = receivers;
  t.Cols = senders;
  t.Weights.resize(static_cast<std::size_t>(receivers) * static_cast<std::size_t>(senders));
  t.Present.assign(t.Weights.size(), true);
  for (int r = 1; r <= receivers; ++r)
    for (int c = 1; c <= senders; ++c) {
      // The matrix takes the sender first, so the indices swap here: with 4 senders, the weight
      // from sender 3 to receiver 2 is m(3, 2) and lands at 1 * 4 + 2 = 6.
      const double w = m(c, r);
      t.Weights[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(senders) + static_cast<std::size_t>(c - 1)] = w;
      // An infinite weight is left out of the scale, as dividing by it would shrink every finite
      // weight to nothing.
      if (std::isfinite(w)) t.Largest = std::max(t.Largest, std::abs(w));
    }
  return t;
}

}  // namespace

// Without tracking, Qt sends move events only while a button is held, and hovering would go
// unnoticed.
WeightDiagram::WeightDiagram(QWidget* parent) : ExploreView(parent) { setMouseTracking(true); }

// Rebuilds all tables from scratch. A state that does not fit leaves them empty and ready_ false,
// which makes Render show a message instead.
void WeightDiagram::Refresh(const NetworkState& s) {
  tables_.clear();
  ready_ = NetworkFitsPatternSet(s);
  if (ready_) {
    if (s.NumHidden > 0) {
      tables_.push_back(FromMatrix(TableId::InputHidden, "Input to hidden", "hidden unit", "input unit",
                                   s.InputHiddenWeights, s.NumInputs, s.NumHidden));
      tables_.push_back(FromMatrix(TableId::HiddenOutput, "Hidden to output", "output unit", "hidden unit",
                                   s.HiddenOutputWeights, s.NumHidden, s.NumOutputs));
    }
    // The flag alone is not enough: FromMatrix reads every index from 1 to the unit counts, so the
    // matrix must reach that far.
    if (s.DirectConnections && s.InputOutputWeights.LastRow() >= s.NumInputs &&
        s.InputOutputWeights.LastCol() >= s.NumOutputs)
      tables_.push_back(FromMatrix(TableId::Direct, "Input to output (direct)", "output unit", "input unit",
                                   s.InputOutputWeights, s.NumInputs, s.NumOutputs));
    // Thresholds: a row per layer (hidden, output), a column per unit number.
    Table t;
    t.Id = TableId::Thresholds;
    t.Title = QStringLiteral("Thresholds (bias of a sigmoid unit, mean of a value unit)");
    t.RowName = QStringLiteral("layer");
    t.ColName = QStringLiteral("unit");
    const bool hidden = s.NumHidden > 0;
    t.Rows = hidden ? 2 : 1;
    // The longer layer sets the width, and the shorter one leaves cells that stay absent. With 3
    // hidden units and 1 output the table is 2 x 3: the output threshold goes to index 1 * 3 + 0 =
    // 3, and cells 4 and 5 hold no weight.
    t.Cols = std::max(s.NumHidden, s.NumOutputs);
    t.Weights.assign(static_cast<std::size_t>(t.Rows) * static_cast<std::size_t>(t.Cols), std::nan(""));
    t.Present.assign(t.Weights.size(), false);
    auto put = [&t](int row, const std::vector<UnitRecord>& units, int count) {
      for (int u = 1; u <= count; ++u) {
        const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(t.Cols) + static_cast<std::size_t>(u - 1);
        t.Weights[k] = units[static_cast<std::size_t>(u)].Threshold;
        t.Present[k] = true;
        if (std::isfinite(t.Weights[k])) t.Largest = std::max(t.Largest, std::abs(t.Weights[k]));
      }
    };
    if (hidden) put(0, s.HiddenUnits, s.NumHidden);
    put(hidden ? 1 : 0, s.OutputUnits, s.NumOutputs);
    if (t.Cols > 0) tables_.push_back(std::move(t));
  }
  // A table index that no longer exists falls back to the first table; -1 (all tables) passes this
  // test and is kept, also when there are no tables.
  if (shown_ >= static_cast<int>(tables_.size())) shown_ = 0;
  update();
}

// The index is stored as given. Past the last table, Layout places nothing and NumbersCsv writes
// only its header, until the next Refresh resets it.
void WeightDiagram::SetShown(int table) {
  shown_ = table;
  update();
}

// Exactly 40 rows or columns still give Hinton squares; 41 of either switch to the colour map. `t`
// must be a valid index.
bool WeightDiagram::ColourMap(int t) const {
  const Table& table = tables_[static_cast<std::size_t>(t)];
  return table.Rows > kLargestHinton || table.Cols > kLargestHinton;
}

// For one 10 x 4 Hinton table in a 446 x 300 picture: the width left is 400, the row height (300 -
// 56 - 24) / 10 = 22, and the cell min(100, 22, 60) = 22. The grid starts at (40, 39) and measures
// 88 x 220.
std::vector<WeightDiagram::Placed> WeightDiagram::Layout(const QSize& size) const {
  std::vector<Placed> placed;
  std::vector<int> shown;
  if (shown_ < 0) {
    for (int t = 0; t < static_cast<int>(tables_.size()); ++t) shown.push_back(t);
  } else if (shown_ < static_cast<int>(tables_.size())) {
    shown.push_back(shown_);
  }
  if (shown.empty()) return placed;
  // Stacked, each band as tall as its share of the rows (at least a little). Hinton squares are
  // square; the cells of a colour map may be up to eight times as tall as wide, so that a table
  // of many columns (784 inputs) still fills its band.
  const double width = size.width() - kLabelRoom - 12;
  double totalRows = 0;
  for (int t : shown) totalRows += std::max(tables_[static_cast<std::size_t>(t)].Rows, 3);
  double extra = 0;
  for (int t : shown) extra += kTitleHeight + kLabelRoom + (ColourMap(t) ? kLegendHeight : 0);
  // The floor of 1 keeps rows from vanishing or turning negative in a low picture; the tables then
  // run past its bottom edge.
  const double rowHeight = std::max((size.height() - extra - kFooterHeight) / totalRows, 1.0);
  double y = 0;
  for (int t : shown) {
    const Table& table = tables_[static_cast<std::size_t>(t)];
    const double band = rowHeight * std::max(table.Rows, 3);
    const double across = width / std::max(table.Cols, 1), down = band / std::max(table.Rows, 1);
    double cellW = std::max(std::min({across, down, 60.0}), 0.2), cellH = cellW;
    if (ColourMap(t)) {
      cellW = std::max(std::min(across, 60.0), 0.2);
      cellH = std::max(std::min({down, 60.0, cellW * 8}), 0.2);
    }
    const QRectF grid(kLabelRoom + 6, y + kTitleHeight + kLabelRoom * 0.5, cellW * table.Cols, cellH * table.Rows);
    placed.push_back({t, grid, cellW, cellH});
    // Moves on by the whole band, not the grid's height, since the 60 limit or a narrow picture
    // can make the grid shorter than its band.
    y += kTitleHeight + kLabelRoom + band + (ColourMap(t) ? kLegendHeight : 0);
  }
  return placed;
}

// Works out the layout afresh, so `size` must be the one the picture is drawn with. A weight that
// is not finite, or a table whose largest is 0, gives an empty rectangle at the cell's centre.
QRectF WeightDiagram::CellRect(int t, int row, int col, const QSize& size) const {
  for (const Placed& p : Layout(size)) {
    if (p.Table != t) continue;
    const QRectF cell(p.Grid.left() + col * p.CellW, p.Grid.top() + row * p.CellH, p.CellW, p.CellH);
    if (ColourMap(t)) return cell;
    const Table& table = tables_[static_cast<std::size_t>(t)];
    const double w = table.At(row, col);
    if (!std::isfinite(w) || table.Largest <= 0) return QRectF(cell.center(), QSizeF(0, 0));
    // Area proportional to |w|: the side goes with its square root.
    const double side = std::min(p.CellW, p.CellH) * 0.92 * std::sqrt(std::abs(w) / table.Largest);
    return QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
  }
  return {};
}

void WeightDiagram::Render(QPainter& painter, const QSize& size) const {
  if (!ready_) {
    DrawViewMessage(painter, size, NoNetworkText());
    return;
  }
  const std::vector<Placed> placed = Layout(size);
  const auto span = [](int count) { return count == 1 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(count); };
  for (const Placed& p : placed) {
    const Table& table = tables_[static_cast<std::size_t>(p.Table)];
    painter.setPen(Qt::black);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRectF(0, p.Grid.top() - kTitleHeight - kLabelRoom * 0.5 + 2, size.width(), kTitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("  %1: rows %2 %3, columns %4 %5, largest |w| %6")
                         .arg(table.Title, table.RowName, span(table.Rows), table.ColName, span(table.Cols),
                              ExploreNumber(table.Largest)));
    // Back to the normal weight before the unit numbers are measured and drawn with this font.
    bold.setBold(false);
    painter.setFont(bold);
    if (ColourMap(p.Table)) {
      QImage cells(table.Cols, table.Rows, QImage::Format_RGB32);
      for (int r = 0; r < table.Rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(cells.scanLine(r));
        for (int c = 0; c < table.Cols; ++c) {
          const double w = table.At(r, c);
          // With a largest of 0, dividing would turn zero weights into 0 / 0, no longer distinct
          // from weights that are no number.
          line[c] = table.Largest > 0 ? SignedPixel(w / table.Largest) : SignedPixel(std::isfinite(w) ? 0.0 : w);
        }
      }
      // One sharp cell a weight, at any scale of the picture.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(p.Grid, cells);
      DrawSignedLegend(painter, QRectF(p.Grid.left(), p.Grid.bottom() + kLabelRoom * 0.5, std::min(p.Grid.width(), 360.0),
                                       kLegendHeight),
                       table.Largest);
    } else {
      painter.fillRect(p.Grid, kCellBackground);
      painter.setPen(Qt::NoPen);
      for (int r = 0; r < table.Rows; ++r)
        for (int c = 0; c < table.Cols; ++c) {
          const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(table.Cols) + static_cast<std::size_t>(c);
          const QRectF cell(p.Grid.left() + c * p.CellW, p.Grid.top() + r * p.CellH, p.CellW, p.CellH);
          // Tested before the value, because an absent cell also holds no number. White sets it
          // apart from a zero weight, which leaves the grey background bare.
          if (!table.Present[k]) {
            painter.fillRect(cell, Qt::white);
            continue;
          }
          const double w = table.Weights[k];
          if (!std::isfinite(w)) {
            painter.fillRect(cell.adjusted(1, 1, -1, -1), kExploreNoActivity);
            continue;
          }
          painter.fillRect(CellRect(p.Table, r, c, size), WeightColour(w));
        }
    }
    // Unit numbers along both edges, every so many where they would crowd.
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(painter.font());
    // The ratio is how many cells one label covers, at least 1. A step of 0 would keep the loops
    // below at unit 1 for ever.
    const int colStep = static_cast<int>(RoundTickStep(std::max(1.0, (metrics.horizontalAdvance(QStringLiteral("0000")) + 2) / p.CellW)));
    const int rowStep = static_cast<int>(RoundTickStep(std::max(1.0, (metrics.height() + 1) / p.CellH)));
    // Unit 1, then every step-th unit (1, 3, 5 ... for a step of 2).
    const auto next = [](int k, int step) { return step <= 2 ? k + step : (k == 1 ? step : k + step); };
    for (int c = 1; c <= table.Cols; c = next(c, colStep))
      painter.drawText(QRectF(p.Grid.left() + (c - 0.5) * p.CellW - 20, p.Grid.top() - kLabelRoom * 0.5, 40, kLabelRoom * 0.5),
                       Qt::AlignCenter, QString::number(c));
    for (int r = 1; r <= table.Rows; r = next(r, rowStep)) {
      // A single threshold row belongs to the output layer, as there are no hidden units then.
      const QString label = table.Id == TableId::Thresholds
                                ? (table.Rows == 2 && r == 1 ? QStringLiteral("hid") : QStringLiteral("out"))
                                : QString::number(r);
      painter.drawText(QRectF(0, p.Grid.top() + (r - 0.5) * p.CellH - 10, kLabelRoom + 2, 20), Qt::AlignRight | Qt::AlignVCenter,
                       label);
    }
  }
  painter.drawText(QRectF(6, size.height() - 20, size.width() - 12, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Orange: positive; blue: negative. Each row is a unit's incoming weights; hover for a value."));
}

// Looks up the whole cell rather than the drawn square, so tiny weights can be read too.
// PictureSize() must match the size drawn for the right cell to be found.
QString WeightDiagram::ToolTipAt(QPointF point) const {
  if (!ready_) return {};
  for (const Placed& p : Layout(PictureSize())) {
    if (!p.Grid.contains(point)) continue;
    const Table& table = tables_[static_cast<std::size_t>(p.Table)];
    // A rectangle contains its right and bottom edges, so the clamp is needed: 88 across in four
    // columns of 22 gives 4, which becomes the last column, 3.
    const int c = std::clamp(static_cast<int>((point.x() - p.Grid.left()) / p.CellW), 0, table.Cols - 1);
    const int r = std::clamp(static_cast<int>((point.y() - p.Grid.top()) / p.CellH), 0, table.Rows - 1);
    const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(table.Cols) + static_cast<std::size_t>(c);
    if (!table.Present[k]) return {};
    const double w = table.Weights[k];
    const QString value = std::isfinite(w) ? ExploreNumber(w) : QStringLiteral("no number");
    if (table.Id == TableId::Thresholds)
      return QStringLiteral("Threshold of %1 unit %2: %3")
          .arg(table.Rows == 2 && r == 0 ? QStringLiteral("hidden") : QStringLiteral("output"))
          .arg(c + 1)
          .arg(value);
    return QStringLiteral("Weight from %1 %2 to %3 %4: %5").arg(table.ColName).arg(c + 1).arg(table.RowName).arg(r + 1).arg(value);
  }
  return {};
}

// Exports what is selected: one table, or all of them for a negative index. Absent cells are
// skipped, and a threshold leaves the From column empty because it has no sender.
QByteArray WeightDiagram::NumbersCsv() const {
  QByteArray csv;
  const int t = shown_ < 0 ? -1 : shown_;
  AddCsvRow(csv, {QStringLiteral("Table"), QStringLiteral("To"), QStringLiteral("From"), QStringLiteral("Weight")});
  for (int k = 0; k < static_cast<int>(tables_.size()); ++k) {
    if (t >= 0 && k != t) continue;
    const Table& table = tables_[static_cast<std::size_t>(k)];
    for (int r = 0; r < table.Rows; ++r)
      for (int c = 0; c < table.Cols; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(table.Cols) + static_cast<std::size_t>(c);
        if (!table.Present[i]) continue;
        if (table.Id == TableId::Thresholds) {
          const QString layer = table.Rows == 2 && r == 0 ? QStringLiteral("hidden") : QStringLiteral("output");
          AddCsvRow(csv, {table.Title, QStringLiteral("%1 unit %2").arg(layer).arg(c + 1), QString(), CsvNumberText(table.Weights[i])});
        } else {
          AddCsvRow(csv, {table.Title, QStringLiteral("%1 %2").arg(table.RowName).arg(r + 1),
                          QStringLiteral("%1 %2").arg(table.ColName).arg(c + 1), CsvNumberText(table.Weights[i])});
        }
      }
  }
  return csv;
}


}  // namespace quorvel
