#pragma once
// The launcher's three windows. Each keeps its design's controls (also as objectName, so tests
// find them) and one handler per control event; the flow between them is the Launcher's.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace uninstall {

class DirList;
class DriveList;
class FileList;
class Launcher;

// The window shown at start-up: asks whether to uninstall.
class Start : public QWidget {
  Q_OBJECT
 public:
  explicit Start(Launcher& launcher);
  QLabel* Label1() const { return label1_; }
  QPushButton* Yes() const { return yes_; }
  QPushButton* Cancel() const { return cancel_; }

 protected:
  // The close box answers like Cancel.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormLoad();
  void YesClick();
  void CancelClick();

  Launcher& launcher_;
  QLabel* label1_ = nullptr;
  QPushButton* yes_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The progress window: says what the launcher is doing.
class Uninstall : public QWidget {
  Q_OBJECT
 public:
  explicit Uninstall(Launcher& launcher);
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }

 protected:
  // Closing it ends the program, except while the search runs.
  void closeEvent(QCloseEvent* event) override;

 private:
  Launcher& launcher_;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
};

// The window that lets the user point to the uninstaller when it could not be found.
class NotFound : public QWidget {
  Q_OBJECT
 public:
  explicit NotFound(Launcher& launcher);
  // The window's load handler: hides Uninstall and makes the file list look for the uninstaller.
  void FormLoad();

  QLabel* Label1() const { return label1_; }
  DriveList* Drive1() const { return drive1_; }
  DirList* Dir1() const { return dir1_; }
  FileList* File1() const { return file1_; }
  QLineEdit* ExecutableText() const { return executableText_; }
  QLabel* Label2() const { return label2_; }
  QPushButton* Continue() const { return continue_; }

 protected:
  // The close box gives up, like Continue.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Drive1Change();
  void Dir1Change();
  void File1DblClick();
  void ContinueClick();

  Launcher& launcher_;
  QString drive_;  // the drive the lists show, kept when another cannot be read
  QLabel* label1_ = nullptr;
  DriveList* drive1_ = nullptr;
  DirList* dir1_ = nullptr;
  FileList* file1_ = nullptr;
  QLineEdit* executableText_ = nullptr;
  QLabel* label2_ = nullptr;
  QPushButton* continue_ = nullptr;
};

}  // namespace uninstall
