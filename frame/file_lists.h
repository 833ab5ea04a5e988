#pragma once
// Drive, folder and file lists for choosing a file, as the load, generalisation and save pages
// use them. On Linux the "drives" are the home folder, the root folder, the installed
// trainer's examples and the mounted volumes.

#include <QAbstractItemView>
#include <QComboBox>
#include <QList>
#include <QListWidget>
#include <QPair>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QMouseEvent;

namespace quorvel {

// <prefix>/share/quorvel-lite/examples for a trainer installed in `executableFolder`
// (<prefix>/lib/quorvel-lite), or empty text when it is not installed there or the folder is gone.
QString InstalledExamplesFolder(const QString& executableFolder);

// The places the drive list offers, each as (root path, label): the home folder, the root
// folder, the examples of the trainer installed in `executableFolder` (when it is installed),
// then the mounted volumes. The examples are reached this way without a remembered folder.
QList<QPair<QString, QString>> DrivePlaces(const QString& executableFolder);

// The drives: DrivePlaces for the running program, by path.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);
  // The chosen drive's root path.
  QString Drive() const;
  // Chooses the drive that holds `path` (the one with the longest matching root).
  void SetDriveFor(const QString& path);
 signals:
  // The user chose another drive.
  void Change();
};

// The folder list: the chosen folder's ancestors from the root down to it, then its subfolders.
// A double-click (or Enter) on an entry opens that folder; Change() follows.
class DirList : public QListWidget {
  Q_OBJECT
 public:
  explicit DirList(QWidget* parent = nullptr);
  QString Path() const { return path_; }
  // Moves to `path` (made absolute and clean) and emits Change() when it differs.
  void SetPath(const QString& path);
  // Rereads the subfolders of the current path.
  void Refresh();
 signals:
  void Change();
 private:
  QString path_;
};

// Whether a mouse event on a list's viewport hits no item (the empty part of the list).
bool HitsNoItem(const QAbstractItemView& list, const QMouseEvent& event);

// The file list: the files of one folder whose names match the patterns (case-insensitive),
// sorted by name. Click() and DblClick() carry the user's choice; FileName() is the chosen name.
// Choosing another file with the keyboard is a Click too; a click on the empty part of the list
// keeps the chosen file.
class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(const QStringList& patterns, QWidget* parent = nullptr);
  QString Path() const { return path_; }
  void SetPath(const QString& path);
  void Refresh();
  // The chosen file's name without its folder, or empty when none is chosen.
  QString FileName() const;
  // Index of the chosen file, or -1.
  int ListIndex() const { return currentRow(); }
  // The chosen file's full path (Path() joined with FileName() by the platform's separator).
  QString FilePath() const;
  // Chooses the listed file `name` (no Click follows); false when it is not listed.
  bool SelectFile(const QString& name);
 signals:
  void Click();
  void DblClick();
 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
 private:
  QString path_;
  QStringList patterns_;
};

}  // namespace quorvel
