/*
 * Fills a drive box, a folder list and a file list from the local file system and signals what the
 * user picks in them. Paths are first brought to one clean absolute form, so the code compares
 * them as plain strings. The drive and folder lists keep each entry's full path as item data
 * beside its label, while the file list joins its folder with the chosen name. The three widgets
 * do not call one another: whoever owns them passes a path on when a signal arrives. The disk is
 * read at construction, on a change of path and on Refresh().
 */
#include "frame/file_lists.h"

#include "frame/controls.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QStorageInfo>
#include <QStyle>
#include <functional>

namespace quorvel {
namespace {

// Kernel and runtime file systems that hold no user files.
bool IsPseudoVolume(const QStorageInfo& volume) {
  static const QSet<QByteArray> kPseudoTypes = {
      "proc",     "sysfs",  "devtmpfs", "devpts",      "cgroup",    "cgroup2", "securityfs", "debugfs",
      "tracefs",  "pstore", "bpf",      "mqueue",      "hugetlbfs", "autofs",  "configfs",   "fusectl",
      "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "ramfs", "squashfs", "selinuxfs", "fuse.gvfsd-fuse"};
  // A volume that is not ready counts as pseudo too, which keeps it out of the drive list.
  if (!volume.isValid() || !volume.isReady()) return true;
  if (kPseudoTypes.contains(volume.fileSystemType())) return true;
  const QString root = volume.rootPath();
  for (const char* system : {"/proc", "/sys", "/dev", "/run"}) {
    const QString prefix = QString::fromLatin1(system);
    // The added slash makes this match whole path components: "/dev" and "/dev/shm" are dropped,
    // "/development" is not.
    if (root == prefix || root.startsWith(prefix + '/')) return true;
  }
  return false;
}

// Whether `root` is `path` itself or one of its ancestors.
bool HoldsPath(const QString& root, const QString& path) {
  // The root is handled apart because it already ends in the slash that other roots get below.
  // "/mnt/data" holds "/mnt/data/x" but not "/mnt/database".
  if (root == "/" || root == path) return true;
  return path.startsWith(root.endsWith('/') ? root : root + '/');
}

// Enter on a list counts as a double-click, whatever the style's activation rules are.
class EnterKeyFilter : public QObject {
 public:
  // The parent owns the filter, so a callback that captures the parent list does not outlive it.
  EnterKeyFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onEnter_();
        // Consuming the key keeps the list from also handling Enter itself, which could open the
        // entry twice.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onEnter_;
};

// A relative path is resolved against the current directory; "." and ".." are removed in the text
// alone, without following symbolic links. "/a/b/../c" becomes "/a/c".
QString CleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

}  // namespace

// ---- DriveList ---------------------------------------------------------------------------------

QString InstalledExamplesFolder(const QString& executableFolder) {
  if (executableFolder.isEmpty()) return {};
  const QDir folder(executableFolder);
  // For "/usr/lib/quorvel-lite" the folder name matches and its parent ends in "lib", so the
  // result is "/usr/share/quorvel-lite/examples". A parent named "lib64" gives empty text.
  if (folder.dirName() != QLatin1String("quorvel-lite") || CleanAbsolute(folder.absoluteFilePath("..")).section('/', -1) != "lib")
    return {};
  const QString examples = CleanAbsolute(folder.absoluteFilePath(QStringLiteral("../../share/quorvel-lite/examples")));
  return QFileInfo(examples).isDir() ? examples : QString();
}

QList<QPair<QString, QString>> DrivePlaces(const QString& executableFolder) {
  QList<QPair<QString, QString>> places;
  // The first entry for a path wins, so the order of the calls below decides the label: a volume
  // mounted at the home folder or at "/" adds no second entry.
  auto add = [&](const QString& root, const QString& label) {
    const QString clean = CleanAbsolute(root);
    for (const auto& place : places)
      if (place.first == clean) return;
    places.append({clean, label.isEmpty() ? clean : label});
  };
  add(QDir::homePath(), QDir::homePath());
  add(QDir::rootPath(), QDir::rootPath());
  if (const QString examples = InstalledExamplesFolder(executableFolder); !examples.isEmpty())
    add(examples, QStringLiteral("%1 [examples]").arg(examples));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (IsPseudoVolume(volume)) continue;
    const QString name = volume.displayName();
    const QString root = CleanAbsolute(volume.rootPath());
    // A volume without a name of its own may report its root path as the name; the test avoids
    // showing the path twice. "/mnt/data" named "Backup" reads "/mnt/data [Backup]".
    add(root, name.isEmpty() || name == root ? root : QString("%1 [%2]").arg(root, name));
  }
  return places;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  // Read by a screen reader as what it chooses; its value is the drive shown.
  setAccessibleName(QStringLiteral("Drive"));
  for (const auto& place : DrivePlaces(QCoreApplication::applicationDirPath())) addItem(place.second, place.first);
  SetDriveFor(QDir::currentPath());

  // Change follows the user's choice only when it is another drive.
  connect(this, &QComboBox::activated, this, [this](int index) {
    // activated also fires when the user picks the entry already shown. The new index is stored
    // before Change() goes out, so a handler that calls SetDriveFor has the last word.
    if (property("lastIndex").toInt() == index) return;
    setProperty("lastIndex", index);
    emit Change();
  });
}

QString DriveList::Drive() const { return currentData().toString(); }

void DriveList::SetDriveFor(const QString& path) {
  const QString clean = CleanAbsolute(path);
  int best = -1;
  int bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    // With "/" and "/home/user" listed, "/home/user/work" matches both; lengths 1 and 10 make the
    // second win.
    if (HoldsPath(root, clean) && root.size() > bestLength) {
      best = i;
      bestLength = static_cast<int>(root.size());
    }
  }
  if (best >= 0) {
    setCurrentIndex(best);
    // setCurrentIndex does not raise activated, so no Change() follows. The index must still be
    // recorded here, or the next user choice would be compared with an outdated one.
    setProperty("lastIndex", best);
  }
}

// ---- DirList -----------------------------------------------------------------------------------

DirList::DirList(QWidget* parent) : QListWidget(parent), path_(CleanAbsolute(QDir::currentPath())) {
  KeepFrameOnTop(this);
  setAccessibleName(QStringLiteral("Folders"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  auto open = [this](QListWidgetItem* item) {
    // toString() yields a separate string, which matters because SetPath leads to clear(), and
    // that deletes this item.
    if (item != nullptr) SetPath(item->data(Qt::UserRole).toString());
  };
  connect(this, &QListWidget::itemDoubleClicked, this, open);
  installEventFilter(new EnterKeyFilter(this, [this, open] { open(currentItem()); }));
  Refresh();
}

void DirList::SetPath(const QString& path) {
  const QString clean = CleanAbsolute(path);
  // A path that is not an existing folder leaves the list as it was, without Change().
  if (!QFileInfo(clean).isDir()) return;
  if (clean == path_) return;
  // The path and the rows are both updated before the signal, so a handler sees the new state.
  path_ = clean;
  Refresh();
  emit Change();
}

void DirList::Refresh() {
  clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // The ancestors from the root down to the folder itself, each indented one step more.
  QStringList chain;
  // For "/a/b" this builds "/", "/a", "/a/b". The loop also ends when cdUp() fails, for instance
  // because a parent is gone.
  for (QDir d(path_);;) {
    chain.prepend(d.absolutePath());
    if (d.isRoot() || !d.cdUp()) break;
  }
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const QString& folder : chain) {
    // fileName() of the root is empty, so the root shows its path instead.
    const QString name = QDir(folder).isRoot() ? folder : QFileInfo(folder).fileName();
    // Passing the list as parent appends the item and gives the list ownership. The label carries
    // indentation, so the real path goes into the item data.
    auto* item = new QListWidgetItem(openIcon, QString(depth * 2, ' ') + name, this);
    item->setData(Qt::UserRole, folder);
    current = item;
    ++depth;
  }
  // Then the folder's own subfolders, hidden ones left out.
  const QDir dir(path_);
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(closedIcon, QString(depth * 2, ' ') + sub, this);
    item->setData(Qt::UserRole, QDir::cleanPath(dir.filePath(sub)));
  }
  // This is the last ancestor entry, the open folder itself, not one of its subfolders.
  if (current != nullptr) {
    setCurrentItem(current);
    scrollToItem(current);
  }
}

bool HitsNoItem(const QAbstractItemView& list, const QMouseEvent& event) {
  return !list.indexAt(event.position().toPoint()).isValid();
}

// ---- FileList ----------------------------------------------------------------------------------

FileList::FileList(const QStringList& patterns, QWidget* parent)
    : QListWidget(parent), path_(CleanAbsolute(QDir::currentPath())), patterns_(patterns) {
  KeepFrameOnTop(this);
  setAccessibleName(QStringLiteral("Files"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { emit Click(); });
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { emit DblClick(); });
  // Enter emits DblClick() even with no file chosen, so a handler has to expect an empty
  // FileName().
  installEventFilter(new EnterKeyFilter(this, [this] { emit DblClick(); }));
  Refresh();
}

// Unlike DirList::SetPath, this rereads even for the same path and emits nothing; a missing folder
// simply gives an empty list.
void FileList::SetPath(const QString& path) {
  path_ = CleanAbsolute(path);
  Refresh();
}

void FileList::Refresh() {
  clear();
  // QDir's name filters match without regard to case unless told otherwise.
  const QDir dir(path_);
  addItems(dir.entryList(patterns_, QDir::Files, QDir::Name | QDir::IgnoreCase));
  // No file is chosen after a reread, even if the earlier one is still listed; SelectFile can
  // choose it again.
  setCurrentRow(-1);
}

QString FileList::FileName() const {
  const QList<QListWidgetItem*> chosen = selectedItems();
  return chosen.isEmpty() ? QString() : chosen.first()->text();
}

bool FileList::SelectFile(const QString& name) {
  // The match is case-sensitive, unlike the patterns. A name that is not found leaves the present
  // choice alone.
  const QList<QListWidgetItem*> found = findItems(name, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  setCurrentItem(found.first());
  scrollToItem(found.first());
  return true;
}

void FileList::keyPressEvent(QKeyEvent* event) {
  // Arrows, page keys, Home, End and typed initials move the choice as a click would.
  const QString before = FileName();
  QListWidget::keyPressEvent(event);
  const QString after = FileName();
  // Comparing names keeps keys that move nothing, such as Down on the last file, from raising a
  // Click.
  if (!after.isEmpty() && after != before) emit Click();
}

void FileList::mousePressEvent(QMouseEvent* event) {
  // The empty part of the list below its last file chooses nothing and clears nothing.
  if (HitsNoItem(*this, *event)) {
    // The base class would clear the selection on such a press, so the event stops here.
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

QString FileList::FilePath() const {
  const QString name = FileName();
  // Without the empty check, joining would yield the folder's path and look like a chosen file.
  return name.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(path_).filePath(name));
}

}  // namespace quorvel
