#include "frame/page.h"

#include "frame/accessibility.h"
#include "frame/controls.h"
#include "frame/keyboard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "frame/twips.h"

namespace quorvel {
namespace {

// Follows which window of the program is active, by the page it belongs to: the page itself,
// or the page a box or dialog was opened from. The application's filter sees a window's
// WindowActivate before the window itself, so when a page handles its activation, PreviousOwner()
// tells whether the user comes from one of its own boxes, from itself (the window system gave
// the activation away and back) or from another window.
class ActivationTracker : public QObject {
 public:
  explicit ActivationTracker(QObject* parent) : QObject(parent) {}
  // Serial of the page the window active before the current one belonged to; 0 for none.
  quint64 PreviousOwner() const { return previous_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->isWindow()) {
        previous_ = current_;
        current_ = OwnerSerial(widget);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static quint64 OwnerSerial(QWidget* window) {
    for (QWidget* w = window; w != nullptr; w = w->parentWidget()) {
      if (auto* page = qobject_cast<Page*>(w)) return page->Serial();
    }
    return 0;
  }
  quint64 previous_ = 0;
  quint64 current_ = 0;
};

// One tracker for the application, made with the first page.
ActivationTracker& Tracker() {
  static QPointer<ActivationTracker> tracker;
  if (!tracker) {
    tracker = new ActivationTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
  }
  return *tracker;
}

quint64 NextSerial() {
  static quint64 serial = 0;
  return ++serial;
}

}  // namespace

Page::Page(const QString& objectName, const QString& caption, PageFrame::Design design, QWidget* parent)
    : QWidget(parent, Qt::Window), frame_(this, design), serial_(NextSerial()) {
  Tracker();
  InstallAccessibleRoles();
  setObjectName(objectName);
  setWindowTitle(caption);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(TwipsSize(design.WidthTwips - kBorderWidthTwips, design.HeightTwips - kBorderHeightTwips));
}

bool Page::event(QEvent* event) {
  // Before the first show, so that a screen reader never meets the page's controls unnamed.
  if (event->type() == QEvent::Polish && !named_) {
    named_ = true;
    NameControlsFromCaptions(this);
    PrepareForKeyboard(this);
    KeepFramesOnTop(this);
  }
  if (event->type() == QEvent::WindowActivate) {
    // Coming back from the page's own box (or from itself, when the window system hands the
    // activation over twice) refreshes nothing: a refresh there would wipe what the box's
    // handler left on the page, such as the status panel after a refused run.
    const bool fromElsewhere = Tracker().PreviousOwner() != serial_;
    if (!activatedBefore_ || fromElsewhere) {
      activatedBefore_ = true;
      OnActivate();
      emit Activated();
    }
  }
  return QWidget::event(event);
}

void Page::closeEvent(QCloseEvent* event) {
  emit Unloading();
  QWidget::closeEvent(event);
}

}  // namespace quorvel
