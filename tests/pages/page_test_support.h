#pragma once
// Helpers the page tests share: finding a page's control by its design name and typing into a
// text box as a user does.

#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace quorvel::testing {

// The page's control of that design name; a missing control ends the test run with its name.
template <class T>
T* Child(QWidget* page, const char* name) {
  T* child = page->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no control named %s", name);
  return child;
}

// Replaces the box's text by `text`, typed key by key (select all, then type over it).
inline void Type(QLineEdit* box, const QString& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, text);
}

}  // namespace quorvel::testing
