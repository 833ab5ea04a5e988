/*
 * Fills a drive box, a folder list and a file list from paths and turns the user's choices into
 * signals. Nothing here links the three: whoever receives Change() passes the new path on to the
 * next list. DriveList's setters are silent, while DirList's SetPath() reports a new path whoever
 * set it.
 */
#include "uninstall/file_controls.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace uninstall {

namespace {

constexpr int kIndentPerLevel = 2;  // blanks before a folder per level below the root

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

void DriveList::SetDrives(const QStringList& roots, const QString& path) {
  // Clearing, adding and choosing entries all move the current index, which the constructor's
  // connection would pass on as Change().
  const QSignalBlocker quiet(this);
  clear();
  int best = roots.isEmpty() ? -1 : 0;
  qsizetype bestLength = -1;
  const QString clean = QDir::cleanPath(path);
  for (int i = 0; i < roots.size(); ++i) {
    const QString root = QDir::cleanPath(roots[i]);
    addItem(roots[i], roots[i]);
    // The added slash keeps "/mnt/usb" from holding "/mnt/usb2"; "/" already ends in one. For
    // "/mnt/usb/x", the root "/" matches with length 1, then "/mnt/usb" wins with 8.
    const bool holds = clean == root || clean.startsWith(root.endsWith('/') ? root : root + '/');
    if (holds && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  setCurrentIndex(best);
}

QString DriveList::Drive() const { return currentData().toString(); }

void DriveList::SetDrive(const QString& root) {
  const QSignalBlocker quiet(this);
  // An unknown root gives index -1: nothing is chosen and Drive() is empty.
  setCurrentIndex(findData(root));
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenEntry(row(item)); });
}

void DirList::SetPath(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // Opening the current folder again neither refills the list nor sends Change().
  if (clean == path_) return;
  path_ = clean;
  Fill();
  emit Change();
}

void DirList::OpenEntry(int entry) {
  // toString() gives a string of its own, which matters because SetPath() refills the list and so
  // deletes the chosen item. A row out of range gives null and does nothing.
  if (QListWidgetItem* chosen = item(entry)) SetPath(chosen->data(Qt::UserRole).toString());
}

void DirList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenEntry(currentRow());
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirList::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The ancestors, from the root down to the current folder.
  QStringList chain;
  // For "/a/b" the chain becomes "/", "/a", "/a/b", and its subfolders are then indented by 3
  // levels, 6 blanks. A failing cdUp() also ends the walk, which could otherwise go on forever.
  for (QDir walk(path_);; ) {
    chain.prepend(walk.absolutePath());
    if (walk.isRoot() || !walk.cdUp()) break;
  }
  int level = 0;
  for (const QString& folder : chain) {
    const QString name = QDir(folder).isRoot() ? folder : QFileInfo(folder).fileName();
    auto* entry = new QListWidgetItem(open, QString(level * kIndentPerLevel, ' ') + name, this);
    entry->setData(Qt::UserRole, folder);
    ++level;
  }
  // Must come before the subfolders are added, while the last entry is still the current folder.
  setCurrentRow(count() - 1);
  // The subfolders of the current folder (an unreadable folder shows none).
  const QStringList subfolders =
      QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : subfolders) {
    auto* entry = new QListWidgetItem(closed, QString(level * kIndentPerLevel, ' ') + name, this);
    entry->setData(Qt::UserRole, QDir(path_).filePath(name));
  }
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
  connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
}

void FileList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() != nullptr) {
    emit DblClick();
    return;
  }
  // A move to another file by the keys chooses it, as a click on it would.
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  // Down on the last file leaves the row as it was, so no Click() is sent.
  if (currentRow() != before && currentItem() != nullptr) emit Click();
}

void FileList::mousePressEvent(QMouseEvent* event) {
  // Below the last file there is nothing to choose: the chosen file stays chosen.
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers the second press of a double-click here and not to mousePressEvent, so the check
  // is needed again.
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QListWidget::mouseDoubleClickEvent(event);
}

void FileList::SetPath(const QString& path) {
  // The same path is not skipped, so setting it again rereads the folder.
  path_ = QDir::cleanPath(QDir(path).absolutePath());
  Fill();
}

void FileList::SetPattern(const QString& pattern) {
  pattern_ = pattern;
  Fill();
}

QString FileList::FileName(int entry) const {
  const QListWidgetItem* chosen = item(entry);
  return chosen == nullptr ? QString() : chosen->text();
}

void FileList::Fill() {
  clear();
  // Before the first SetPath() the list stays empty; QDir would take an empty path as the working
  // directory.
  if (path_.isEmpty()) return;
  QDir folder(path_);
  folder.setNameFilters({pattern_});  // without QDir::CaseSensitive the patterns ignore case
  folder.setFilter(QDir::Files);
  folder.setSorting(QDir::Name | QDir::IgnoreCase);
  addItems(folder.entryList());
}

}  // namespace uninstall
