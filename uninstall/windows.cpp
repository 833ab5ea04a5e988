/*
 * Builds the launcher's three windows and turns their control events into calls on the Launcher,
 * which decides what comes next. Start and Uninstall do little more than pass on the user's
 * answer. NotFound holds a chain of lists: a new drive sets the folder list, a new folder sets the
 * file list, and a matching file that passes the platform's check is accepted without a further
 * click. Its outcome travels through the Launcher's shared variables, which are written before
 * ReturnFromNotFound is called.
 */
#include "uninstall/windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "uninstall/file_controls.h"
#include "uninstall/launcher.h"
#include "uninstall/look.h"
#include "uninstall/messages.h"
#include "uninstall/platform.h"

namespace uninstall {

namespace {

// A label as the design has them: text from the top left, wrapped at word ends.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place, const QFont& font) {
  // The parent owns the label and deletes it, so the windows keep plain pointers to their
  // controls.
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(place);
  label->setFont(font);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& place, const QFont& font) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setFont(font);
  return button;
}

// The launcher's windows are plain widgets, which a screen reader would meet as fillers: they
// are windows, named by their captions.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
  // Qt asks the factories once for each class name up the object's inheritance chain. Answering
  // just for the object's own class avoids a reply meant for a base class, and null leaves other
  // objects to Qt's own factories.
  if (object != nullptr && object->isWidgetType() && className == QLatin1String(object->metaObject()->className()) &&
      (qobject_cast<Start*>(object) != nullptr || qobject_cast<Uninstall*>(object) != nullptr ||
       qobject_cast<NotFound*>(object) != nullptr))
    return new WindowAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

void SetUpWindow(QWidget* window, const char* name, const QString& caption, const QSize& client) {
  // The static initialiser runs once per process, so the factory is installed with the first
  // window and not again with each later one.
  static const bool roles = [] {
    QAccessible::installFactory(WindowFactory);
    return true;
  }();
  (void)roles;
  window->setObjectName(QString::fromLatin1(name));
  window->setWindowTitle(caption);
  // The controls sit at fixed places without a layout, so the window must not be resized.
  window->setFixedSize(client);
}

}  // namespace

// ---- Start ----

Start::Start(Launcher& launcher) : launcher_(launcher) {
  // Sizes are in twips, 15 to a pixel: 3480 by 2565 becomes 232 by 171 pixels.
  SetUpWindow(this, "Start", QStringLiteral("Uninstall"), TwipsSize(3480, 2565));
  label1_ = MakeLabel(this, "Label1", QStringLiteral("Uninstall Quorvel Lite?"), TwipsRect(150, 525, 3195, 630),
                      DesignFont(12, true));
  yes_ = MakeButton(this, "Yes", QStringLiteral("Yes"), TwipsRect(210, 1425, 1260, 525), DesignFont(12));
  cancel_ = MakeButton(this, "Cancel", QStringLiteral("Cancel"), TwipsRect(1620, 1410, 1320, 540), DesignFont(12));
  connect(yes_, &QPushButton::clicked, this, &Start::YesClick);
  connect(cancel_, &QPushButton::clicked, this, &Start::CancelClick);
  FormLoad();
}

// A fresh Start window clears the mark that NotFound's load sets.
void Start::FormLoad() { launcher_.Shared().LocatePageOpened = 0; }

void Start::YesClick() { launcher_.ConfirmUninstall(); }

void Start::CancelClick() { launcher_.End(); }

void Start::closeEvent(QCloseEvent* event) {
  event->accept();
  launcher_.End();
}

// ---- Uninstall ----

Uninstall::Uninstall(Launcher& launcher) : launcher_(launcher) {
  SetUpWindow(this, "Uninstall", QStringLiteral("Uninstalling Quorvel Lite"), TwipsSize(4275, 3090));
  label1_ = MakeLabel(this, "Label1", QStringLiteral("Uninstalling Quorvel Lite ...."), TwipsRect(540, 210, 3060, 735),
                      DesignFont(9.75));
  label2_ = MakeLabel(this, "Label2", text::kLocating, TwipsRect(735, 1545, 2565, 945), DesignFont(8.25));
}

void Uninstall::closeEvent(QCloseEvent* event) {
  event->accept();
  launcher_.End();
}

// ---- NotFound ----

NotFound::NotFound(Launcher& launcher) : launcher_(launcher) {
  SetUpWindow(this, "NotFound", QStringLiteral("Executable Not Found"), TwipsSize(4680, 5580));
  label1_ = MakeLabel(this, "Label1",
                      QStringLiteral("The executable file \"ST6UNST.EXE\" could not be found.  Please indicate its "
                                     "location.  (It is normally found in the \"Windows\" directory.)"),
                      TwipsRect(120, 240, 4575, 1455), DesignFont(12, true));

  // The lists start at the current folder and its drive, as the platform's own lists do.
  const QString current = QDir::currentPath();
  drive1_ = new DriveList(this);
  drive1_->setObjectName(QStringLiteral("Drive1"));
  drive1_->setAccessibleName(QStringLiteral("Drive"));
  {
    // Qt reads a combo box by its value and labels it by its caption: a caption that is never
    // shown, there only for the screen reader.
    auto* caption = new QLabel(QStringLiteral("Drive"), this);
    caption->setObjectName(QStringLiteral("Drive1Caption"));
    caption->setBuddy(drive1_);
    caption->hide();
  }
  drive1_->setGeometry(TwipsRect(120, 1680, 2235, 315));
  // Change is not connected yet, so filling the list does not run Drive1Change. The drive it
  // settles on becomes the first one to fall back to.
  drive1_->SetDrives(launcher_.Platform().Drives(), current);
  drive_ = drive1_->Drive();

  dir1_ = new DirList(this);
  dir1_->setObjectName(QStringLiteral("Dir1"));
  dir1_->setAccessibleName(QStringLiteral("Folders"));
  dir1_->setGeometry(TwipsRect(120, 2040, 2175, 2115));
  {
    // Signals of the folder list are held back until the end of this block, so setting the first
    // path announces no change.
    const QSignalBlocker quiet(dir1_);
    dir1_->SetPath(current);
  }

  file1_ = new FileList(this);
  file1_->setObjectName(QStringLiteral("File1"));
  file1_->setAccessibleName(QStringLiteral("Files"));
  file1_->setGeometry(TwipsRect(2400, 2145, 2175, 2040));
  file1_->SetPath(current);

  executableText_ = new QLineEdit(text::kNoFileYet, this);
  executableText_->setObjectName(QStringLiteral("ExecutableText"));
  executableText_->setAccessibleName(QStringLiteral("Uninstaller file"));
  executableText_->setGeometry(TwipsRect(120, 4200, 4455, 540));

  label2_ = MakeLabel(this, "Label2", QStringLiteral("If unable to find file please press continue."),
                      TwipsRect(75, 4845, 2400, 690), DesignFont(12));
  continue_ = MakeButton(this, "Continue", QStringLiteral("Continue"), TwipsRect(2550, 4845, 2055, 645), DesignFont(12));

  // Connected last, because the handlers use several of the controls and all of them must exist by
  // then.
  connect(drive1_, &DriveList::Change, this, &NotFound::Drive1Change);
  connect(dir1_, &DirList::Change, this, &NotFound::Dir1Change);
  connect(file1_, &FileList::DblClick, this, &NotFound::File1DblClick);
  connect(continue_, &QPushButton::clicked, this, &NotFound::ContinueClick);
}

// Separate from the constructor, so whoever creates the window has to call it. ExeName must be set
// by then, since it becomes the file list's pattern and is what Dir1Change compares names with.
void NotFound::FormLoad() {
  launcher_.HideUninstall();
  file1_->SetPattern(launcher_.Shared().ExeName);
  launcher_.Shared().LocatePageOpened = 1;
}

void NotFound::Drive1Change() {
  const QString drive = drive1_->Drive();
  const QDir root(drive);
  // The test for empty text is needed on its own: QDir takes an empty path as the current folder,
  // which would normally pass the other two.
  if (drive.isEmpty() || !root.exists() || !root.isReadable()) {
    // No medium, not mounted any more, or not ours to read: say so and stay where we were.
    launcher_.Messages().Show(this, text::DriveUnreadable(drive));
    drive1_->SetDrive(drive_);
    return;
  }
  // Remembered only after the checks, so drive_ stays the last drive that could be read.
  drive_ = drive;
  dir1_->SetPath(drive);
}

void NotFound::Dir1Change() {
  // The folder check: a folder that holds the uninstaller is accepted at once.
  file1_->SetPath(dir1_->Path());
  // No match in this folder: the text field keeps what it showed, and the user goes on browsing.
  if (file1_->count() == 0) return;
  // Only the first match is taken, even if the folder holds several names that differ in case.
  file1_->setCurrentRow(0);
  const QString name = file1_->FileName(0);
  executableText_->setText(name);
  Public& shared = launcher_.Shared();
  // The list already matches without regard to case; so does this test.
  if (name.compare(shared.ExeName, Qt::CaseInsensitive) == 0) {
    // The user's own choice, yet only a file no one else could have planted or changed.
    const QString path = JoinPath(file1_->Path(), name);
    const QString problem = launcher_.Platform().UninstallerProblem(path);
    if (!problem.isEmpty()) {
      launcher_.Messages().Show(this, text::UnsafeUninstaller(path, problem));
      // The shared variables are left untouched and the window stays open for another choice.
      return;
    }
    // Both values must be in place before the return, since Uninstall's activate step follows from
    // it. The call stays last because it unloads this window.
    shared.LocatedExePath = path;
    shared.ExeLocated = 1;
    launcher_.ReturnFromNotFound();
  }
}

// A double click copies the name into the text field and does no more; a file is accepted through
// Dir1Change.
void NotFound::File1DblClick() {
  const QString name = file1_->FileName(file1_->currentRow());
  if (!name.isEmpty()) executableText_->setText(name);
}

void NotFound::ContinueClick() {
  // Giving up clears the flag but leaves LocatedExePath as it was, so the path counts only while
  // ExeLocated is 1. What stands in the text field is not read here.
  launcher_.Shared().ExeLocated = 0;
  launcher_.ReturnFromNotFound();
}

void NotFound::closeEvent(QCloseEvent* event) {
  event->accept();
  ContinueClick();
}

}  // namespace uninstall
