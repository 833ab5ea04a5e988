#pragma once
// The load-file page: the page the trainer starts with. The user browses drives and folders,
// double-clicks a pattern file (*.net), sees its counts and goes on to the setup page.

#include <array>

#include "frame/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class App;
class DirList;
class DriveList;
class FileList;

class LoadFile : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10785;
  static constexpr int kDesignHeight = 9540;

  explicit LoadFile(App& app, QWidget* parent = nullptr);

  DriveList* Drive1() const { return drive1_; }
  DirList* Dir1() const { return dir1_; }
  FileList* File1() const { return file1_; }
  // Label8(0) .. Label8(5), OutputText(0) .. OutputText(4), as the design numbers them.
  QLabel* Label8(int index) const { return label8_.at(static_cast<std::size_t>(index)); }
  QLineEdit* OutputText(int index) const { return outputText_.at(static_cast<std::size_t>(index)); }
  QPushButton* NextPage() const { return nextPage_; }
  QPushButton* Command2() const { return command2_; }
  // Opens the network-file page (ours, in free space beside Exit).
  QPushButton* NetworkFileButton() const { return networkFileButton_; }
  // Ours: opens the Import Table page; and the line saying a file read holds values after its
  // last target (hidden when it holds none).
  QPushButton* ImportTableButton() const { return importTable_; }
  QLabel* LeftoverNotice() const { return leftoverNotice_; }

  // Shows the folder of `path` in the lists, chooses the file and reads it as a double-click on
  // it does (the Import Table page hands its new training file over this way).
  void ReadChosenFile(const QString& path);

 private:
  void Drive1Change();
  void Dir1Change();
  void File1DblClick();
  void ReadFile(const QString& path, const QString& name);
  void NextPageClick();
  void Command2Click();

  App& app_;
  DriveList* drive1_ = nullptr;
  DirList* dir1_ = nullptr;
  FileList* file1_ = nullptr;
  std::array<QLabel*, 6> label8_{};
  std::array<QLineEdit*, 5> outputText_{};
  QPushButton* nextPage_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* networkFileButton_ = nullptr;
  QPushButton* importTable_ = nullptr;
  QLabel* leftoverNotice_ = nullptr;
};

}  // namespace quorvel
