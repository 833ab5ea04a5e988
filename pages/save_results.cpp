#include "pages/save_results.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/date_text.h"
#include "frame/file_lists.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "frame/page_controls.h"
#include "pages/app.h"

namespace quorvel {
namespace {

// Paths travel in NetworkState as the file system's 8-bit names.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString Decoded(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Creates the folder; returns empty on success, else why it could not be made.
QString CreateFolder(const QString& path) {
  if (QFileInfo::exists(path)) return "a file or folder of that name exists already";
  std::error_code error;
  std::filesystem::create_directory(std::filesystem::path(Encoded(path)), error);
  if (error) return QString::fromLocal8Bit(error.message().c_str());
  return {};
}

// Why a typed file name cannot be used as typed, or empty. The system's calls end a name at its
// first NUL, and a name the file system's encoding cannot give back unchanged would name another
// file: either way the overwrite question would look at one file and the save write another.
QString FileNameProblem(const QString& name) {
  if (name.contains(QChar(0)))
    return "The file name contains a NUL character (code 0), which no file name can hold. Please enter the name "
           "again.";
  if (Decoded(Encoded(name)) != name)
    return "The file name contains characters that cannot be stored in a file name as typed. Please enter the "
           "name again.";
  return {};
}

struct SectionBox {
  int Index;
  const char* Caption;
  bool Ticked;
};

// The report's sections, top to bottom in the order the report writes them.
constexpr SectionBox kSectionBoxes[] = {
    {1, "General Information (Training info etc.)", true},
    {2, "Network Responses (Output and Hidden)", true},
    {3, "Network Errors", true},
    {4, "Connection Weights", true},
    {0, "Input Patterns", false},
    {5, "Output Patterns", false},
    {6, "Network SSE As A Function Of Sweeps", false},
};

}  // namespace

QString JoinWithSeparator(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(folder) + QDir::separator() + name;
}

ReportContext CurrentReportContext() {
  // The date and time as quorvel-train writes them: the C library's forms of the user's locale
  // (the application set it from the environment).
  const std::time_t now = std::time(nullptr);
  ReportContext context;
  context.DateText = ReportDateText(now);
  context.TimeText = ReportTimeText(now);
  context.Separators = UserSeparators();
  return context;
}

SaveResults::SaveResults(App& app, QWidget* parent)
    : Page("SaveResults", "Save Results To A Text File -- Marvish Neural Network Code",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  // Client area: 10515 x 9000 twips; file choice on the left, the report's sections on the right.
  QLabel* label1 = MakeLabel(this, "Label1", "Marvish Perceptron Program 2003 Edition",
                             TwipsRect(360, 240, 9795, 420), true);
  label1->setAlignment(Qt::AlignCenter);
  MakeLabel(this, "Label2", "Choose The Name Of The File To Be Saved", TwipsRect(360, 780, 4800, 360), true);

  const QString current = QDir::currentPath();
  drive1_ = new DriveList(this);
  drive1_->setObjectName("Drive1");
  drive1_->setGeometry(TwipsRect(360, 1200, 4800, 360));
  drive1_->SetDriveFor(current);

  dir1_ = new DirList(this);
  dir1_->setObjectName("Dir1");
  dir1_->setGeometry(TwipsRect(360, 1680, 4800, 2340));
  dir1_->SetPath(current);

  file1_ = new FileList({"*.txt"}, this);
  file1_->setObjectName("File1");
  file1_->setGeometry(TwipsRect(360, 4140, 4800, 2340));
  file1_->SetPath(dir1_->Path());

  fileButton_ = MakeButton(this, "FileButton", "Create A New Filename", TwipsRect(360, 6660, 2310, 510));
  dirButton_ = MakeButton(this, "DirButton", "Create A New Directory", TwipsRect(2850, 6660, 2310, 510));

  MakeLabel(this, "FileLabel", "Name Of File To Be Saved:", TwipsRect(360, 7350, 4800, 330));
  fileNameLabel_ = MakeLabel(this, "FileNameLabel", QString(), TwipsRect(360, 7710, 4800, 420));
  fileNameLabel_->setFrameShape(QFrame::Panel);
  fileNameLabel_->setFrameShadow(QFrame::Sunken);
  fileNameLabel_->setWordWrap(false);

  MakeLabel(this, "PropertyLabel", "Choose The Properties To Save In The File", TwipsRect(5640, 780, 4515, 360), true);
  int top = 1260;
  for (const SectionBox& box : kSectionBoxes) {
    auto* check = new QCheckBox(box.Caption, this);
    check->setObjectName(QString("Check1_%1").arg(box.Index));
    check->setChecked(box.Ticked);
    check->setGeometry(TwipsRect(5640, top, 4515, 345));
    check1_[static_cast<std::size_t>(box.Index)] = check;
    top += 420;
  }

  saveFile_ = MakeButton(this, "SaveFile", "Save The File", TwipsRect(5640, 4560, 4515, 600));
  command2_ = MakeButton(this, "Command2", "Close", TwipsRect(5640, 5340, 4515, 600));

  QLabel* label3 = MakeLabel(this, "Label3", "Quorvel-lite: a teaching tool for small multilayer perceptrons.",
                             TwipsRect(360, 8400, 9795, 360));
  label3->setAlignment(Qt::AlignCenter);

  connect(drive1_, &DriveList::Change, this, [this] { dir1_->SetPath(drive1_->Drive()); });
  connect(dir1_, &DirList::Change, this, [this] { file1_->SetPath(dir1_->Path()); });
  connect(file1_, &FileList::Click, this, &SaveResults::File1Click);
  connect(fileButton_, &QPushButton::clicked, this, &SaveResults::FileButtonClick);
  connect(dirButton_, &QPushButton::clicked, this, &SaveResults::DirButtonClick);
  connect(saveFile_, &QPushButton::clicked, this, &SaveResults::SaveFileClick);
  connect(command2_, &QPushButton::clicked, this, [this] { app_.Close(PageId::SaveResults); });

  Frame().StartUp();
}

void SaveResults::File1Click() {
  const QString name = file1_->FileName();
  if (name.isEmpty()) return;
  fileNameLabel_->setText(name);
  app_.State().ResultsFileName = Encoded(JoinWithSeparator(file1_->Path(), name));
}

void SaveResults::FileButtonClick() {
  const std::optional<QString> answer = app_.Ui().Input(this, "Enter name of file to save:", "Name File", QString());
  QString name = answer.value_or(QString());
  // A cancelled or empty answer drops the name chosen before; the label keeps its text.
  app_.State().ResultsFileName.clear();
  if (name.isEmpty()) return;
  if (const QString problem = FileNameProblem(name); !problem.isEmpty()) {
    app_.Ui().Message(this, problem, "Name File", MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  if (!name.endsWith(".txt", Qt::CaseSensitive)) name += ".txt";
  fileNameLabel_->setText(name);
  app_.State().ResultsFileName = Encoded(JoinWithSeparator(file1_->Path(), name));
}

void SaveResults::DirButtonClick() {
  const std::optional<QString> answer = app_.Ui().Input(this, "Enter name of directory:", "Create Directory", QString());
  if (!answer || answer->isEmpty()) return;
  const QString path = JoinWithSeparator(file1_->Path(), *answer);
  const QString reason = CreateFolder(path);
  if (!reason.isEmpty()) {
    app_.Ui().Message(this, QString("The directory %1 could not be created: %2.").arg(path, reason),
                      "Create Directory", MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  // The new folder becomes the program's current folder, so lists opened later start there.
  QDir::setCurrent(path);
  dir1_->SetPath(path);
}

void SaveResults::SetLabelBackground(const QColor& colour) {
  QPalette palette = fileNameLabel_->palette();
  palette.setColor(QPalette::Window, colour);
  fileNameLabel_->setPalette(palette);
  fileNameLabel_->setAutoFillBackground(true);
}

void SaveResults::SaveFileClick() {
  NetworkState& state = app_.State();
  if (state.ResultsFileName.empty()) return;
  const std::string path = state.ResultsFileName;
  // A network of another problem is not saved under this pattern file's name, as the probe page
  // does not probe it; asked before the overwrite question, which would then be in vain.
  if (const std::string refusal = ReportRefusal(state); !refusal.empty()) {
    app_.Ui().Message(this, QString::fromStdString(refusal), QString(), MessageIcon::Exclamation, MessageButtons::Ok,
                      DialogAnswer::Ok);
    return;
  }
  if (QFileInfo::exists(Decoded(path))) {
    const DialogAnswer answer = app_.Ui().Message(this, "File already exists -- overwrite it?", "Pre-existing Filename",
                                                  MessageIcon::Question, MessageButtons::YesNo, DialogAnswer::No);
    if (answer != DialogAnswer::Yes) return;
  }

  SetLabelBackground(QColor(255, 0, 0));
  fileNameLabel_->setText(file1_->FileName() + " being saved...");
  fileNameLabel_->repaint();

  ReportSections sections{};
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i] = check1_[i]->isChecked();
  const ReportWriteResult result = WriteResultsReport(state, path, sections, CurrentReportContext());
  if (!result) {
    // The writer replaces the file only when the new one is complete, so nothing is lost.
    fileNameLabel_->setText("The file could not be saved.");
    QString message = QString::fromStdString(result.Message);
    if (!message.contains(Decoded(path))) message = QString("The file %1 could not be saved.\r%2").arg(Decoded(path), message);
    app_.Ui().Message(this, message, QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  SetLabelBackground(QColor(0, 255, 0));
  fileNameLabel_->setText("The file has been saved!");
  // The list shows the file just saved, chosen when it lies in the listed folder; otherwise the
  // file chosen before stays chosen.
  const QString chosen = file1_->FileName();
  const QFileInfo saved(Decoded(path));
  file1_->Refresh();
  if (QDir(saved.absolutePath()) != QDir(file1_->Path()) || !file1_->SelectFile(saved.fileName()))
    file1_->SelectFile(chosen);
}

}  // namespace quorvel
