#pragma once
// The post-training menu: analysis pages on one list, ways of going on with training on the
// other. Every load and every activation records the network's responses to all patterns first.

#include <QListWidget>

#include "frame/page.h"

class QLabel;
class QPushButton;

namespace quorvel {

class App;

// A list box whose items are chosen by double-clicking (or by Enter). DblClick() arrives on any
// double-click inside the list, also one that hits no item; ListIndex() then tells what is chosen.
class MenuList : public QListWidget {
  Q_OBJECT
 public:
  explicit MenuList(QWidget* parent = nullptr);
  // Row of the selected item, or -1 when nothing is selected.
  int ListIndex() const;

 signals:
  void DblClick();

 protected:
  // A click on the empty part of the list keeps the chosen item, so a double-click there still
  // acts on it.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TestMultilayer : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 11415;
  static constexpr int kDesignHeight = 10095;

  explicit TestMultilayer(App& app, QWidget* parent = nullptr);

  MenuList* TestList() const { return testList_; }
  MenuList* ContinueList() const { return continueList_; }
  QPushButton* ExitButton() const { return command2_; }

 protected:
  void OnActivate() override;

 private:
  void RecordAndStartUp();
  void TestListDblClick();
  void ContinueListDblClick();
  void Command2Click();
  void ShowNothingSelected();

  App& app_;
  QLabel* label5_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* label3_ = nullptr;
  MenuList* testList_ = nullptr;
  MenuList* continueList_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* exploreButton_ = nullptr;  // opens the Explore page (ours, in free space)
  QPushButton* networkFileButton_ = nullptr;  // opens the network-file page (ours, in free space)
};

}  // namespace quorvel
