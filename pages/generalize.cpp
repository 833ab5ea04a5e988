/*
 * Builds the page on which another pattern file is chosen for the network in memory, and loads
 * that file in two steps. The drive list sets the folder list and the folder list sets the file
 * list, through their Change signals. A double-click reads the file's head, fills the panel and
 * records in the shared NetworkState whether the counts fit. The button repeats that check on the
 * file then selected, and only after it passes are the patterns read into the shared state and the
 * page closed.
 */
#include "pages/generalize.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <exception>

#include "engine/pattern_file.h"
#include "frame/file_lists.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "frame/page_controls.h"
#include "pages/app.h"

namespace quorvel {
namespace {

// The first text answers a double-click, which only checks; the second answers the button, where a
// file is actually turned away.
const char* const kMismatchOnCheck = "New file does not have the same number of inputs or outputs as the old!";
const char* const kMismatchOnRead =
    "New file not input because it does not have the same number of inputs or outputs as the old!";
const char* const kNoFileChosen = "No file name has been selected!";

// Only the input and output counts decide. With 2 inputs and 1 output in the state, a file of 2
// inputs and 1 output fits whatever its number of patterns, while one with 3 inputs does not.
bool Fits(const PatternFileHead& head, const NetworkState& state) {
  return head.NumOutputs == state.NumOutputs && head.NumInputs == state.NumInputs;
}

}  // namespace

// The three lists get their first paths by direct calls, drive, then folder, then file, because
// the signals that link them are connected only near the end.
Generalize::Generalize(App& app, QWidget* parent)
    : Page("Generalize", "Perceptron -- Load A Different File To Test Generalization",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  // Client area: 10710 x 9525 twips; the lists on the left, the file panel and buttons on the right.
  MakeLabel(this, "Label1",
            "This form can be used to read in a new file that can be presented to the network that has just been "
            "trained.  Generalization can be tested by choosing a file here, and then going back to the "
            "\"TestPerceptron\" form to see how the network responds to the new patterns.  The effect of previous "
            "learning on new learning can be explored by choosing a file here, and then returning to the "
            "\"Perceptron\" form without resetting the weights.  You can then continue training the network using "
            "the new set of patterns.",
            TwipsRect(360, 240, 9990, 1560));
  QLabel* label2 = MakeLabel(this, "Label2",
                             "If you load a file from this form, then it will replace the file that you have used to "
                             "train the perceptron.  So make sure that you are finished exploring how the perceptron "
                             "handles the current file before you load a file from this form!",
                             TwipsRect(360, 1890, 9990, 840), true);
  // The label's own palette is copied and one role changed, so its other colours stay as they
  // were.
  QPalette warning = label2->palette();
  warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
  label2->setPalette(warning);
  MakeLabel(this, "FileLabel", "Use \"Double Clicks\" To Choose A New File For Testing The Current Network",
            TwipsRect(360, 2820, 9990, 360), true);

  const QString current = QDir::currentPath();
  drive2_ = new DriveList(this);
  drive2_->setObjectName("Drive2");
  drive2_->setGeometry(TwipsRect(360, 3300, 4800, 360));
  drive2_->SetDriveFor(current);

  dir2_ = new DirList(this);
  dir2_->setObjectName("Dir2");
  dir2_->setGeometry(TwipsRect(360, 3780, 4800, 2400));
  dir2_->SetPath(current);

  file2_ = new FileList({"*.net"}, this);
  file2_->setObjectName("File2");
  file2_->setGeometry(TwipsRect(360, 6300, 4800, 2280));
  // The path comes from the folder list, not from the current folder again, so both lists start on
  // the same place.
  file2_->SetPath(dir2_->Path());

  static const char* const kCaptions[] = {"File Information", "File Name:", "# of Output Units:", "# of Input Units:",
                                          "# of Patterns:"};
  label8_[0] = MakeLabel(this, "Label8_0", kCaptions[0], TwipsRect(5640, 3300, 4710, 360), true);
  for (int i = 1; i <= 4; ++i) {
    // Rows are 540 twips apart, and caption i belongs to box i - 1. For i = 3 the top is 3780 + 2
    // * 540 = 4860: Label8_3 sits at 4890, 30 lower than its box OutputText_2.
    const int top = 3780 + (i - 1) * 540;
    label8_[static_cast<std::size_t>(i)] =
        MakeLabel(this, qPrintable(QString("Label8_%1").arg(i)), kCaptions[i], TwipsRect(5640, top + 30, 2160, 360));
    auto* text = new QLineEdit(this);
    text->setObjectName(QString("OutputText_%1").arg(i - 1));
    text->setReadOnly(true);
    text->setGeometry(TwipsRect(7860, top, 2490, 420));
    outputText_[static_cast<std::size_t>(i - 1)] = text;
  }
  // The panel stays hidden until a double-click has read a head; from then on it keeps showing the
  // last file checked that way.
  for (QLabel* label : label8_) label->hide();
  for (QLineEdit* text : outputText_) text->hide();

  readNewFile_ = MakeButton(this, "ReadNewFile", "Read The New File", TwipsRect(5640, 6300, 4710, 600));
  command2_ = MakeButton(this, "Command2", "Exit This Form", TwipsRect(5640, 7080, 4710, 600));

  // Ours, below the buttons: a line that says when the chosen file holds more values than its
  // counts take (filled on the double-click that checks the file).
  leftoverNotice_ = MakeLabel(this, "LeftoverNotice", QString(), TwipsRect(5640, 7800, 4710, 960));
  leftoverNotice_->setWordWrap(true);
  leftoverNotice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette noticePalette = leftoverNotice_->palette();
  noticePalette.setColor(QPalette::WindowText, QColor(0x99, 0x33, 0x00));
  leftoverNotice_->setPalette(noticePalette);
  leftoverNotice_->hide();

  QLabel* label3 = MakeLabel(this, "Label3", "Quorvel-lite: a teaching tool for small multilayer perceptrons.",
                             TwipsRect(360, 8880, 9990, 360));
  label3->setAlignment(Qt::AlignCenter);

  // A new drive is passed to the folder list only; the file list follows through the folder list's
  // own Change.
  connect(drive2_, &DriveList::Change, this, [this] { dir2_->SetPath(drive2_->Drive()); });
  connect(dir2_, &DirList::Change, this, [this] { file2_->SetPath(dir2_->Path()); });
  connect(file2_, &FileList::DblClick, this, &Generalize::File2DblClick);
  connect(readNewFile_, &QPushButton::clicked, this, &Generalize::ReadNewFileClick);
  // A page may close itself from its own button, since App::Close defers the deletion until
  // control is back in the event loop.
  connect(command2_, &QPushButton::clicked, this, [this] { app_.Close(PageId::Generalize); });

  Frame().StartUp();
}

void Generalize::ShowMessage(const QString& text) {
  // Both buttons go on the same way.
  app_.Ui().Message(this, text, QString(), MessageIcon::Critical, MessageButtons::OkCancel, DialogAnswer::Ok);
}

// Checks the chosen file and shows its numbers without loading it. In the shared state only
// NewFileMismatch is changed.
void Generalize::File2DblClick() {
  const QString name = file2_->FileName();
  // Without a name there is nothing to check, and unlike the button this says nothing.
  if (name.isEmpty()) return;
  // The path is converted with QFile::encodeName to the form the file system expects, while the
  // bare name is passed as UTF-8.
  const PatternFileHeadResult head =
      ReadPatternFileHead(QFile::encodeName(file2_->FilePath()).toStdString(), name.toStdString());
  if (!head) {
    // The panel and the earlier check stay as they were.
    ShowMessage(QString::fromStdString(head.Message));
    return;
  }
  outputText_[0]->setText(name);
  outputText_[1]->setText(GeneralText(head.Head.NumOutputs));
  outputText_[2]->setText(GeneralText(head.Head.NumInputs));
  outputText_[3]->setText(GeneralText(head.Head.NumPatterns));
  for (QLabel* label : label8_) label->show();
  for (QLineEdit* text : outputText_) text->show();

  // The whole file is read once more, on its own, to count the values after its last target;
  // the network's patterns are not touched until "Read The New File".
  {
    // The reader stores what it reads in the state it is given, so it gets a throwaway one;
    // passing the application's state here would replace the training patterns on a mere check.
    NetworkState scratch;
    scratch.SkipHiddenCount = true;
    scratch.NumHidden = 0;
    PatternFileResult whole;
    try {
      whole = ReadPatternFile(scratch, QFile::encodeName(file2_->FilePath()).toStdString(), name.toStdString());
    } catch (const std::exception&) {
      // Only the notice depends on this read, so an exception, for instance from a failed
      // allocation, ends as a failed read and does not leave the Qt handler.
      whole.Ok = false;
    }
    // A failed read gives an empty notice, which also clears and hides the one left by an earlier
    // file. No message is shown for it here; the button reports the reader's refusal.
    const QString notice = whole ? QString::fromStdString(LeftoverValuesNotice(whole.LeftoverValues)) : QString();
    leftoverNotice_->setText(notice);
    leftoverNotice_->setVisible(!notice.isEmpty());
  }

  NetworkState& state = app_.State();
  // The flag lives in the shared state, so it outlasts this function: ReadNewFileClick looks at it
  // when no name is selected.
  state.NewFileMismatch = !Fits(head.Head, state);
  if (state.NewFileMismatch) ShowMessage(kMismatchOnCheck);
}

void Generalize::ReadNewFileClick() {
  NetworkState& state = app_.State();
  state.SkipHiddenCount = true;
  const QString name = file2_->FileName();
  if (name.isEmpty()) {
    // With no name selected, the last check decides the wording: after a file that did not fit the
    // user is told of the mismatch, otherwise that nothing was chosen.
    ShowMessage(state.NewFileMismatch ? kMismatchOnRead : kNoFileChosen);
    return;
  }

  // The chosen file may have been picked by a single click after another file's check, so its
  // head is checked again here: only this file's own numbers decide.
  const std::string path = QFile::encodeName(file2_->FilePath()).toStdString();
  const PatternFileHeadResult head = ReadPatternFileHead(path, name.toStdString());
  // An unreadable head returns before the flag is set again, so the flag still holds the result of
  // the last head that could be read.
  if (!head) {
    ShowMessage(QString::fromStdString(head.Message));
    return;
  }
  state.NewFileMismatch = !Fits(head.Head, state);
  if (state.NewFileMismatch) {
    ShowMessage(kMismatchOnRead);
    return;
  }

  // The reader keeps NumHidden (SkipHiddenCount) and leaves the state untouched when it refuses.
  const PatternFileResult read = ReadPatternFile(state, path, name.toStdString());
  if (!read) {
    ShowMessage(QString::fromStdString(read.Message));
    return;
  }
  // Reached only after a successful read, so a refused file leaves the name and the epoch count as
  // they were, and the page open for another choice. Epochs count from 0 again for the new
  // patterns, though no weights are reset here, which lets training go on from what was learned.
  state.PatternFileName = name.toStdString();
  state.FreshStart = false;
  state.EpochsDone = 0;
  app_.Close(PageId::Generalize);
}

}  // namespace quorvel
