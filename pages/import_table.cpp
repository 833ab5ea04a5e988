/*
 * Drives a page that turns a spreadsheet table into pattern files. A double-click in the file list
 * leads to ShowTable, which reads the table, keeps its first part in sample_ and sets the format
 * controls from a sniff. FillPreview then parses that sample and builds the grid, and it runs
 * again whenever a format control changes. Clicks on column headers edit roles_, which the preview
 * labels and the import both read. ImportClick gathers the controls and roles into settings, has
 * the whole file imported from its path rather than from the sample, and hands the training file
 * to the load-file page.
 */
#include "pages/import_table.h"

#include "frame/accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <charconv>

#include "engine/table_text.h"
#include "frame/file_lists.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "pages/load_file.h"

namespace quorvel {
namespace {

// Counts data rows: a header row is taken as names and does not use up one of the 20.
constexpr int kPreviewRows = 20;
// 1048576 bytes. Sniffing and the preview work on this much of the table, so changing a format
// control never reads the file again.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

// The page is passed as Qt parent, so it owns the widget and deletes it; callers may drop the
// pointer, as they do for plain captions.
QLabel* MakeLabel(QWidget* page, const char* name, const QString& text, QRect rect) {
  auto* label = new QLabel(text, page);
  label->setObjectName(name);
  label->setGeometry(rect);
  return label;
}

QCheckBox* MakeCheck(QWidget* page, const char* name, const QString& text, QRect rect) {
  auto* box = new QCheckBox(text, page);
  box->setObjectName(name);
  box->setGeometry(rect);
  return box;
}

QLineEdit* MakeBox(QWidget* page, const char* name, const QString& text, QRect rect) {
  auto* box = new QLineEdit(text, page);
  box->setObjectName(name);
  box->setGeometry(rect);
  return box;
}

// Gives the word shown on the second line of a column's header. It must contain no line break,
// because HeaderClicked cuts the old word off at the last one.
const char* RoleName(ColumnRole role) {
  switch (role) {
    case ColumnRole::Input: return "input";
    case ColumnRole::Target: return "target";
    case ColumnRole::Classes: return "classes";
    case ColumnRole::Ignore: return "ignore";
  }
  // Reached only by a value outside the four enumerators.
  return "input";
}

// A number typed with a point or with the locale's decimal comma.
std::optional<double> BoxNumber(const QLineEdit* box) {
  // The point reading is tried first, and the comma reading only when that gives no number. An
  // empty result means neither worked, and the callers refuse the box's text.
  const std::string text = box->text().trimmed().toStdString();
  if (auto v = ReadCellNumber(text, false)) return v;
  return ReadCellNumber(text, true);
}

}  // namespace

ImportTable::ImportTable(App& app, QWidget* parent)
    : Page("ImportTable", "Quorvel-lite -- Import A Table", PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  auto* title = MakeLabel(this, "Label1",
                          "Double-click a table saved by a spreadsheet (CSV, TSV or semicolon-separated text, one "
                          "pattern per row), then click a column's header to set its role: input, ignore, target "
                          "or classes (one output per class).",
                          TwipsRect(360, 180, 11280, 540));
  title->setWordWrap(true);

  dir_ = new DirList(this);
  dir_->setObjectName("Dir1");
  dir_->setGeometry(TwipsRect(360, 840, 3600, 2520));
  // Compressed tables are listed too; ShowTable strips the extra ".gz" when it proposes an output
  // name.
  files_ = new FileList({"*.csv", "*.tsv", "*.txt", "*.csv.gz", "*.tsv.gz", "*.txt.gz"}, this);
  files_->setObjectName("File1");
  files_->setGeometry(TwipsRect(360, 3480, 3600, 2400));

  preview_ = new QTableWidget(this);
  preview_->setObjectName("Preview");
  preview_->setGeometry(TwipsRect(4200, 840, 7440, 5040));
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setAccessibleName(QStringLiteral("The table's first rows; a column's header sets its role"));
  preview_->horizontalHeader()->setSectionsClickable(true);
  preview_->horizontalHeader()->setToolTip("Click to change the column's role: input, ignore, target, classes");

  // The table's layout (sniffed when a table is chosen) and what to make of it.
  header_ = MakeCheck(this, "Header", "First Row Names The Columns", TwipsRect(360, 6060, 3600, 345));
  decimalComma_ = MakeCheck(this, "DecimalComma", "Decimal Comma (0,5)", TwipsRect(360, 6480, 3600, 345));
  dropMissing_ = MakeCheck(this, "DropMissing", "Drop Rows With Empty Or NA Cells", TwipsRect(360, 6900, 3600, 345));
  scaleTargets_ = MakeCheck(this, "ScaleTargets", "Scale Targets To 0..1", TwipsRect(360, 7320, 3600, 345));

  MakeLabel(this, "SeparatorLabel", "Separator:", TwipsRect(4200, 6060, 1560, 345));
  separator_ = new QComboBox(this);
  separator_->setObjectName("Separator");
  // The order is tied to kSeparators in Choice, which looks the separator up by index.
  separator_->addItems({"Sniffed", "Comma", "Tab", "Semicolon"});
  separator_->setGeometry(TwipsRect(5820, 6030, 2100, 405));
  MakeLabel(this, "ScalingLabel", "Scale Inputs:", TwipsRect(4200, 6540, 1560, 345));
  scaling_ = new QComboBox(this);
  scaling_->setObjectName("Scaling");
  // The order is tied to kScalings in ImportClick, which is indexed by the entry chosen.
  scaling_->addItems({"To 0..1 (min-max)", "Z-score", "None"});
  scaling_->setGeometry(TwipsRect(5820, 6510, 2100, 405));
  MakeLabel(this, "HiddenLabel", "Hidden Units:", TwipsRect(4200, 7020, 1560, 345));
  hidden_ = MakeBox(this, "HiddenBox", "4", TwipsRect(5820, 6990, 2100, 405));

  MakeLabel(this, "TestFractionLabel", "Test Share (0 To 0.9):", TwipsRect(8100, 6060, 2040, 345));
  testFraction_ = MakeBox(this, "TestFractionBox", "0", TwipsRect(10200, 6030, 1440, 405));
  MakeLabel(this, "SeedLabel", "Seed Of The Split:", TwipsRect(8100, 6540, 2040, 345));
  seed_ = MakeBox(this, "SeedBox", "1", TwipsRect(10200, 6510, 1440, 405));
  MakeLabel(this, "OutputLabel", "Write To (Name):", TwipsRect(360, 7830, 1920, 345));
  output_ = MakeBox(this, "OutputBox", QString(), TwipsRect(2340, 7800, 9300, 405));
  output_->setToolTip("NAME.net, NAME-test.net and NAME.import.txt are written");
  // Its caption stands above and to the right of it, beside the seed's.
  output_->setAccessibleName(QStringLiteral("Write To (Name)"));

  status_ = MakeLabel(this, "Status", QString(), TwipsRect(360, 8340, 7560, 900));
  status_->setWordWrap(true);
  NameFigure(status_, QStringLiteral("Status"));
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  import_ = new QPushButton("Import", this);
  import_->setObjectName("ImportButton");
  import_->setGeometry(TwipsRect(8040, 8400, 1800, 600));
  // Stays disabled until FillPreview has found at least one column.
  import_->setEnabled(false);
  close_ = new QPushButton("Close", this);
  close_->setObjectName("Command2");
  close_->setGeometry(TwipsRect(9960, 8400, 1680, 600));

  connect(dir_, &DirList::Change, this, [this] { files_->SetPath(dir_->Path()); });
  connect(files_, &FileList::DblClick, this, &ImportTable::FilesDblClick);
  connect(preview_->horizontalHeader(), &QHeaderView::sectionClicked, this, &ImportTable::HeaderClicked);
  // These three controls share one slot because each alters how the sample is parsed. The other
  // settings do not affect the preview, so they have no slot and are read when Import is pressed.
  connect(header_, &QCheckBox::toggled, this, &ImportTable::FormatChanged);
  connect(decimalComma_, &QCheckBox::toggled, this, &ImportTable::FormatChanged);
  connect(separator_, &QComboBox::currentIndexChanged, this, &ImportTable::FormatChanged);
  connect(import_, &QPushButton::clicked, this, &ImportTable::ImportClick);
  connect(close_, &QPushButton::clicked, this, [this] { app_.Close(PageId::ImportTable); });

  // Start in the folder of the last pattern file read, or the current one.
  const QString last = app_.PatternFilePath();
  dir_->SetPath(last.isEmpty() ? QDir::currentPath() : QFileInfo(last).absolutePath());
  files_->SetPath(dir_->Path());
  Frame().StartUp();
}

void ImportTable::FilesDblClick() {
  if (files_->FileName().isEmpty()) return;
  ShowTable(files_->FilePath());
}

// Nothing of the table shown before is replaced until the new one has been read, so after a
// refusal the old preview, roles and path still belong together.
void ImportTable::ShowTable(const QString& path) {
  const QFileInfo info(path);
  if (dir_->Path() != info.absolutePath()) dir_->SetPath(info.absolutePath());
  TableBytes text;
  const std::string refused = ReadTableText(QFile::encodeName(info.absoluteFilePath()).toStdString(), text, UsableMemoryBytes());
  if (!refused.empty()) {
    app_.Ui().Message(this, QString::fromStdString(refused), QString(), MessageIcon::Exclamation, MessageButtons::Ok,
                      DialogAnswer::Ok);
    return;
  }
  // The preview needs only the first rows: keep the first part of the table, to a line end.
  std::string_view view = text.View();
  if (view.size() > kSampleBytes) {
    // The search starts at the size limit, so the sample ends with the line that crosses it and no
    // row is cut in half. With no later line end, the whole text is kept.
    const std::size_t nl = view.find('\n', kSampleBytes);
    view = view.substr(0, nl == std::string_view::npos ? view.size() : nl + 1);
  }
  // A copy is needed: the view points into the local text, which is gone when this method returns.
  sample_.assign(view);
  tablePath_ = info.absoluteFilePath();
  format_ = SniffTableFormat(sample_, {});
  // Setting the boxes emits toggled, and tablePath_ is already set, so without this flag
  // FormatChanged would rebuild the preview from half-set controls.
  filling_ = true;
  header_->setChecked(format_.Header);
  decimalComma_->setChecked(format_.DecimalComma);
  // Back to "Sniffed", so that a separator picked for the previous table is not forced on this
  // one.
  separator_->setCurrentIndex(0);
  filling_ = false;
  // FillPreview keeps roles when the column count matches, so a new table with as many columns as
  // the last would otherwise inherit its roles.
  roles_.clear();
  // "iris.csv.gz" becomes "iris.csv" and then "iris". A dot in first place is kept, so a name such
  // as ".csv" does not become empty.
  QString stem = info.fileName();
  if (stem.endsWith(".gz")) stem.chop(3);
  if (const qsizetype dot = stem.lastIndexOf('.'); dot > 0) stem.truncate(dot);
  output_->setText(QDir(info.absolutePath()).filePath(stem));
  status_->clear();
  FillPreview();
}

// Collects what the format controls say now. The preview and the import both use it, so the file
// is imported with the same choices the user saw applied.
TableFormatChoice ImportTable::Choice() const {
  TableFormatChoice choice;
  static const char kSeparators[] = {0, ',', '\t', ';'};
  // Index 0, "Sniffed", passes 0 as the separator. The clamp also covers the -1 a combo box
  // reports when nothing is selected.
  choice.Separator = kSeparators[std::clamp(separator_->currentIndex(), 0, 3)];
  choice.Header = header_->isChecked();
  choice.DecimalComma = decimalComma_->isChecked();
  return choice;
}

// Does nothing before a table is chosen or while the code itself sets the controls. A header or
// decimal change keeps the roles, since the columns stay the same; a new separator drops them.
void ImportTable::FormatChanged() {
  if (filling_ || tablePath_.isEmpty()) return;
  // Another separator splits the rows into other columns: sniff the decimal mark again for it.
  if (sender() == separator_) {
    TableFormatChoice choice = Choice();
    // Clearing the choice leaves the decimal mark open to the sniff; the header box keeps the
    // user's setting.
    choice.DecimalComma.reset();
    filling_ = true;
    decimalComma_->setChecked(SniffTableFormat(sample_, choice).DecimalComma);
    filling_ = false;
    roles_.clear();
  }
  FillPreview();
}

// Rebuilds the grid from sample_ and the current choices. ShowTable and FormatChanged must clear
// roles_ beforehand if the old ones no longer apply, because here they are replaced only when
// their number differs from the columns found.
void ImportTable::FillPreview() {
  format_ = SniffTableFormat(sample_, Choice());
  TableCursor cursor(sample_, format_.Separator);
  std::vector<std::string_view> fields;
  QStringList names;
  std::vector<QStringList> rows;
  std::size_t columns = 0;
  bool first = true;
  // The row count is tested first, so no further row is parsed once the preview is full.
  while (static_cast<int>(rows.size()) < kPreviewRows && cursor.NextRow(fields)) {
    QStringList cells;
    for (const std::string_view f : fields) cells << QString::fromUtf8(f.data(), static_cast<qsizetype>(f.size())).trimmed();
    // The first row, header or not, fixes the number of columns. Later rows that are longer are
    // cut to it, and shorter ones leave blank cells at the end.
    if (first) columns = fields.size();
    if (first && format_.Header) names = cells;
    else rows.push_back(cells);
    first = false;
  }
  if (roles_.size() != columns) {
    // A new table: every column an input but the last, which most tables use for the class.
    roles_.assign(columns, ColumnRole::Input);
    // With five columns, the first four are inputs and the fifth holds the classes. A lone column
    // stays an input.
    if (columns > 1) roles_.back() = ColumnRole::Classes;
  }
  preview_->clear();
  preview_->setColumnCount(static_cast<int>(columns));
  preview_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t c = 0; c < columns; ++c) {
    // A missing or empty header cell gets a name counted from 1, so the third column reads "column
    // 3".
    const QString name = c < static_cast<std::size_t>(names.size()) && !names[static_cast<int>(c)].isEmpty()
                             ? names[static_cast<int>(c)]
                             : QString("column %1").arg(c + 1);
    // The table widget takes ownership of the item. Name and role are joined by a line break, the
    // form HeaderClicked relies on when it swaps the role.
    preview_->setHorizontalHeaderItem(static_cast<int>(c),
                                      new QTableWidgetItem(name + "\n" + RoleName(roles_[c])));
  }
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size() && c < static_cast<int>(columns); ++c)
      preview_->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
  preview_->resizeColumnsToContents();
  import_->setEnabled(columns > 0);
}

void ImportTable::HeaderClicked(int column) {
  // roles_ is indexed by the column clicked, so anything beyond it is ignored.
  if (column < 0 || static_cast<std::size_t>(column) >= roles_.size()) return;
  // input -> ignore -> target -> classes -> input: an identifier column is left out with one
  // click. One column holds the classes: choosing another makes the earlier one an input again.
  ColumnRole& role = roles_[static_cast<std::size_t>(column)];
  // Passing through "classes" has a lasting effect. With roles input and classes, three clicks on
  // the first column make it the classes and the second an input; a fourth click makes the first
  // an input again but does not give the second its role back.
  switch (role) {
    case ColumnRole::Input: role = ColumnRole::Ignore; break;
    case ColumnRole::Ignore: role = ColumnRole::Target; break;
    case ColumnRole::Target: role = ColumnRole::Classes; break;
    case ColumnRole::Classes: role = ColumnRole::Input; break;
  }
  if (role == ColumnRole::Classes)
    for (std::size_t c = 0; c < roles_.size(); ++c)
      if (static_cast<int>(c) != column && roles_[c] == ColumnRole::Classes) roles_[c] = ColumnRole::Input;
  // All headers are relabelled, not just the one clicked, because another column may just have
  // lost the classes role.
  for (std::size_t c = 0; c < roles_.size(); ++c) {
    QTableWidgetItem* item = preview_->horizontalHeaderItem(static_cast<int>(c));
    if (item == nullptr) continue;
    QString text = item->text();
    // Cuts at the last line break, so a column name that contains one itself stays whole.
    text.truncate(text.lastIndexOf('\n'));
    item->setText(text + "\n" + RoleName(roles_[c]));
  }
}

// Checks the settings one after another and stops with a message at the first bad one, before the
// importer is called. After a successful import it reports the files written and loads the
// training file.
void ImportTable::ImportClick() {
  auto refuse = [this](const QString& text) {
    app_.Ui().Message(this, text, QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
  };
  if (tablePath_.isEmpty()) return refuse("No table has been chosen: double-click one in the list.");
  ImportSettings settings;
  settings.Format = Choice();
  for (std::size_t c = 0; c < roles_.size(); ++c) {
    // Columns are passed as text counted from 1, so index 2 becomes "3".
    const std::string number = std::to_string(c + 1);
    if (roles_[c] == ColumnRole::Target) settings.Targets.push_back(number);
    // A single value is enough, since HeaderClicked leaves at most one column with this role.
    if (roles_[c] == ColumnRole::Classes) settings.Classes = number;
    if (roles_[c] == ColumnRole::Ignore) settings.Ignore.push_back(number);
  }
  settings.DropMissing = dropMissing_->isChecked();
  settings.ScaleTargets = scaleTargets_->isChecked();
  static const InputScaling kScalings[] = {InputScaling::MinMax, InputScaling::ZScore, InputScaling::None};
  settings.Scaling = kScalings[std::clamp(scaling_->currentIndex(), 0, 2)];

  const std::optional<double> fraction = BoxNumber(testFraction_);
  // Written as a negated range test so that a value that is not a number, which fails every
  // comparison, is refused as well.
  if (!fraction || !(*fraction >= 0.0 && *fraction <= 0.9))
    return refuse("The test share must be a number from 0 to 0.9.");
  settings.TestFraction = *fraction;
  const std::string seedText = seed_->text().trimmed().toStdString();
  std::uint64_t seed = 0;
  // Parsing into an unsigned type accepts no sign, and a value beyond 64 bits sets an error. The
  // end pointer must reach the end of the text, so "12a" is refused rather than read as 12.
  const auto seedRead = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
  if (seedText.empty() || seedRead.ec != std::errc() || seedRead.ptr != seedText.data() + seedText.size())
    return refuse("The seed must be a whole number of 0 or more.");
  settings.Seed = seed;
  const std::optional<double> hidden = BoxNumber(hidden_);
  if (!hidden || *hidden != static_cast<int>(*hidden) || *hidden < 1 || *hidden > 32767)
    return refuse("The number of hidden units must be a whole number from 1 to 32767.");
  settings.Hidden = static_cast<int>(*hidden);
  const QString output = output_->text().trimmed();
  if (output.isEmpty()) return refuse("Give the name to write the pattern files to.");

  ImportOutcome outcome;
  try {
    // Paths are passed as bytes in the encoding Qt uses for file names, and decoded the same way
    // when the training file is handed on below.
    outcome = ImportTableFile(QFile::encodeName(tablePath_).toStdString(), settings,
                                   QFile::encodeName(output).toStdString());
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into an ordinary failed outcome, so the page shows a message
    // and stays usable.
    outcome.Ok = false;
    outcome.Message = QFile::encodeName(tablePath_).toStdString() + ": the table is larger than memory allows";
  }
  if (!outcome.Ok) return refuse(QString::fromStdString(outcome.Message));

  QString said = QString("Wrote %1 (%2 patterns)").arg(QFileInfo(QString::fromStdString(outcome.TrainingFile)).fileName())
                     .arg(outcome.TrainingRows);
  // The test file is mentioned only when the outcome names one.
  if (!outcome.TestFile.empty())
    said += QString(", %1 (%2 patterns, for testing)").arg(QFileInfo(QString::fromStdString(outcome.TestFile)).fileName())
                .arg(outcome.TestRows);
  said += QString(" and %1.").arg(QFileInfo(QString::fromStdString(outcome.SummaryFile)).fileName());
  for (const std::string& note : outcome.Notes) said += " " + QString::fromStdString(note) + ".";
  status_->setText(said);

  // The training file is read on the load-file page as a double-click there reads it.
  LoadFile* load = app_.FindAs<LoadFile>(PageId::LoadFile);
  // An open load-file page is reused; otherwise one is opened. If that gives no page of this type,
  // the import still stands and the status line has already reported it.
  if (load == nullptr) load = qobject_cast<LoadFile*>(app_.Open(PageId::LoadFile));
  if (load == nullptr) return;
  load->ReadChosenFile(QFile::decodeName(QByteArray::fromStdString(outcome.TrainingFile)));
  load->raise();
  load->activateWindow();
}

}  // namespace quorvel
