#include "frame/accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <limits>

#include "frame/controls.h"

namespace quorvel {

namespace {

constexpr const char* kFigureCaption = "quorvelFigureCaption";

// A page window: a window with its title as name.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// A line drawn only to part the page: a separator, which a screen reader passes over.
class SeparatorAccessible : public QAccessibleWidget {
 public:
  explicit SeparatorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Separator) {}
};

// A label that shows a figure: read as its caption and the figure.
class FigureAccessible : public QAccessibleWidget {
 public:
  explicit FigureAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const auto* label = static_cast<const QLabel*>(widget());
    const QString caption = label->property(kFigureCaption).toString();
    const QString figure = label->text().simplified();
    if (figure.isEmpty()) return caption;
    // A figure that already starts with its caption ("Epochs: 100") is read as it stands.
    return figure.startsWith(caption, Qt::CaseInsensitive) ? figure : caption + ' ' + figure;
  }
};

// A container that holds the options of one group, as a group box would.
class GroupAccessible : public QAccessibleWidget {
 public:
  explicit GroupAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}
};

bool IsDecorativeLine(const QFrame* frame) {
  const QFrame::Shape shape = frame->frameShape();
  return (shape == QFrame::HLine || shape == QFrame::VLine) && frame->children().isEmpty();
}

bool HoldsOptions(const QWidget* w) {
  return !w->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).isEmpty();
}

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Only the most derived class decides; its base classes fall through to Qt's own interfaces.
  if (object == nullptr || !object->isWidgetType() || className != object->metaObject()->className())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("QFrame") && IsDecorativeLine(static_cast<QFrame*>(widget)))
    return new SeparatorAccessible(widget);
  if (className == QLatin1String("QFrame") && HoldsOptions(widget)) return new GroupAccessible(widget);
  if (className == QLatin1String("QLabel") && object->property(kFigureCaption).isValid())
    return new FigureAccessible(static_cast<QLabel*>(widget));
  if (widget->isWindow() && object->inherits("quorvel::Page")) return new WindowAccessible(widget);
  return nullptr;
}

// The caption's text as a name: without the mnemonic marker and a closing colon.
QString CaptionName(const QLabel* label) {
  QString text = label->text();
  text.remove(QLatin1Char('&'));
  text = text.simplified();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text;
}

// The caption label just above `control` (overlapping it sideways) or just to its left
// (overlapping it in height), the nearest one; nullptr when there is none close enough.
QLabel* CaptionOf(QWidget* page, QWidget* control, const QList<QLabel*>& labels) {
  const QRect box(control->mapTo(page, QPoint(0, 0)), control->size());
  QLabel* best = nullptr;
  int bestDistance = std::numeric_limits<int>::max();
  bool bestTaken = false;
  for (QLabel* label : labels) {
    if (label == control || label->text().trimmed().isEmpty() || label->property(kFigureCaption).isValid())
      continue;
    if (label->isAncestorOf(control) || control->isAncestorOf(label)) continue;
    const QRect caption(label->mapTo(page, QPoint(0, 0)), label->size());
    const int across = std::min(caption.right(), box.right()) - std::max(caption.left(), box.left());
    const int down = std::min(caption.bottom(), box.bottom()) - std::max(caption.top(), box.top());
    int distance = std::numeric_limits<int>::max();
    if (across > 0 && caption.bottom() <= box.top() + 4 && box.top() - caption.bottom() <= 40)
      distance = box.top() - caption.bottom();
    else if (down > 0 && caption.right() <= box.left() + 4 && box.left() - caption.right() <= 160)
      distance = box.left() - caption.right();
    if (distance == std::numeric_limits<int>::max()) continue;
    // Of two captions as near, one that labels no other control yet is this one's.
    const bool taken = label->buddy() != nullptr && label->buddy() != control;
    if (distance < bestDistance || (distance == bestDistance && !taken && bestTaken)) {
      bestDistance = distance;
      bestTaken = taken;
      best = label;
    }
  }
  return best;
}

bool NeedsCaption(QWidget* w) {
  if (qobject_cast<QScrollBar*>(w) != nullptr) return false;
  if (qobject_cast<QLineEdit*>(w) != nullptr && qobject_cast<QComboBox*>(w->parentWidget()) != nullptr) return false;
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title().isEmpty();
  if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String("QFrame")) return HoldsOptions(w);
  if (auto* label = qobject_cast<QLabel*>(w))  // a figure named by its page keeps that name
    return label->text().trimmed().isEmpty() && label->pixmap().isNull() && !label->property(kFigureCaption).isValid();
  return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QAbstractSlider*>(w) != nullptr ||
         qobject_cast<QAbstractItemView*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
         qobject_cast<QPlainTextEdit*>(w) != nullptr || qobject_cast<QTextEdit*>(w) != nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void NameFigure(QLabel* figure, const QString& caption) {
  InstallAccessibleRoles();
  figure->setProperty(kFigureCaption, caption);
  // Qt tells a screen reader of each new text of a label; the name above follows it.
}

void NameControlsFromCaptions(QWidget* page) {
  InstallAccessibleRoles();
  const QList<QLabel*> labels = page->findChildren<QLabel*>();
  const QList<QWidget*> widgets = page->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!w->accessibleName().isEmpty() || !NeedsCaption(w)) continue;
    // A figure the page named itself (NameFigure) keeps that caption.
    if (qobject_cast<QLabel*>(w) != nullptr && w->property(kFigureCaption).isValid()) continue;
    QLabel* caption = CaptionOf(page, w, labels);
    if (caption == nullptr) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      NameFigure(label, CaptionName(caption));
      continue;
    }
    w->setAccessibleName(CaptionName(caption));
    if (caption->buddy() == nullptr && w->focusPolicy() != Qt::NoFocus) caption->setBuddy(w);
  }
  // Second pass: what takes its name from a control named above.
  for (QWidget* w : widgets) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Qt reads a combo box by its current value and what it chooses from the caption that
      // labels it. One named in code without a caption on the page gets a caption that is
      // never shown, there only for the screen reader's labelled-by relation.
      QWidget* parent = combo->parentWidget();
      bool labelled = false;
      if (parent != nullptr)
        for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
          labelled = labelled || label->buddy() == combo;
      if (!labelled && parent != nullptr && !combo->accessibleName().isEmpty()) {
        auto* caption = new QLabel(combo->accessibleName(), parent);
        caption->setObjectName(combo->objectName() + QStringLiteral("Caption"));
        caption->setBuddy(combo);
        caption->hide();
      }
      continue;
    }
    if (auto* upDown = qobject_cast<UpDown*>(w)) {
      if (upDown->accessibleName().isEmpty() && upDown->Buddy() != nullptr)
        upDown->setAccessibleName(upDown->Buddy()->accessibleName());
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      // Each view of a tab widget is read by its tab's title.
      for (int i = 0; i < tabs->count(); ++i) {
        QWidget* view = tabs->widget(i);
        if (view != nullptr && view->accessibleName().isEmpty())
          view->setAccessibleName(tabs->tabText(i).remove(QLatin1Char('&')));
      }
    } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
      if (bar->accessibleName().isEmpty())
        bar->setAccessibleName(bar->orientation() == Qt::Horizontal ? QStringLiteral("Horizontal scroll bar")
                                                                   : QStringLiteral("Vertical scroll bar"));
    } else if (auto* button = qobject_cast<QToolButton*>(w)) {
      if (button->accessibleName().isEmpty() && button->text().isEmpty()) {
        switch (button->arrowType()) {
          case Qt::UpArrow: button->setAccessibleName(QStringLiteral("Up")); break;
          case Qt::DownArrow: button->setAccessibleName(QStringLiteral("Down")); break;
          case Qt::LeftArrow: button->setAccessibleName(QStringLiteral("Left")); break;
          case Qt::RightArrow: button->setAccessibleName(QStringLiteral("Right")); break;
          default: break;
        }
      }
    }
  }
}

}  // namespace quorvel
