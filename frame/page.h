#pragma once
// Base of every page: a top-level modeless window of fixed design size hosted in the page frame.
// The page deletes itself when closed (closing a page unloads it).

#include <QWidget>

#include "frame/page_frame.h"

namespace quorvel {

class Page : public QWidget {
  Q_OBJECT
 public:
  // `design` is the outer design size in twips; the client area is that minus the borders.
  Page(const QString& objectName, const QString& caption, PageFrame::Design design, QWidget* parent = nullptr);

  PageFrame& Frame() { return frame_; }
  // This page's number among all pages made while the program runs; numbers are never reused.
  quint64 Serial() const { return serial_; }

 signals:
  // Emitted with each activation refresh: the first time the page becomes the active window,
  // and every time it becomes active coming from another window of the program than its own
  // boxes (a message box, input box or file dialog opened from the page does not count).
  void Activated();
  // Emitted when the page is about to be unloaded.
  void Unloading();

 protected:
  // Called on each activation refresh (see Activated()), before Activated() is emitted. Pages
  // override it for their activation refresh.
  virtual void OnActivate() {}
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  PageFrame frame_;
  quint64 serial_ = 0;
  bool activatedBefore_ = false;
  bool named_ = false;  // NameControlsFromCaptions ran (before the first show)
};

}  // namespace quorvel
