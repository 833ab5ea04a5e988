#pragma once
// The generalisation file page: replaces the patterns of the trained network with those of
// another pattern file of the same numbers of inputs and outputs, keeping the network itself.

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

class Generalize : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10830;
  static constexpr int kDesignHeight = 9930;

  explicit Generalize(App& app, QWidget* parent = nullptr);

  DriveList* Drive2() const { return drive2_; }
  DirList* Dir2() const { return dir2_; }
  FileList* File2() const { return file2_; }
  QLabel* Label8(int index) const { return label8_.at(static_cast<std::size_t>(index)); }
  QLineEdit* OutputText(int index) const { return outputText_.at(static_cast<std::size_t>(index)); }
  QPushButton* ReadNewFileButton() const { return readNewFile_; }
  QPushButton* ExitButton() const { return command2_; }
  // Ours: the line saying the chosen file holds values after its last target.
  QLabel* LeftoverNotice() const { return leftoverNotice_; }

 private:
  void File2DblClick();
  void ReadNewFileClick();
  void ShowMessage(const QString& text);

  App& app_;
  DriveList* drive2_ = nullptr;
  DirList* dir2_ = nullptr;
  FileList* file2_ = nullptr;
  std::array<QLabel*, 5> label8_{};
  std::array<QLineEdit*, 4> outputText_{};
  QPushButton* readNewFile_ = nullptr;
  QPushButton* command2_ = nullptr;
  QLabel* leftoverNotice_ = nullptr;
};

}  // namespace quorvel
