#pragma once
// The save-results page: choose or type the report's file name, pick the report's sections and
// write the tab-separated results report.

#include <QString>
#include <array>
#include <string>

#include "engine/results_report.h"
#include "frame/page.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorvel {

class App;
class DirList;
class DriveList;
class FileList;

// Joins a folder and a name with the platform's separator, always adding one, also when the
// folder already ends with it (a drive's root).
QString JoinWithSeparator(const QString& folder, const QString& name);

// The date and time texts of the report (ReportDateText, ReportTimeText) and the user's number
// separators.
ReportContext CurrentReportContext();

class SaveResults : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10635;
  static constexpr int kDesignHeight = 9405;

  explicit SaveResults(App& app, QWidget* parent = nullptr);

  DriveList* Drive1() const { return drive1_; }
  DirList* Dir1() const { return dir1_; }
  FileList* File1() const { return file1_; }
  QPushButton* FileButton() const { return fileButton_; }
  QPushButton* DirButton() const { return dirButton_; }
  QLabel* FileNameLabel() const { return fileNameLabel_; }
  QCheckBox* Check1(int index) const { return check1_.at(static_cast<std::size_t>(index)); }
  QPushButton* SaveFile() const { return saveFile_; }
  QPushButton* CloseButton() const { return command2_; }

 private:
  void File1Click();
  void FileButtonClick();
  void DirButtonClick();
  void SaveFileClick();
  void SetLabelBackground(const QColor& colour);

  App& app_;
  DriveList* drive1_ = nullptr;
  DirList* dir1_ = nullptr;
  FileList* file1_ = nullptr;
  QPushButton* fileButton_ = nullptr;
  QPushButton* dirButton_ = nullptr;
  QLabel* fileNameLabel_ = nullptr;
  std::array<QCheckBox*, 7> check1_{};
  QPushButton* saveFile_ = nullptr;
  QPushButton* command2_ = nullptr;
};

}  // namespace quorvel
