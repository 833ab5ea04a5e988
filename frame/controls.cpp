#include "frame/controls.h"

#include "frame/locale_text.h"

#include <QKeyEvent>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <cmath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace quorvel {

Slider::Slider(int minimum, int maximum, int smallStep, int largeStep, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  setRange(minimum, maximum);
  setSingleStep(smallStep);
  setPageStep(largeStep);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(std::max(1, (maximum - minimum) / 10));
  // Every user move (drag, track click, keys, wheel) comes through actionTriggered, before the
  // slider takes the new position as its value. Take it now, so the handler reads the new value.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int) {
    setValue(sliderPosition());
    emit Scroll();
  });
}

void Slider::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  if (tickPosition() == QSlider::NoTicks || ratio == std::floor(ratio)) {
    QSlider::paintEvent(event);
    return;
  }
  // The slider as the style draws it, with and without its ticks, at one device pixel per
  // pixel: where the two differ are the ticks, in the colours the style gives them.
  auto draw = [this](QPainter& painter, bool withTicks) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (withTicks) option.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  };
  QImage with(size(), QImage::Format_ARGB32_Premultiplied);
  QImage without(size(), QImage::Format_ARGB32_Premultiplied);
  for (auto [image, ticks] : {std::pair{&with, true}, std::pair{&without, false}}) {
    image->fill(Qt::transparent);
    QPainter imagePainter(image);
    draw(imagePainter, ticks);
  }
  QPainter painter(this);
  draw(painter, false);
  // Each one-pixel column of a tick becomes round(ratio) device pixels around its centre; its
  // length runs over the device pixels its pixels cover.
  const int across = std::max(1, static_cast<int>(std::lround(ratio)));
  auto device = [ratio](int logical) { return static_cast<double>(std::lround(logical * ratio)) / ratio; };
  for (int x = 0; x < with.width(); ++x) {
    for (int y = 0; y < with.height();) {
      const QRgb tick = with.pixel(x, y);
      if (tick == without.pixel(x, y)) {
        ++y;
        continue;
      }
      const int top = y;
      while (y < with.height() && with.pixel(x, y) == tick && without.pixel(x, y) != tick) ++y;
      const double left = static_cast<double>(std::lround((x + 0.5) * ratio - across / 2.0)) / ratio;
      painter.fillRect(QRectF(left, device(top), across / ratio, device(y) - device(top)), QColor::fromRgba(tick));
    }
  }
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
}

UpDown::UpDown(QLineEdit* buddy, int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum) {
  up_ = new QToolButton(this);
  up_->setObjectName("UpArrow");
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setObjectName("DownArrow");
  down_->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(b);
  }
  if (buddy_ != nullptr) buddy_->installEventFilter(this);
  connect(up_, &QToolButton::clicked, this, &UpDown::StepUp);
  connect(down_, &QToolButton::clicked, this, &UpDown::StepDown);
  resize(17, 26);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) {
        StepUp();
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        StepDown();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDown::SetValue(int value) { value_ = std::max(std::min(value, maximum_), minimum_); }

void UpDown::SetMaximum(int maximum) {
  maximum_ = maximum;
  SetValue(value_);
}

void UpDown::StepUp() { Step(+1); }
void UpDown::StepDown() { Step(-1); }

void UpDown::Step(int direction) {
  // Start from the number in the buddy when it holds a whole number, so a typed entry counts.
  if (buddy_ != nullptr) {
    // Read as the pages read the box: the user's number syntax, rounded to a whole number.
    if (const std::optional<int> typed = ReadWholeNumber(buddy_->text())) value_ = *typed;
  }
  const long long next = static_cast<long long>(value_) + static_cast<long long>(direction) * step_;
  // The lower bound wins when a maximum set at load lies below it.
  value_ = static_cast<int>(std::max<long long>(std::min<long long>(next, maximum_), minimum_));
  if (buddy_ != nullptr) buddy_->setText(QString::number(value_));
}

int SliderPositionFor(const QLineEdit* box, const QSlider* slider) {
  const std::optional<double> number = ReadNumber(box->text());
  if (!number) return slider->value();
  const WholeNumberResult whole = ToWholeNumber(*number * 100.0);
  if (!whole.Ok()) return *number < 0 ? slider->minimum() : slider->maximum();
  return std::clamp(static_cast<int>(whole.Value), slider->minimum(), slider->maximum());
}

namespace {

// Transparent for the mouse, above the area's children, drawing only the area's frame.
class FrameOnTop : public QWidget {
 public:
  explicit FrameOnTop(QFrame* area) : QWidget(area), area_(area) {
    setObjectName(QStringLiteral("FrameOnTop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    area->installEventFilter(this);
    // The area raises its scroll bars when it lays them out: stay above whatever it raises.
    for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child != this) child->installEventFilter(this);
    setGeometry(area->rect());
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == area_ && type == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child != this && child->isWidgetType()) child->installEventFilter(this);
    }
    if ((watched == area_ && (type == QEvent::Resize || type == QEvent::Show || type == QEvent::ChildAdded)) ||
        (watched != area_ && (type == QEvent::ZOrderChange || type == QEvent::Show || type == QEvent::Move ||
                              type == QEvent::Resize))) {
      if (geometry() != area_->rect()) setGeometry(area_->rect());
      raise();
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    const qreal ratio = devicePixelRatioF();
    if (ratio == std::floor(ratio)) return;
    QStyleOptionFrame option;
    option.initFrom(area_);
    option.rect = rect();
    option.frameShape = area_->frameShape();
    option.lineWidth = area_->lineWidth();
    option.midLineWidth = area_->midLineWidth();
    option.state |= area_->frameShadow() == QFrame::Sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    QPainter painter(this);
    area_->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, area_);
  }

 private:
  QFrame* area_;
};

}  // namespace

void KeepFrameOnTop(QFrame* area) {
  if (area->findChild<QWidget*>(QStringLiteral("FrameOnTop"), Qt::FindDirectChildrenOnly) == nullptr) new FrameOnTop(area);
}

void KeepFramesOnTop(QWidget* page) {
  for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
    if (area->frameShape() != QFrame::NoFrame) KeepFrameOnTop(area);
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

}  // namespace quorvel
