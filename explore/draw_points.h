#pragma once
// Points drawn by hand on the decision surface: in the "Draw Points" mode a click adds a point of
// the chosen class (target 0 or 1) where it falls in the two inputs' values, a right click
// removes the nearest; one of the classic two-input sets can be made instead; "Save Points As
// Pattern File" writes them whole as a pattern file of two inputs and one output. The points
// are the page's own: it writes no NetworkState and opens no page (the user reads the file on
// the load-file page).

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace quorvel {

class DecisionSurface;
class Dialogs;

class DrawPoints : public QWidget {
  Q_OBJECT
 public:
  struct Point {
    double X = 0.0, Y = 0.0;  // the two inputs' values
    int Class = 0;            // 0 or 1, the target
  };
  using AskFileName = std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;

  DrawPoints(DecisionSurface* surface, AskFileName askFileName, Dialogs& dialogs, QWidget* parent = nullptr);

  const std::vector<Point>& Points() const { return points_; }
  // The inputs' values at a pixel of the surface, and the pixel of a point.
  QPointF ValueAt(QPointF pixel) const;
  QPointF PixelOf(const Point& point) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Overlay;
  void MakeSet();
  void Save();
  void Changed();

  DecisionSurface* surface_;
  Overlay* overlay_ = nullptr;
  AskFileName askFileName_;
  Dialogs& dialogs_;
  QCheckBox* mode_ = nullptr;
  QRadioButton* class0_ = nullptr;
  QRadioButton* class1_ = nullptr;
  QComboBox* setBox_ = nullptr;
  QSpinBox* countBox_ = nullptr;
  QPushButton* make_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* count_ = nullptr;
  std::vector<Point> points_;
};

}  // namespace quorvel
