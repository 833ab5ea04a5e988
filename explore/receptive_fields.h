#pragma once
// The Explore page's receptive fields: each hidden unit's incoming weights drawn as an image.

#include <QRectF>
#include <QString>
#include <vector>

#include "engine/network_state.h"
#include "explore/explore_view.h"

namespace quorvel {

// Every hidden unit's weights from the inputs as a W x H image (input 1 at the top left, row by
// row), all in a grid on one symmetric colour scale: blue negative, white 0, orange positive,
// the ends at the largest |w| of all of them, or at a scale held from an earlier picture. A value
// unit's mean is written beside its image.
class ReceptiveFields : public ExploreView {
  Q_OBJECT
 public:
  explicit ReceptiveFields(QWidget* parent = nullptr);
  // Takes the weights from the inputs and the hidden units' types and thresholds.
  void Refresh(const NetworkState& state);
  // The image size; 0 x 0 shows no images (the view asks for a size).
  void SetImageSize(int width, int height);
  int ImageWidth() const { return width_; }
  int ImageHeight() const { return height_; }
  // Holds the colour scale at its present end (true), or follows each picture's largest |w|.
  void HoldScale(bool hold);
  // The end of the colour scale in use.
  double Scale() const;
  // The largest |w| of the weights shown.
  double Largest() const { return largest_; }
  // True when there are images to draw: a size that matches the input count.
  bool Drawn() const;
  // The image of hidden unit `unit` (1-based) in a picture of `size`.
  QRectF FieldRect(int unit, const QSize& size) const;
  int Units() const { return units_; }

  void Render(QPainter& painter, const QSize& size) const override;
  QByteArray NumbersCsv() const override;
  // Which unit and input is under `point`, with the weight.
  QString ToolTipAt(QPointF point) const override;

  // The size W x H that suits `inputs` when the user has not given one: a recorded image size
  // first (`recorded` is "WxH" or empty), else 8 x 8 for 64, 28 x 28 for 784, the root of a
  // square; 0 x 0 when none fits.
  static QSize SuggestedSize(int inputs, const QString& recorded);

 private:
  struct Grid {
    int Columns = 1, Rows = 1;
    double Cell = 1, Pixel = 1;  // a grid cell's side, an input's pixel
    double Top = 0, Left = 0;
  };
  Grid Layout(const QSize& size) const;
  std::vector<double> weights_;  // units x inputs, by unit
  std::vector<double> means_;    // of value units; no number for sigmoid units
  int units_ = 0, inputs_ = 0;
  int width_ = 0, height_ = 0;
  double largest_ = 0.0;
  bool held_ = false;
  double heldScale_ = 0.0;
  bool ready_ = false;
};

}  // namespace quorvel
