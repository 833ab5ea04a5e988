#pragma once
// The network-file page (ours): saves the trained network to a network file (*.qnet), with or
// without its pattern file inside, and opens one again: the network comes back with its pattern
// file, settings, progress and seed, and the setup page shows it as a finished run leaves it.

#include <QString>

#include "frame/page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class App;
class DirList;
class DriveList;
class FileList;
struct NetworkFile;

class NetworkFilePage : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10635;
  static constexpr int kDesignHeight = 7860;

  explicit NetworkFilePage(App& app, QWidget* parent = nullptr);

  DriveList* Drive1() const { return drive1_; }
  DirList* Dir1() const { return dir1_; }
  FileList* File1() const { return file1_; }
  QLineEdit* NameBox() const { return nameBox_; }
  QLabel* NetworkLabel() const { return networkLabel_; }
  QCheckBox* EmbedPatterns() const { return embedPatterns_; }
  QPushButton* SaveNetwork() const { return saveNetwork_; }
  QPushButton* OpenNetwork() const { return openNetwork_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void OnActivate() override;

 private:
  void SaveNetworkClick();
  void OpenNetworkClick();
  // The path the name box names: in the folder of the lists unless it holds a folder itself.
  QString ChosenPath(bool forSaving) const;
  // Opens the network file at `path`; false when it was refused or the user cancelled (the state
  // is then as it was).
  bool Open(const QString& path);
  void ShowMessage(const QString& text, const QString& title = {});
  // Describes the network that Save Network would save, and whether there is one.
  bool DescribeNetwork();

  App& app_;
  DriveList* drive1_ = nullptr;
  DirList* dir1_ = nullptr;
  FileList* file1_ = nullptr;
  QLineEdit* nameBox_ = nullptr;
  QLabel* networkLabel_ = nullptr;
  QLabel* savedLabel_ = nullptr;
  QCheckBox* embedPatterns_ = nullptr;
  QPushButton* saveNetwork_ = nullptr;
  QPushButton* openNetwork_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace quorvel
