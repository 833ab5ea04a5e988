#pragma once
// Helpers the page tests share: finding a page's control by its design name and typing into a
// text box as a user does.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "engine/network_state.h"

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

// Trains on the setup page `setup` in a run that no stopping rule ends (all hits with criterion
// 0, a printout every epoch), calls `during` after `ms` and then clicks Stop; a long fallback
// ends the run through the epoch limit should the stop fail.
inline void RunUntilStopped(QWidget* setup, NetworkState& state, int ms, const std::function<void()>& during) {
  auto* maxEpochs = Child<QCheckBox>(setup, "Check1_0");
  if (maxEpochs->isChecked()) maxEpochs->click();
  Type(Child<QLineEdit>(setup, "MinErrorBox"), "0");
  Type(Child<QLineEdit>(setup, "PrintSweepsBox"), "1");
  QTimer::singleShot(ms, setup, [setup, during] {
    during();
    QTest::mouseClick(Child<QPushButton>(setup, "StopTraining"), Qt::LeftButton);
  });
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [&state] {
    state.StopAtMaxEpochs = true;
    state.MaxEpochs = state.EpochsDone + 1;
  });
  fallback.start(30000);
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
}

}  // namespace quorvel::testing
