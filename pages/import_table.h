#pragma once
// The Import Table page (ours, opened from the load-file page): a table saved by a spreadsheet,
// one pattern per row, made into pattern files. The user double-clicks the table, sees its first
// rows, sets each column's role by clicking its header (input, target, classes, ignore), picks
// the scaling and the share of rows held out for testing, and presses "Import": the files are
// written as quorvel-import writes them and the training file is read on the load-file page.

#include <vector>

#include "engine/table_import.h"
#include "frame/page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

class App;
class DirList;
class FileList;

class ImportTable : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 12000;
  static constexpr int kDesignHeight = 9900;

  explicit ImportTable(App& app, QWidget* parent = nullptr);

  DirList* Dir() const { return dir_; }
  FileList* Files() const { return files_; }
  QTableWidget* Preview() const { return preview_; }
  // The role of each column of the table shown, in column order.
  const std::vector<ColumnRole>& Roles() const { return roles_; }

  // Shows the table at `path` (the folder in the lists, its first rows in the preview).
  void ShowTable(const QString& path);

 private:
  void FilesDblClick();
  void HeaderClicked(int column);
  void FormatChanged();
  void ImportClick();
  void FillPreview();
  TableFormatChoice Choice() const;

  App& app_;
  DirList* dir_ = nullptr;
  FileList* files_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QCheckBox* header_ = nullptr;
  QCheckBox* decimalComma_ = nullptr;
  QCheckBox* dropMissing_ = nullptr;
  QCheckBox* scaleTargets_ = nullptr;
  QComboBox* separator_ = nullptr;
  QComboBox* scaling_ = nullptr;
  QLineEdit* testFraction_ = nullptr;
  QLineEdit* seed_ = nullptr;
  QLineEdit* hidden_ = nullptr;
  QLineEdit* output_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* status_ = nullptr;

  QString tablePath_;
  std::string sample_;  // the first part of the table, for the preview
  TableFormat format_;
  std::vector<ColumnRole> roles_;
  bool filling_ = false;  // the format controls are being set from a sniff
};

}  // namespace quorvel
