#pragma once
// The jittered density plot page: one dot per pattern for a chosen hidden unit, placed across the
// plot by the unit's activity and down it at random, so that similar activities form bands.

#include <QFrame>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "frame/page.h"
#include "explore/picture_export.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class App;
class UpDown;

namespace jitter {

// The plot's user scale: x from -250 (left edge) over 1500 units, y from -500 (top edge) over
// 1500 units, growing downwards.
inline constexpr double kScaleLeft = -250.0;
inline constexpr double kScaleTop = -500.0;
inline constexpr double kScaleWidth = 1500.0;
inline constexpr double kScaleHeight = 1500.0;

// Horizontal place of a dot for an activity: 1000 x activity, in single precision.
float DotX(double activity);
// Vertical place of a dot for a random number r in [0, 1): r x 1000 to the nearest whole number,
// halves to even, so 0 to 1000.
int DotY(float random);
// The pixel (column or row) of the inner area that holds user coordinate `value`, for a scale
// that starts at `scaleStart` and spans `scaleLength` units over `pixels` pixels. The pixel whose
// span contains the point; may lie outside 0..pixels-1 for points off the area.
int UserToPixel(double value, double scaleStart, double scaleLength, int pixels);

}  // namespace jitter

// A picture box with a sunken border and a persistent image: everything drawn goes into an image
// the size of the inner area, which the box paints; drawing while hidden or covered is kept
// until Cls. Coordinates are in a user scale set with SetScale; text is printed with its top
// left corner at the current position.
class JitterPictureBox : public QFrame {
  Q_OBJECT
 public:
  explicit JitterPictureBox(QWidget* parent = nullptr);

  void SetScale(double left, double top, double width, double height);
  double ScaleLeft() const { return scaleLeft_; }
  double ScaleTop() const { return scaleTop_; }

  // Clears the image to the background colour and puts the current position at the scale's
  // top left corner.
  void Cls();
  // One pixel in the foreground colour at (x, y); it becomes the current position.
  void PSet(double x, double y);
  // A one-pixel line from (x1, y1) to (x2, y2), both ends included; (x2, y2) becomes current.
  void Line(double x1, double y1, double x2, double y2);
  // Moves the current position.
  void SetCurrent(double x, double y);
  // Prints a text in the box's font with its top left corner at the current position.
  void Print(const QString& text);

  // A text printed since the last Cls and the user coordinates of its top left corner.
  struct PrintedText {
    QString Text;
    double X = 0.0, Y = 0.0;
  };
  const std::vector<PrintedText>& Printed() const { return printed_; }

  // The persistent image (the inner area, without the border).
  const QImage& Image() const;
  // Column and row of the image for user coordinates.
  int PixelX(double x) const;
  int PixelY(double y) const;
  QColor ForeColor() const;
  QColor BackColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Keeps the image the size of the inner area. A hidden box gets its resize event only when it
  // is shown, so the size is checked before every use instead.
  QImage& Canvas() const;
  // Asks for one repaint of the box after drawing.
  void Repaint();
  mutable QImage image_;
  double scaleLeft_ = 0.0, scaleTop_ = 0.0, scaleWidth_ = 1.0, scaleHeight_ = 1.0;
  double currentX_ = 0.0, currentY_ = 0.0;
  std::vector<PrintedText> printed_;
  bool repaintPending_ = false;
};

class JitterPlot : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10770;
  static constexpr int kDesignHeight = 7305;

  explicit JitterPlot(App& app, QWidget* parent = nullptr);
  // How the picture's context menu asks for a file and a size; tests replace it.
  PictureQuestions* Pictures() { return &pictures_; }

  QLineEdit* UnitBox() const { return unitBox_; }
  UpDown* UnitUpDown() const { return unitUpDown_; }
  QPushButton* PatternOK() const { return patternOK_; }
  QPushButton* DarkenButton() const { return darken_; }
  QPushButton* CloseThisForm() const { return closeThisForm_; }
  JitterPictureBox* MyJitter() const { return myJitter_; }

 private:
  void PatternOKClick();
  void DarkenClick();
  // The unit chosen in UnitBox; empty (after a message) when it is no unit of the network.
  std::optional<int> ChosenUnit();
  // One dot for every pattern for unit u, each at a new random height.
  void PlotDots(int unit);

  App& app_;
  PictureQuestions pictures_;
  QLabel* patternLabel_ = nullptr;
  QLineEdit* unitBox_ = nullptr;
  UpDown* unitUpDown_ = nullptr;
  QPushButton* patternOK_ = nullptr;
  JitterPictureBox* myJitter_ = nullptr;
  QPushButton* darken_ = nullptr;
  QPushButton* closeThisForm_ = nullptr;
};

}  // namespace quorvel
