#include "pages/load_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "engine/pattern_file.h"
#include "frame/file_lists.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "pages/app.h"

namespace quorvel {
namespace {

// Layout of the page, in twips from the top left corner of the client area (10665 x 9135).
constexpr int kMargin = 360;
constexpr int kListsLeft = kMargin;
constexpr int kListsWidth = 4320;
constexpr int kPanelLeft = 5160;
constexpr int kPanelWidth = 5145;
constexpr int kCaptionWidth = 2280;
constexpr int kBoxLeft = kPanelLeft + kCaptionWidth + 120;
constexpr int kBoxWidth = kPanelLeft + kPanelWidth - kBoxLeft;
constexpr int kRowTop = 2280;
constexpr int kRowPitch = 540;
constexpr int kRowHeight = 345;

QLabel* MakeLabel(QWidget* page, const QString& name, const QString& text, QRect rect,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, page);
  label->setObjectName(name);
  label->setGeometry(rect);
  label->setAlignment(align);
  return label;
}

}  // namespace

LoadFile::LoadFile(App& app, QWidget* parent)
    : Page("LoadFile", "Multilayer Perceptron -- Load File -- Marvish Neural Net Code",
           PageFrame::Design{kDesignWidth, kDesignHeight, 330, 375}, parent),
      app_(app) {
  auto* title = MakeLabel(this, "Label1", "Marvish Multilayer Perceptron Program 2003",
                          TwipsRect(kMargin, 240, 10665 - 2 * kMargin, 540), Qt::AlignCenter);
  QFont titleFont("Arial", 16);
  titleFont.setBold(true);
  title->setFont(titleFont);

  auto* fileLabel =
      MakeLabel(this, "FileLabel", "Use \"Double Clicks\" To Choose The File To Train The Network",
                TwipsRect(kMargin, 900, 10665 - 2 * kMargin, 360), Qt::AlignCenter);
  QFont instructionFont("Arial", 10);
  fileLabel->setFont(instructionFont);

  // The file lists on the left: drive, folder, then the pattern files of that folder.
  drive1_ = new DriveList(this);
  drive1_->setObjectName("Drive1");
  drive1_->setGeometry(TwipsRect(kListsLeft, 1560, kListsWidth, 345));
  dir1_ = new DirList(this);
  dir1_->setObjectName("Dir1");
  dir1_->setGeometry(TwipsRect(kListsLeft, 2040, kListsWidth, 3060));
  file1_ = new FileList({"*.net"}, this);
  file1_->setObjectName("File1");
  file1_->setGeometry(TwipsRect(kListsLeft, 5220, kListsWidth, 2760));

  // The file panel on the right, hidden until a file has been read. Rows from the top: file
  // name, output units, hidden units, input units, patterns.
  label8_[0] = MakeLabel(this, "Label8_0", "Training File Information", TwipsRect(kPanelLeft, 1560, kPanelWidth, 390),
                         Qt::AlignCenter);
  QFont headingFont("Arial", 11);
  headingFont.setBold(true);
  label8_[0]->setFont(headingFont);

  struct Row {
    int label;
    int box;
    const char* caption;
  };
  const std::array<Row, 5> rows = {{{1, 0, "File Name:"},
                                    {2, 1, "# of Output Units:"},
                                    {5, 4, "# of Hidden Units:"},
                                    {3, 2, "# of Input Units:"},
                                    {4, 3, "# of Patterns:"}}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int top = kRowTop + static_cast<int>(r) * kRowPitch;
    const Row& row = rows[r];
    label8_[static_cast<std::size_t>(row.label)] =
        MakeLabel(this, QString("Label8_%1").arg(row.label), row.caption,
                  TwipsRect(kPanelLeft, top, kCaptionWidth, kRowHeight), Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QLineEdit(this);
    box->setObjectName(QString("OutputText_%1").arg(row.box));
    box->setGeometry(TwipsRect(kBoxLeft, top, kBoxWidth, kRowHeight));
    box->setReadOnly(true);
    outputText_[static_cast<std::size_t>(row.box)] = box;
  }

  nextPage_ = new QPushButton("Go To Next Page To Set Training Parameters", this);
  nextPage_->setObjectName("NextPage");
  nextPage_->setGeometry(TwipsRect(kPanelLeft, kRowTop + 5 * kRowPitch + 240, kPanelWidth, 600));

  command2_ = new QPushButton("Exit", this);
  command2_->setObjectName("Command2");
  command2_->setGeometry(TwipsRect(kPanelLeft + kPanelWidth - 1800, 7380, 1800, 600));

  // Ours, in the free space left of Exit: save or open a trained network.
  networkFileButton_ = new QPushButton("Network File...", this);
  networkFileButton_->setObjectName("NetworkFileButton");
  networkFileButton_->setGeometry(TwipsRect(kPanelLeft, 7380, 3225, 600));
  networkFileButton_->setToolTip("Open a network saved before (with its pattern file) and go on to the setup page");
  connect(networkFileButton_, &QPushButton::clicked, this, [this] { app_.Open(PageId::NetworkFile); });

  auto* notice = MakeLabel(this, "Label3", "Quorvel-lite: a teaching tool for small neural networks",
                           TwipsRect(kMargin, 8400, 10665 - 2 * kMargin, 330), Qt::AlignCenter);
  QFont noticeFont = notice->font();
  noticeFont.setItalic(true);
  notice->setFont(noticeFont);

  // Ours, in the free space below the panel: the way in to importing a table, and a line that
  // says when a file read holds more values than its counts take.
  leftoverNotice_ = MakeLabel(this, "LeftoverNotice", QString(), TwipsRect(kPanelLeft, 5940, kPanelWidth, 600),
                              Qt::AlignLeft | Qt::AlignTop);
  leftoverNotice_->setWordWrap(true);
  QPalette noticePalette = leftoverNotice_->palette();
  noticePalette.setColor(QPalette::WindowText, QColor(0x99, 0x33, 0x00));
  leftoverNotice_->setPalette(noticePalette);
  leftoverNotice_->hide();
  importTable_ = new QPushButton("Import Table...", this);
  importTable_->setObjectName("ImportTable");
  importTable_->setGeometry(TwipsRect(kPanelLeft, 6660, 2400, 600));
  importTable_->setToolTip("Make pattern files from a table saved by a spreadsheet (CSV), one pattern per row");

  for (QLabel* label : label8_) label->hide();
  for (QLineEdit* box : outputText_) box->hide();
  nextPage_->hide();

  connect(drive1_, &DriveList::Change, this, &LoadFile::Drive1Change);
  connect(dir1_, &DirList::Change, this, &LoadFile::Dir1Change);
  connect(file1_, &FileList::DblClick, this, &LoadFile::File1DblClick);
  connect(nextPage_, &QPushButton::clicked, this, &LoadFile::NextPageClick);
  connect(command2_, &QPushButton::clicked, this, &LoadFile::Command2Click);
  connect(importTable_, &QPushButton::clicked, this, [this] { app_.Open(PageId::ImportTable); });

  Frame().StartUp();
}

void LoadFile::Drive1Change() { dir1_->SetPath(drive1_->Drive()); }

void LoadFile::Dir1Change() { file1_->SetPath(dir1_->Path()); }

void LoadFile::File1DblClick() {
  const QString name = file1_->FileName();
  if (name.isEmpty()) return;  // nothing chosen: nothing to read
  ReadFile(QDir(file1_->Path()).filePath(name), name);
}

void LoadFile::ReadChosenFile(const QString& path) {
  const QFileInfo info(path);
  drive1_->SetDriveFor(info.absolutePath());
  dir1_->SetPath(info.absolutePath());
  file1_->SetPath(info.absolutePath());
  file1_->SelectFile(info.fileName());
  ReadFile(info.absoluteFilePath(), info.fileName());
}

void LoadFile::ReadFile(const QString& path, const QString& name) {
  NetworkState& state = app_.State();
  const bool skipBefore = state.SkipHiddenCount;
  state.SkipHiddenCount = false;  // the file's own hidden-unit count is taken
  PatternFileResult result;
  try {
    result = ReadPatternFile(state, QFile::encodeName(path).toStdString(), name.toStdString());
  } catch (const std::exception& e) {
    result.Ok = false;
    result.Message = std::string("The file ") + name.toStdString() + " could not be read: " + e.what();
  }
  if (!result) {
    // A refused file changes nothing: the state, the panel and NextPage stay as they were.
    state.SkipHiddenCount = skipBefore;
    app_.Ui().Message(this, QString::fromStdString(result.Message), QString(), MessageIcon::Exclamation,
                      MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  state.PatternFileName = name.toStdString();
  ++state.ProblemsRead;
  app_.SetPatternFilePath(path);

  outputText_[0]->setText(name);
  outputText_[3]->setText(GeneralText(state.NumPatterns));
  outputText_[2]->setText(GeneralText(state.NumInputs));
  outputText_[4]->setText(GeneralText(state.NumHidden));
  outputText_[1]->setText(GeneralText(state.NumOutputs));
  for (QLabel* label : label8_) label->show();
  for (QLineEdit* box : outputText_) box->show();
  nextPage_->show();
  // The file is read as its counts say; values beyond them are named, not refused.
  const QString notice = QString::fromStdString(LeftoverValuesNotice(result.LeftoverValues));
  leftoverNotice_->setText(notice);
  leftoverNotice_->setVisible(!notice.isEmpty());
}

void LoadFile::NextPageClick() {
  NetworkState& state = app_.State();
  state.FreshStart = true;
  state.SkipHiddenCount = false;
  // The setup page's load sizes the network for the file just read. Only once it is there
  // does this page unload itself, so the program never ends up without a page.
  if (app_.Open(PageId::Multilayer) == nullptr) return;
  if (app_.Find(PageId::LoadFile) == this) {
    app_.Close(PageId::LoadFile);
  } else {
    close();
  }
}

void LoadFile::Command2Click() { app_.Exit(); }

}  // namespace quorvel
