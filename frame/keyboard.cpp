#include "frame/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSet>

namespace quorvel {

namespace {

// Return and Enter on a focused button press it, as Space does (a page is no dialog, so Qt's
// default-button rules do not apply).
class EnterPressesButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button != nullptr && button->isEnabled()) {
          button->click();
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// A window-wide shortcut on a plain key (Space, an arrow) would take that key from the focused
// control that needs it: a button's Space, a tab bar's or an option group's arrows. The
// focused control claims the keys it uses, so the shortcut acts only elsewhere.
class KeysForTheFocusedControl : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      if (mods == Qt::NoModifier && Uses(watched, key->key())) {
        key->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static bool Uses(QObject* w, int key) {
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool move = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                      key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (qobject_cast<QAbstractButton*>(w) != nullptr) return press || (move && qobject_cast<QRadioButton*>(w));
    if (qobject_cast<QTabBar*>(w) != nullptr || qobject_cast<QAbstractSlider*>(w) != nullptr ||
        qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr)
      return move || (key == Qt::Key_Space && qobject_cast<QComboBox*>(w) != nullptr);
    if (qobject_cast<QAbstractItemView*>(w) != nullptr) return move || press;
    if (qobject_cast<QLineEdit*>(w) != nullptr) return move || key == Qt::Key_Space;
    return false;
  }
};

// In a group of options (the auto-exclusive radio buttons of one parent) only the checked one is
// a Tab stop while one is checked; the others still take a click, and the arrow keys move the
// choice among all of them.
void TabToCheckedOption(QWidget* parent) {
  QList<QRadioButton*> group;
  for (QRadioButton* r : parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (r->autoExclusive()) group.append(r);
  if (group.size() < 2) return;
  auto update = [group] {
    bool anyChecked = false;
    for (QRadioButton* r : group) anyChecked = anyChecked || r->isChecked();
    for (QRadioButton* r : group)
      r->setFocusPolicy(!anyChecked || r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  for (QRadioButton* r : group) QObject::connect(r, &QAbstractButton::toggled, parent, update);
  update();
}

}  // namespace

void PrepareForKeyboard(QWidget* page) {
  auto* enter = new EnterPressesButtons(page);
  auto* keys = new KeysForTheFocusedControl(page);
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus) w->installEventFilter(keys);
  QSet<QWidget*> groups;
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
    button->installEventFilter(enter);
    if (qobject_cast<QRadioButton*>(button) != nullptr && button->parentWidget() != nullptr)
      groups.insert(button->parentWidget());
  }
  for (QWidget* parent : groups) TabToCheckedOption(parent);
  if (page->isWindow() && page->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
    new FocusRing(page);
}

FocusRing::FocusRing(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("FocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusRing::Follow(QWidget* focused) {
  if (focused != nullptr && focused->window() != window_) return;  // another window's focus
  if (target_ != nullptr) target_->removeEventFilter(this);
  target_ = focused;
  if (target_ == nullptr || target_ == window_) {
    hide();
    return;
  }
  target_->installEventFilter(this);
  Place();
}

void FocusRing::Place() {
  if (target_ == nullptr || !target_->isVisible()) {
    hide();
    return;
  }
  // Drawn in the control's parent, so that it moves and is clipped as the control is (a page
  // scrolled in its frame), and above the control's siblings.
  QWidget* host = target_->parentWidget() != nullptr ? target_->parentWidget() : window_;
  if (parentWidget() != host) setParent(host);
  const int out = kWidth + kGap;
  setGeometry(target_->geometry().adjusted(-out, -out, out, out));
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        Place();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(kColour, kWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the path: inset by half its width so that all of it falls inside.
  const qreal half = kWidth / 2.0;
  painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace quorvel
