#include "pages/jitter_plot.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/results_report.h"
#include "frame/controls.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "pages/app.h"

namespace quorvel {

namespace jitter {

float DotX(double activity) { return static_cast<float>(1000.0 * activity); }

int DotY(float random) {
  // The product is taken in single precision, as the random number is; rint rounds halves to
  // even in the default rounding mode.
  const float product = random * 1000.0f;
  return static_cast<int>(std::rint(product));
}

int UserToPixel(double value, double scaleStart, double scaleLength, int pixels) {
  const double pixel = std::floor((value - scaleStart) * pixels / scaleLength);
  // Anything off the area (or not a number) is reported as just off it, so callers can clip.
  if (!(pixel >= 0.0)) return -1;
  if (pixel >= pixels) return pixels;
  return static_cast<int>(pixel);
}

}  // namespace jitter

namespace {

QFont DesignFont(double points, bool bold) {
  QFont font("Arial");
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(TwipsRect(left, top, width, height));
  return widget;
}

const char* const kTitleStart = "Jittered Density Plot Of Hidden Unit ";
const char* const kTitleEnd = " Activities";

struct ScaleLabel {
  const char* Text;
  double X;
};
constexpr ScaleLabel kScaleLabels[] = {{"0.0", -40}, {"0.25", 210}, {"0.50", 460}, {"0.75", 710}, {"1.00", 960}};
constexpr double kTickXs[] = {0, 250, 500, 750, 1000};

// A button whose caption wraps onto several lines when it is wider than the button, as the
// design's buttons do; text() stays the caption.
class WrappingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // Narrow margins, as the design's buttons have: three lines of the caption fit its height.
    QRect inside = rect().adjusted(3, 1, -3, -1);
    if (isDown()) inside.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(inside, Qt::AlignCenter | Qt::TextWordWrap, text());
  }
};

// Passes of every pattern that one darkening adds.
constexpr int kDarkenRepeats = 25;

}  // namespace

// ---- the picture box ----

JitterPictureBox::JitterPictureBox(QWidget* parent) : QFrame(parent) {
  // The design's 3-D fixed-single border: two pixels, sunken.
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
}

QColor JitterPictureBox::ForeColor() const { return palette().color(QPalette::WindowText); }
QColor JitterPictureBox::BackColor() const { return palette().color(QPalette::Window); }

void JitterPictureBox::SetScale(double left, double top, double width, double height) {
  scaleLeft_ = left;
  scaleTop_ = top;
  scaleWidth_ = width;
  scaleHeight_ = height;
}

int JitterPictureBox::PixelX(double x) const {
  return jitter::UserToPixel(x, scaleLeft_, scaleWidth_, Canvas().width());
}
int JitterPictureBox::PixelY(double y) const {
  return jitter::UserToPixel(y, scaleTop_, scaleHeight_, Canvas().height());
}

void JitterPictureBox::Cls() {
  Canvas().fill(BackColor());
  printed_.clear();
  currentX_ = scaleLeft_;
  currentY_ = scaleTop_;
  Repaint();
}

void JitterPictureBox::PSet(double x, double y) {
  currentX_ = x;
  currentY_ = y;
  QImage& image = Canvas();
  const int px = jitter::UserToPixel(x, scaleLeft_, scaleWidth_, image.width());
  const int py = jitter::UserToPixel(y, scaleTop_, scaleHeight_, image.height());
  if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) return;
  image.setPixel(px, py, ForeColor().rgb());
  Repaint();
}

void JitterPictureBox::Line(double x1, double y1, double x2, double y2) {
  currentX_ = x2;
  currentY_ = y2;
  QImage& image = Canvas();
  // Bresenham between the two end pixels, both included; pixels off the area are dropped.
  int x = PixelX(x1), y = PixelY(y1);
  const int xEnd = PixelX(x2), yEnd = PixelY(y2);
  const int dx = std::abs(xEnd - x), dy = -std::abs(yEnd - y);
  const int sx = x < xEnd ? 1 : -1, sy = y < yEnd ? 1 : -1;
  const QColor colour = ForeColor();
  int error = dx + dy;
  for (;;) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) image.setPixelColor(x, y, colour);
    if (x == xEnd && y == yEnd) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  Repaint();
}

void JitterPictureBox::SetCurrent(double x, double y) {
  currentX_ = x;
  currentY_ = y;
}

void JitterPictureBox::Print(const QString& text) {
  printed_.push_back({text, currentX_, currentY_});
  QImage& image = Canvas();
  const QFontMetrics metrics(font());
  {
    QPainter painter(&image);
    painter.setFont(font());
    painter.setPen(ForeColor());
    // The current position is the text's top left corner; drawText wants the baseline.
    const int left = static_cast<int>(std::floor((currentX_ - scaleLeft_) * image.width() / scaleWidth_));
    const int top = static_cast<int>(std::floor((currentY_ - scaleTop_) * image.height() / scaleHeight_));
    painter.drawText(QPoint(left, top + metrics.ascent()), text);
  }
  // Like a picture box's Print: the position moves to the start of the next line.
  currentX_ = scaleLeft_;
  currentY_ += metrics.height() * scaleHeight_ / image.height();
  Repaint();
}

void JitterPictureBox::Repaint() {
  // Many dots come one after another; one pending repaint serves them all.
  // A hidden box is painted anyway when it is shown.
  if (repaintPending_ || !isVisible()) return;
  repaintPending_ = true;
  update();
}

void JitterPictureBox::paintEvent(QPaintEvent* event) {
  repaintPending_ = false;
  QFrame::paintEvent(event);  // the border
  QPainter painter(this);
  painter.drawImage(contentsRect().topLeft(), Canvas());
}

QImage& JitterPictureBox::Canvas() const {
  const QSize inner = contentsRect().size().expandedTo(QSize(1, 1));
  if (inner != image_.size()) {
    // Keep what is drawn: the old image goes into the top left corner of the new one.
    QImage resized(inner, QImage::Format_RGB32);
    resized.fill(BackColor());
    QPainter painter(&resized);
    painter.drawImage(0, 0, image_);
    painter.end();
    image_ = resized;
  }
  return image_;
}

const QImage& JitterPictureBox::Image() const { return Canvas(); }

// ---- the page ----

JitterPlot::JitterPlot(App& app, QWidget* parent)
    : Page("JitterPlot", "Create Jittered Density Plots For Selected Hidden Units",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  // Client area: 10650 x 6900 twips.
  patternLabel_ = Place(new QLabel(
                            "Use the control to the left to select one of the network's hidden units.  When you "
                            "press the Ok button, a jittered density plot of the hidden unit's activities will be "
                            "created and displayed.",
                            this),
                        "PatternLabel", 960, 720, 5895, 735);
  patternLabel_->setWordWrap(true);
  patternLabel_->setFont(DesignFont(9, true));

  unitBox_ = Place(new QLineEdit("1", this), "UnitBox", 7530, 901, 468, 372);
  unitBox_->setFont(DesignFont(10.5, false));
  unitBox_->setAccessibleName(QStringLiteral("Hidden unit number"));

  unitUpDown_ = Place(new UpDown(unitBox_, 0, 0, 1, this), "UnitUpDown", 8010, 900, 255, 375);

  patternOK_ = Place(new QPushButton("Ok", this), "PatternOK", 8640, 841, 492, 492);
  patternOK_->setFont(DesignFont(10.5, true));

  myJitter_ = Place(new JitterPictureBox(this), "MyJitter", 1320, 1920, 7575, 3495);
  // The picture saves from a context menu of its own (PNG at a size asked, or SVG).
  AddSavePictureMenu(myJitter_, &pictures_, [this](const QString& message) {
    app_.Ui().Message(this, message, QStringLiteral("Save Picture"), MessageIcon::Exclamation);
  });
  myJitter_->setFont(DesignFont(14.25, true));
  myJitter_->setAccessibleName(QStringLiteral("Jittered density plot"));
  myJitter_->SetScale(jitter::kScaleLeft, jitter::kScaleTop, jitter::kScaleWidth, jitter::kScaleHeight);

  darken_ = Place(new WrappingButton("Artificially Darken The Bands Using Repeated Plotting", this), "Darken", 1320,
                  5520, 2292, 732);
  darken_->setFont(DesignFont(9.75, true));

  closeThisForm_ = Place(new QPushButton("Exit This Page", this), "CloseThisForm", 6600, 5520, 2292, 732);
  closeThisForm_->setFont(DesignFont(12, true));

  connect(patternOK_, &QPushButton::clicked, this, &JitterPlot::PatternOKClick);
  connect(darken_, &QPushButton::clicked, this, &JitterPlot::DarkenClick);
  connect(closeThisForm_, &QPushButton::clicked, this, [this] { app_.Close(PageId::JitterPlot); });

  // Load: the spinner reaches the last hidden unit; the plot appears with the first plot.
  unitUpDown_->SetMaximum(std::max(0, app_.State().NumHidden));
  unitUpDown_->SetValue(1);
  myJitter_->hide();
  Frame().StartUp();
}

std::optional<int> JitterPlot::ChosenUnit() {
  // The responses recorded after training belong to the network of the training file last read;
  // before it is trained there are none to plot.
  if (const std::string refusal = TrainingRefusal(app_.State()); !refusal.empty()) {
    app_.Ui().Message(this, QString::fromStdString(refusal), "Hidden Unit", MessageIcon::Exclamation,
                      MessageButtons::Ok, DialogAnswer::Ok);
    return std::nullopt;
  }
  const int numHidden = std::max(0, app_.State().NumHidden);
  const std::optional<int> unit = ReadWholeNumber(unitBox_->text());
  if (unit && *unit >= 0 && *unit <= numHidden) return unit;
  app_.Ui().Message(this, QString("Choose a hidden unit from 0 to %1.").arg(numHidden), "Hidden Unit",
                    MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
  return std::nullopt;
}

void JitterPlot::PlotDots(int unit) {
  NetworkState& state = app_.State();
  const Matrix& responses = state.HiddenResponses;
  const bool recorded = unit <= responses.LastCol();
  for (int p = 1; p <= state.NumPatterns; ++p) {
    // Slot 0 and anything the menu has not recorded count as activity 0.
    const double activity = recorded && p <= responses.LastRow() ? responses(p, unit) : 0.0;
    const float x = jitter::DotX(activity);
    const int y = jitter::DotY(state.Random.Next());
    myJitter_->PSet(x, y);
  }
}

void JitterPlot::PatternOKClick() {
  const std::optional<int> unit = ChosenUnit();
  if (!unit) return;
  JitterPictureBox& box = *myJitter_;
  box.SetScale(jitter::kScaleLeft, jitter::kScaleTop, jitter::kScaleWidth, jitter::kScaleHeight);
  box.Cls();
  box.SetCurrent(-125, -450);
  box.Print(kTitleStart + unitBox_->text() + kTitleEnd);
  box.Line(0, -5, 1000, -5);
  for (double x : kTickXs) box.Line(x, -51, x, -1);
  for (const ScaleLabel& label : kScaleLabels) {
    box.SetCurrent(label.X, -190);
    box.Print(label.Text);
  }
  box.show();
  PlotDots(*unit);
}

void JitterPlot::DarkenClick() {
  const std::optional<int> unit = ChosenUnit();
  if (!unit) return;
  myJitter_->SetScale(jitter::kScaleLeft, jitter::kScaleTop, jitter::kScaleWidth, jitter::kScaleHeight);
  for (int pass = 0; pass < kDarkenRepeats; ++pass) PlotDots(*unit);
}

}  // namespace quorvel
