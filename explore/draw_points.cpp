/*
 * Lets the user place, remove, generate and save two-input points on top of a decision surface.
 * Points are kept as input values and turned into pixels only for painting and hit testing, so
 * they follow the surface when its size or ranges change. An event filter on the surface turns
 * clicks into edits, and a transparent child widget paints the result with the surface's own
 * markers. Every edit of the list must end in Changed, which brings the count, the Save button and
 * the overlay up to date.
 */
#include "explore/draw_points.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>

#include "engine/table_import.h"
#include "engine/whole_file.h"
#include "explore/decision_surface.h"
#include "frame/dialogs.h"

namespace quorvel {

// Paints the points over the surface, in the surface's own markers; lets every mouse event
// through to the surface (where the drawer's event filter sees it).
class DrawPoints::Overlay : public QWidget {
 public:
  // As a child of the surface, laid over its whole area, it shares the surface's coordinates, so
  // PixelOf results can be painted unshifted. Without a system background the surface shows
  // through.
  Overlay(DrawPoints& owner, QWidget* surface) : QWidget(surface), owner_(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName("DrawnPoints");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (owner_.points_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The class serves as the target: 1 gives a square and 0 a circle.
    for (const Point& p : owner_.points_) DecisionSurface::DrawMarker(painter, owner_.PixelOf(p), p.Class);
  }

 private:
  DrawPoints& owner_;
};

DrawPoints::DrawPoints(DecisionSurface* surface, AskFileName askFileName, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), surface_(surface), askFileName_(std::move(askFileName)),
      dialogs_(dialogs) {
  setObjectName("DrawPointsFrame");
  // Two rows under the surface: the mode and its class, the points' count; a set to make, saving.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 0, 4, 2);
  column->setSpacing(2);
  auto* row = new QHBoxLayout;
  mode_ = new QCheckBox(QStringLiteral("Draw Points"));
  mode_->setObjectName("DrawPointsMode");
  mode_->setToolTip(QStringLiteral("On the decision surface: a click adds a point of the chosen class, a right click "
                                   "removes the nearest"));
  class0_ = new QRadioButton(QStringLiteral("class 0"));
  class0_->setObjectName("DrawClass0");
  class1_ = new QRadioButton(QStringLiteral("class 1"));
  class1_->setObjectName("DrawClass1");
  class0_->setChecked(true);
  count_ = new QLabel;
  count_->setObjectName("PointCount");
  // Reserves room for the longest count a generated set can give, so the row does not shift as the
  // number changes.
  count_->setMinimumWidth(count_->fontMetrics().horizontalAdvance(QStringLiteral("2000 points")) + 8);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  clear_ = new QPushButton(QStringLiteral("Clear"));
  clear_->setObjectName("ClearPoints");
  row->addWidget(mode_);
  row->addWidget(class0_);
  row->addWidget(class1_);
  row->addStretch(1);
  row->addWidget(count_);
  row->addWidget(clear_);
  column->addLayout(row);

  auto* makeRow = new QHBoxLayout;
  setBox_ = new QComboBox;
  setBox_->setObjectName("SetBox");
  // MakeSet turns the shown text back into a set with GeneratedSetFromName, so the entries must
  // remain exactly the names given here.
  for (GeneratedSet s : {GeneratedSet::Circles, GeneratedSet::Moons, GeneratedSet::XorQuadrants,
                         GeneratedSet::Gaussians, GeneratedSet::Spirals})
    setBox_->addItem(QString::fromLatin1(GeneratedSetName(s).data(), static_cast<qsizetype>(GeneratedSetName(s).size())));
  countBox_ = new QSpinBox;
  countBox_->setObjectName("SetCountBox");
  countBox_->setRange(2, 2000);
  countBox_->setValue(200);
  make_ = new QPushButton(QStringLiteral("Make Set"));
  make_->setObjectName("MakeSet");
  make_->setToolTip(QStringLiteral("Replaces the points by a generated set of this many points, inputs in 0..1"));
  save_ = new QPushButton(QStringLiteral("Save Points As Pattern File"));
  save_->setObjectName("SavePoints");
  makeRow->addWidget(setBox_);
  makeRow->addWidget(countBox_);
  makeRow->addWidget(make_);
  makeRow->addStretch(1);
  makeRow->addWidget(save_);
  column->addLayout(makeRow);

  overlay_ = new Overlay(*this, surface_);
  overlay_->setGeometry(surface_->rect());
  // Qt does not show a child by itself when it is added to a parent that is already visible.
  overlay_->show();
  surface_->installEventFilter(this);

  connect(make_, &QPushButton::clicked, this, &DrawPoints::MakeSet);
  connect(clear_, &QPushButton::clicked, this, [this] {
    points_.clear();
    Changed();
  });
  connect(save_, &QPushButton::clicked, this, &DrawPoints::Save);
  // Sets the first count text and disables Save. It has to come after the label, the button and
  // the overlay are created, since it uses all three.
  Changed();
}

// Undoes PixelFor for the surface's present size and ranges. With a range of -0.1..1.1 and a plot
// 300 pixels wide, a click 150 pixels from its left edge gives -0.1 + 0.5 * 1.2 = 0.5.
QPointF DrawPoints::ValueAt(QPointF pixel) const {
  const QRectF a = surface_->PlotArea(surface_->size());
  const SurfaceRequest& r = surface_->Request();
  return {r.XMin + (pixel.x() - a.left()) / a.width() * (r.XMax - r.XMin),
          r.YMax - (pixel.y() - a.top()) / a.height() * (r.YMax - r.YMin)};
}

QPointF DrawPoints::PixelOf(const Point& point) const { return surface_->PixelFor(surface_->size(), point.X, point.Y); }

bool DrawPoints::eventFilter(QObject* watched, QEvent* event) {
  if (watched != surface_) return QWidget::eventFilter(watched, event);
  // The overlay is in no layout, so it has to be fitted by hand at each resize. The event then
  // goes on to the surface, because false is returned below.
  if (event->type() == QEvent::Resize) {
    overlay_->setGeometry(surface_->rect());
    overlay_->raise();
  }
  // False passes the event on to the surface and true ends it here, so with the mode off the
  // surface gets its clicks as usual.
  if (event->type() != QEvent::MouseButtonPress || !mode_->isChecked()) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = mouse->position();
  if (mouse->button() == Qt::LeftButton) {
    // A left click on the margins adds nothing, but it is still consumed while drawing is on.
    if (!surface_->PlotArea(surface_->size()).contains(at)) return true;
    const QPointF v = ValueAt(at);
    points_.push_back({v.x(), v.y(), class1_->isChecked() ? 1 : 0});
    Changed();
    return true;
  }
  if (mouse->button() == Qt::RightButton && !points_.empty()) {
    // The nearest point on the screen goes.
    std::size_t nearest = 0;
    // Distances are compared in pixels, not input values, because the two axes may have different
    // scales; the squares suffice for ordering. There is no limit on the distance, so a right
    // click far from all points still removes one. On a tie the earlier point goes.
    double best = INFINITY;
    for (std::size_t k = 0; k < points_.size(); ++k) {
      const QPointF d = PixelOf(points_[k]) - at;
      const double distance = d.x() * d.x() + d.y() * d.y();
      if (distance < best) best = distance, nearest = k;
    }
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(nearest));
    Changed();
    return true;
  }
  return false;
}

void DrawPoints::MakeSet() {
  const auto set = GeneratedSetFromName(setBox_->currentText().toStdString());
  // A name that matches no set leaves the present points as they are.
  if (!set) return;
  // A new seed each time (the command line's --seed makes a set again exactly).
  const auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const ImportRows rows = GenerateSet(*set, countBox_->value(), *set == GeneratedSet::Gaussians ? 0.1 : 0.05, seed);
  points_.clear();
  // Each row takes three consecutive values, the two inputs first: row 4 starts at index 12. The
  // class is read from its own list.
  for (std::size_t r = 0; r < rows.Rows; ++r)
    points_.push_back({rows.Values[3 * r], rows.Values[3 * r + 1], rows.Class[r]});
  Changed();
}

void DrawPoints::Save() {
  if (points_.empty()) {
    dialogs_.Message(this, QStringLiteral("There are no points to save: turn on Draw Points and click on the decision "
                                          "surface, or make a set."),
                     QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  // An empty std::function would throw if called, so a missing callback is treated like a
  // cancelled dialog: no path, and nothing is written.
  QString path = askFileName_ ? askFileName_(QStringLiteral("Save Points As Pattern File"), QStringLiteral("points.net"),
                                             QStringLiteral("Pattern files (*.net)"))
                              : QString();
  if (path.isEmpty()) return;
  // "points" becomes "points.net", while "A.NET" is kept, as case is ignored.
  if (!path.endsWith(QStringLiteral(".net"), Qt::CaseInsensitive)) path += QStringLiteral(".net");
  ImportRows rows;
  rows.NumInputs = 2;
  rows.NumTargets = 1;
  rows.ClassNames = {"0", "1"};
  rows.ClassOutputs = false;
  // Builds the layout that MakeSet reads, x, y and class in a row, with the class doubling as the
  // single target. Values, Class and Rows must agree: 10 points make 30 values, 10 classes and 10
  // rows.
  for (const Point& p : points_) {
    rows.Values.insert(rows.Values.end(), {p.X, p.Y, static_cast<double>(p.Class)});
    rows.Class.push_back(p.Class);
  }
  rows.Rows = points_.size();
  // Two hidden units, as the exclusive-or example has; the setup page changes them.
  if (const auto failed = WriteWholeFile(QFile::encodeName(path).toStdString(), PatternFileText(rows, 2))) {
    dialogs_.Message(this,
                     QStringLiteral("The points cannot be saved as \"%1\": %2: %3.")
                         .arg(path, QString::fromStdString(failed->Step), QString::fromStdString(failed->Reason)),
                     QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
  }
}

// Repainting the overlay is enough here, as the points are no part of the surface's own picture.
void DrawPoints::Changed() {
  count_->setText(points_.size() == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(points_.size()));
  save_->setEnabled(!points_.empty());
  overlay_->update();
}

}  // namespace quorvel
