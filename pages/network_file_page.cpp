/*
 * Saves the trained network held in the application state to a network file, and opens such a file
 * again in place of the current patterns and network. Saving goes from the button through a check
 * of the state, the typed name and the source of the pattern file to WriteNetworkFile. Opening
 * reads the file into a local object, finds and checks its patterns, and then begins to change the
 * state. The two directions meet in the pattern file path and the opened pattern record kept by
 * the application: opening sets them, and saving reads them to find the training patterns. Opening
 * ends on the setup page, which has to load before the network is installed.
 */
#include "pages/network_file_page.h"

#include "frame/accessibility.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <new>

#include "engine/network_file.h"
#include "engine/number_text.h"
#include "engine/pattern_file.h"
#include "engine/sha256.h"
#include "frame/file_lists.h"
#include "frame/locale_text.h"
#include "frame/page_controls.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "pages/multilayer.h"

namespace quorvel {
namespace {

const char* const kTitle = "Network File";
const char* const kSuffix = ".qnet";

// Paths travel in the engine as the file system's 8-bit names.
std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }
// Reverses Encoded. SaveNetworkClick relies on the pair: a path that does not survive the trip
// there and back cannot be stored as typed.
QString Decoded(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
QString Quoted(const QString& name) { return "\"" + name + "\""; }

// A type that matches none of the four constants is shown as its own text, so the description
// never comes out blank.
QString TypeDescription(const std::string& type) {
  if (type == kValue) return "all value units";
  if (type == kIntDev) return "all sigmoid units";
  if (type == kHybrid1) return "value outputs, sigmoid hidden units";
  if (type == kHybrid2) return "sigmoid outputs, value hidden units";
  return Decoded(type);
}

// Takes the singular for exactly 1: 1 gives "1 input", while 0 and 3 give "0 inputs" and "3
// inputs".
QString Count(int n, const char* one, const char* many) { return QString::number(n) + " " + (n == 1 ? one : many); }

}  // namespace

NetworkFilePage::NetworkFilePage(App& app, QWidget* parent)
    : Page("NetworkFile", "Network File -- Save Or Open A Trained Network",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  // Client area: 10515 x 7455 twips; the network files on the left, what to do on the right.
  QLabel* title = MakeLabel(this, "Label1", "Keep A Trained Network In A File", TwipsRect(360, 240, 9795, 420), true);
  title->setAlignment(Qt::AlignCenter);
  MakeLabel(this, "Label2", "Network Files (*.qnet)", TwipsRect(360, 780, 4800, 360), true);

  const QString current = QDir::currentPath();
  drive1_ = new DriveList(this);
  drive1_->setObjectName("Drive1");
  drive1_->setGeometry(TwipsRect(360, 1200, 4800, 360));
  drive1_->SetDriveFor(current);
  dir1_ = new DirList(this);
  dir1_->setObjectName("Dir1");
  dir1_->setGeometry(TwipsRect(360, 1680, 4800, 2340));
  dir1_->SetPath(current);
  file1_ = new FileList({QString("*") + kSuffix}, this);
  file1_->setObjectName("File1");
  file1_->setGeometry(TwipsRect(360, 4140, 4800, 2700));
  // The signal connections are made further down, so the file list has to be given its first
  // folder by hand here.
  file1_->SetPath(dir1_->Path());

  MakeLabel(this, "NameLabel", "Name Of The Network File:", TwipsRect(5640, 780, 4515, 360), true);
  nameBox_ = new QLineEdit(this);
  nameBox_->setObjectName("NameBox");
  nameBox_->setAccessibleName("Name Of The Network File");
  nameBox_->setGeometry(TwipsRect(5640, 1200, 4515, 360));

  networkLabel_ = MakeLabel(this, "NetworkLabel", QString(), TwipsRect(5640, 1680, 4515, 1260));
  networkLabel_->setFrameShape(QFrame::Panel);
  networkLabel_->setFrameShadow(QFrame::Sunken);
  networkLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  networkLabel_->setMargin(Px(60));
  NameFigure(networkLabel_, QStringLiteral("Network"));

  embedPatterns_ = new QCheckBox("Put The Pattern File Inside The Network File", this);
  embedPatterns_->setObjectName("EmbedPatterns");
  embedPatterns_->setGeometry(TwipsRect(5640, 3060, 4515, 345));
  embedPatterns_->setToolTip("A network file with its pattern file inside opens anywhere: hand a class one file.");
  saveNetwork_ = MakeButton(this, "SaveNetwork", "Save Network...", TwipsRect(5640, 3525, 4515, 510));
  savedLabel_ = MakeLabel(this, "SavedLabel", QString(), TwipsRect(5640, 4095, 4515, 360));
  NameFigure(savedLabel_, QStringLiteral("Saved"));

  openNetwork_ = MakeButton(this, "OpenNetwork", "Open Network...", TwipsRect(5640, 4620, 4515, 510));
  MakeLabel(this, "OpenLabel",
            "Opens the chosen network file with its pattern file (inside it, or of the same name beside it) "
            "and goes on to the setup page, ready to test or to continue training.",
            TwipsRect(5640, 5190, 4515, 1020));
  // The left edge is worked out from the right one: 5640 + 4515 - 1800 = 8355, so the button ends
  // at 10155, flush with the column above it.
  close_ = MakeButton(this, "CloseButton", "Close", TwipsRect(5640 + 4515 - 1800, 6330, 1800, 510));

  // The lists form a chain: a new drive sets the folder list's path, and the folder list's change
  // sets the file list's path.
  connect(drive1_, &DriveList::Change, this, [this] { dir1_->SetPath(drive1_->Drive()); });
  connect(dir1_, &DirList::Change, this, [this] { file1_->SetPath(dir1_->Path()); });
  connect(file1_, &FileList::Click, this, [this] { nameBox_->setText(file1_->FileName()); });
  connect(file1_, &FileList::DblClick, this, [this] {
    // The name goes into the box first because OpenNetworkClick compares the box with the list's
    // selection to decide which path to use.
    nameBox_->setText(file1_->FileName());
    OpenNetworkClick();
  });
  connect(saveNetwork_, &QPushButton::clicked, this, &NetworkFilePage::SaveNetworkClick);
  connect(openNetwork_, &QPushButton::clicked, this, &NetworkFilePage::OpenNetworkClick);
  connect(close_, &QPushButton::clicked, this, [this] { app_.Close(PageId::NetworkFile); });

  // A name to start from: the pattern file's, with the network file's suffix.
  const QString patterns = Decoded(app_.State().PatternFileName);
  // Just the last suffix is dropped, so patterns from "xor.v2.txt" suggest "xor.v2.qnet". With no
  // pattern file loaded the box stays empty.
  if (!patterns.isEmpty()) nameBox_->setText(QFileInfo(patterns).completeBaseName() + kSuffix);
  DescribeNetwork();
  Frame().StartUp();
}

// The state may have changed while another page was in front, so the description and the enabled
// controls are worked out afresh on each activation.
void NetworkFilePage::OnActivate() {
  DescribeNetwork();
  Frame().StartUp();
}

// Returns whether the state holds a network that can be saved, and sets the label and the two
// saving controls to match. SaveNetworkClick uses the result as its own precondition.
bool NetworkFilePage::DescribeNetwork() {
  const NetworkState& s = app_.State();
  // All three must hold: the network was built for the loaded patterns, still fits them, and has
  // at least one epoch behind it. A network with 0 epochs counts as untrained.
  const bool trained = s.NetworkBuiltForPatterns && NetworkFitsPatternSet(s) && s.EpochsDone > 0;
  saveNetwork_->setEnabled(trained);
  embedPatterns_->setEnabled(trained);
  if (!trained) {
    networkLabel_->setText("No trained network to save: train one on the setup page, or open a network file.");
    return false;
  }
  // One arg call fills all eight places in a single pass, so a percent sign inside the pattern
  // file name is not taken for a place marker. The fifth place is empty without direct
  // connections; with them the text reads, for example, "2 inputs, 3 hidden units, 1 output,
  // direct connections."
  QString text = QString("Network to save: %1; %2, %3, %4%5.\r%6 trained on %7; total SSE %8.")
                     .arg(TypeDescription(s.NetworkType), Count(s.NumInputs, "input", "inputs"),
                          Count(s.NumHidden, "hidden unit", "hidden units"), Count(s.NumOutputs, "output", "outputs"),
                          s.DirectConnections ? ", direct connections" : "",
                          Count(s.EpochsDone, "epoch", "epochs"), Decoded(s.PatternFileName),
                          StandardNumberText(s.TotalSSE));
  if (!s.NetworkFileName.empty()) text += "\rOpened from " + Quoted(Decoded(s.NetworkFileName)) + ".";
  networkLabel_->setText(text.replace('\r', '\n'));
  return true;
}

void NetworkFilePage::ShowMessage(const QString& text, const QString& title) {
  app_.Ui().Message(this, text, title.isEmpty() ? QString(kTitle) : title, MessageIcon::Exclamation,
                    MessageButtons::Ok, DialogAnswer::Ok);
}

// Returns an empty string when nothing but blanks was typed, which both callers test for. An
// absolute path is kept; any other name is taken relative to the folder shown in the file list.
QString NetworkFilePage::ChosenPath(bool forSaving) const {
  QString name = nameBox_->text().trimmed();
  if (name.isEmpty()) return {};
  // The suffix is added just when the name has none: "net" becomes "net.qnet", but "net.old" stays
  // as it is. For opening, the name is used exactly as typed.
  if (forSaving && QFileInfo(name).suffix().isEmpty()) name += kSuffix;
  return QDir::isAbsolutePath(name) ? name : QDir(file1_->Path()).filePath(name);
}

void NetworkFilePage::SaveNetworkClick() {
  // Cleared before any check, so a refused or failed save does not leave the note of an earlier
  // one standing.
  savedLabel_->clear();
  NetworkState& state = app_.State();
  // Checked again here, whatever the button showed, because the state may have changed since the
  // last description.
  if (!DescribeNetwork()) {
    ShowMessage("There is no trained network to save: train the network on the patterns now loaded first.");
    return;
  }
  const QString path = ChosenPath(true);
  if (path.isEmpty()) {
    ShowMessage("Please type the name of the network file, or click a network file in the list.");
    return;
  }
  // A null character would end the name early in the file system's calls, and a character outside
  // the file name encoding would come back changed, so the file would get another name than the
  // one typed.
  if (path.contains(QChar(0)) || Decoded(Encoded(path)) != path) {
    ShowMessage("The file name contains characters that cannot be stored in a file name as typed. Please enter the "
                "name again.");
    return;
  }
  const QFileInfo target(path);
  if (target.isDir()) {
    ShowMessage(Quoted(target.fileName()) + " is a folder. Please choose another name.");
    return;
  }
  if (target.exists() &&
      app_.Ui().Message(this, "The file " + Quoted(target.fileName()) + " exists already. Do you want to replace it?",
                        kTitle, MessageIcon::Question, MessageButtons::YesNo, DialogAnswer::No) != DialogAnswer::Yes)
    return;

  // The pattern file it was trained on: the file read, or the one that came inside the network
  // file it was opened from.
  const bool embed = embedPatterns_->isChecked();
  PatternFileRecord record;
  // (A generalisation file read since names other patterns than the training file's path.)
  const QString trainingPath = app_.PatternFilePath();
  if (!trainingPath.isEmpty() && Encoded(QFileInfo(trainingPath).fileName()) == state.PatternFileName) {
    const NetworkFileResult made = RecordPatternFile(Encoded(trainingPath), embed, record);
    if (!made) {
      ShowMessage(QString::fromStdString(made.Message));
      return;
    }
    // The comparison above makes this a bare file name without a folder. Open depends on that: it
    // looks for the name beside the network file and asks the user if it contains a slash.
    record.Name = state.PatternFileName;
  } else if (app_.OpenedPatterns && app_.OpenedPatterns->Name == state.PatternFileName) {
    // Works on a copy, so dropping the embedded bytes for this save leaves the application's
    // record whole for a later save that wants them.
    record = *app_.OpenedPatterns;
    if (!embed) record.Embedded.reset();
  } else {
    ShowMessage("The pattern file of this network is not known, so the network cannot be saved with it.");
    return;
  }
  const NetworkFileResult written = WriteNetworkFile(Encoded(path), state, record);
  if (!written) {
    ShowMessage(QString::fromStdString(written.Message));
    return;
  }
  savedLabel_->setText("Saved to " + Quoted(target.fileName()) + (record.Embedded ? ", with the pattern file." : "."));
  // The list is read again first so that a newly created file is there to be selected.
  file1_->Refresh();
  file1_->SelectFile(target.fileName());
}

void NetworkFilePage::OpenNetworkClick() {
  // While the box still matches the clicked file, the list's own path is used. Once the user has
  // typed something else, the typed name decides.
  const QString path = file1_->FileName().isEmpty() || nameBox_->text().trimmed() != file1_->FileName()
                           ? ChosenPath(false)
                           : file1_->FilePath();
  if (path.isEmpty()) {
    ShowMessage("Please click the network file to open in the list, or type its name.");
    return;
  }
  Open(path);
}

// Returns true once the network is installed and the setup page shows it. Up to the reading of the
// patterns, each refusal leaves the state untouched; from there on the order of steps matters,
// since each builds on what the one before wrote.
bool NetworkFilePage::Open(const QString& path) {
  NetworkState& state = app_.State();
  const QString networkName = QFileInfo(path).fileName();
  NetworkFile file;
  const NetworkFileResult read = ReadNetworkFile(Encoded(path), file, networkName.toStdString());
  if (!read) {
    ShowMessage(QString::fromStdString(read.Message));
    return false;
  }
  const PatternFileRecord& record = file.Patterns;
  const QString recorded = Decoded(record.Name);

  // Where the patterns come from: inside the network file, else the file of the recorded name
  // beside it, else the file the user names. A file from outside is checked against the
  // recorded SHA-256 before anything is read into the state.
  std::string patternPath;  // empty: the embedded bytes
  // Starts as the recorded name and changes to the chosen file's name when the patterns come from
  // outside, so the state names the file that was really read.
  std::string patternName = record.Name;
  if (!record.Embedded) {
    QString chosen = QFileInfo(path).dir().filePath(recorded);
    if (recorded.isEmpty() || recorded.contains('/') || !QFileInfo(chosen).isFile()) {
      const std::optional<QString> typed = app_.Ui().Input(
          this,
          "The pattern file " + Quoted(recorded) +
              " that the network was trained on is not beside the network file. Type the path of the pattern file "
              "to open the network with:",
          kTitle, chosen);
      // A cancelled or blank answer gives up the opening without a further message.
      if (!typed || typed->trimmed().isEmpty()) return false;
      // An absolute answer is kept as it is; a relative one such as "data/xor.pat" counts from the
      // network file's folder, not from the working directory.
      chosen = QDir(QFileInfo(path).dir()).filePath(typed->trimmed());
    }
    patternPath = Encoded(chosen);
    patternName = Encoded(QFileInfo(chosen).fileName());
    std::string error;
    const std::optional<std::string> digest = Sha256OfFile(patternPath, &error);
    if (!digest) {
      ShowMessage("The pattern file " + Quoted(QFileInfo(chosen).fileName()) +
                  " cannot be read: " + QString::fromStdString(error) + ".");
      return false;
    }
    // A differing digest is a question, not a refusal: the user may go on, and the file must then
    // still pass the count check below.
    if (*digest != record.Sha256 &&
        app_.Ui().Message(this,
                          "The pattern file " + Quoted(QFileInfo(chosen).fileName()) +
                              " is not the one the network was trained on: its SHA-256 differs, so it has been "
                              "changed since the network was saved.\rOpen the network with it anyway?",
                          kTitle, MessageIcon::Exclamation, MessageButtons::OkCancel,
                          DialogAnswer::Cancel) != DialogAnswer::Ok)
      return false;
  }

  // Its counts must fit the network before the patterns replace those in the state.
  const PatternFileHeadResult head = patternPath.empty() ? ReadPatternHeadText(*record.Embedded, record.Name)
                                                         : ReadPatternFileHead(patternPath, patternName);
  if (!head) {
    ShowMessage(QString::fromStdString(head.Message));
    return false;
  }
  // Inputs and outputs must both agree: a network of 2 inputs and 1 output is refused for a
  // pattern file of 3 inputs and 1 output.
  if (head.Head.NumInputs != file.Network.NumInputs || head.Head.NumOutputs != file.Network.NumOutputs) {
    ShowMessage(QString("The network of %1 has %2 inputs and %3 outputs, but the pattern file %4 has %5 inputs and "
                        "%6 outputs.")
                    .arg(Quoted(networkName))
                    .arg(file.Network.NumInputs)
                    .arg(file.Network.NumOutputs)
                    .arg(Quoted(Decoded(patternName)))
                    .arg(head.Head.NumInputs)
                    .arg(head.Head.NumOutputs));
    return false;
  }

  // Read as the load-file page reads a training file.
  const bool skipBefore = state.SkipHiddenCount;
  // Cleared for the read and put back if the read fails; after a successful read it stays cleared.
  state.SkipHiddenCount = false;
  PatternFileResult patterns;
  try {
    patterns = patternPath.empty() ? ReadPatternText(state, *record.Embedded, record.Name)
                                   : ReadPatternFile(state, patternPath, patternName);
  } catch (const std::bad_alloc&) {
    // Turns the exception into an ordinary failed result, so the branch below restores the flag
    // and reports both kinds of failure.
    patterns.Ok = false;
    patterns.Message = "Out of memory for the pattern file " + patternName + ".";
  }
  if (!patterns) {
    state.SkipHiddenCount = skipBefore;
    ShowMessage(QString::fromStdString(patterns.Message));
    return false;
  }
  state.PatternFileName = patternName;
  ++state.ProblemsRead;
  app_.SetPatternFilePath(Decoded(patternPath));
  // The record is kept for embedded patterns, which have no path on disk, and dropped for patterns
  // read from a file. SaveNetworkClick then finds the one source that applies.
  if (patternPath.empty()) app_.OpenedPatterns = record;
  else app_.OpenedPatterns.reset();

  // The pages of the network before it close; the setup page loads anew for the patterns just
  // read (as after the load-file page), then takes the opened network and its settings.
  for (PageId id : {PageId::TestMultilayer, PageId::SaveResults, PageId::ProbeNetwork, PageId::PlotSSEdata,
                    PageId::JitterPlot, PageId::Generalize, PageId::WeightStart, PageId::BiasStart, PageId::Explore,
                    PageId::Multilayer})
    app_.Close(id);
  // Makes the setup page load as for new patterns, with default settings and tables sized for
  // them. The page must therefore open before InstallNetwork, or its loading would overwrite the
  // opened network.
  state.FreshStart = true;
  auto* setup = qobject_cast<Multilayer*>(app_.Open(PageId::Multilayer));
  NetworkFileResult installed;
  try {
    installed = InstallNetwork(state, file, networkName.toStdString());
  } catch (const std::bad_alloc&) {
    installed.Message = "Out of memory for the network of " + networkName.toStdString() + ".";
  }
  if (!installed) {
    ShowMessage(QString::fromStdString(installed.Message));
    return false;
  }
  // Comes after the installation because the controls take their settings from the state. The
  // pointer is null if the page opened is not a Multilayer.
  if (setup != nullptr) setup->ShowOpenedNetwork();
  app_.Close(PageId::LoadFile);
  // This page closes itself last, and none of its members are used afterwards.
  app_.Close(PageId::NetworkFile);
  return true;
}

}  // namespace quorvel
