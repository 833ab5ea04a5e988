#include "frame/controls.h"

#include "frame/locale_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

}  // namespace quorvel
