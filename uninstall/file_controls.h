#pragma once
// The drive, folder and file lists of the NotFound window.

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace uninstall {

// The drives by their root paths. Change() follows the user's choice of another drive.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);
  // Replaces the entries and chooses the one whose root holds `path` best (the longest), or the
  // first. Sends no Change().
  void SetDrives(const QStringList& roots, const QString& path);
  // The chosen drive's root, or empty text.
  QString Drive() const;
  // Chooses `root` again without sending Change() (to undo a choice that cannot be used).
  void SetDrive(const QString& root);
 signals:
  void Change();
};

// The folder list: the current folder's ancestors from the root down, then its subfolders.
// A double-click or Enter on an entry opens it; Change() follows every change of the path.
class DirList : public QListWidget {
  Q_OBJECT
 public:
  explicit DirList(QWidget* parent = nullptr);
  QString Path() const { return path_; }
  // Opens `path` (made absolute and clean); sends Change() when it differs from the current one.
  void SetPath(const QString& path);
  // Opens the entry `row`, as a double-click on it does.
  void OpenEntry(int row);
 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  QString path_;
};

// The file list: the regular files of one folder whose names match the pattern, letter case
// ignored, sorted by name. The chosen file is the current entry: a click, or moving to it with
// the keys, chooses it (Click()); a click on the empty part keeps it. DblClick() follows a
// double-click on a file, or Enter on the chosen one.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  QString Path() const { return path_; }
  void SetPath(const QString& path);
  QString Pattern() const { return pattern_; }
  void SetPattern(const QString& pattern);
  // The name of the file in `row`, or empty text.
  QString FileName(int row) const;
 signals:
  void Click();
  void DblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Fill();
  QString path_;
  QString pattern_ = QStringLiteral("*");
};

}  // namespace uninstall
