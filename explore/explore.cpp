/*
 * Builds the page that shows a network in eight tabs and keeps the pictures in step with it.
 * Changes mark the views stale; RefreshView then computes the tab on show, and the others wait
 * until they are chosen. During a training run the Watch methods feed the curve and its record,
 * redraw at an interval fitted to the cost of drawing, and can hold the run at an epoch. Repeated
 * runs train a copy of the network through batch_, whose signals lead back to RunsDone. Tab index,
 * ViewId and the stale_ flags share one numbering.
 */
#include "explore/explore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <charconv>

#include "engine/csv.h"
#include "engine/network_view.h"
#include "engine/repeated_runs.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "explore/draw_points.h"
#include "explore/explore_export.h"
#include "explore/explore_runs.h"
#include "explore/explore_views.h"
#include "explore/full_screen.h"
#include "explore/pace.h"
#include "explore/learned_views.h"

namespace quorvel {
namespace {

constexpr PageFrame::Design kDesign{Explore::kDesignWidth, Explore::kDesignHeight, 330, 375};

const char* const kNoThreadForRuns =
    "The system cannot start another thread for the repeated runs: they cannot be trained now. Close "
    "other programs and try again.";
const char* const kNoMemoryForRuns =
    "There is not enough memory for a copy of this network on every processor: the repeated runs "
    "cannot be trained.";

const char* const kHelp =
    "Explore shows what the network does: its units and weights, the activity of a unit over two inputs, and "
    "the error curve, and what the hidden units learned: their weights, receptive fields, a cluster tree of the "
    "patterns' hidden activities and a map of them on their principal components. The pictures follow the current weights and update live while the setup page trains. "
    "Nothing here changes the network; the seed setting applies to the next training run.";

// Hands the widget back with its own type, so a new widget can be named and assigned in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Takes a whole number that fits 64 bits, 0 included, and nothing else: "-1", "+5", "12a" and
// 18446744073709551616 give no value, the last because from_chars reports the overflow. The
// pointer check refuses trailing characters, at which from_chars stops without an error. Spaces
// around the number are cut first.
std::optional<std::uint64_t> ReadSeed(const QString& text) {
  const QByteArray digits = text.trimmed().toLatin1();
  if (digits.isEmpty()) return std::nullopt;
  std::uint64_t seed = 0;
  const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), seed);
  if (result.ec != std::errc() || result.ptr != digits.constData() + digits.size()) return std::nullopt;
  return seed;
}

}  // namespace

Explore::Explore(ExploreHost& host, QWidget* parent)
    : Page(QStringLiteral("Explore"), QStringLiteral("Explore The Network -- Quorvel-lite"), kDesign, parent),
      app_(host),
      view_(std::make_unique<NetworkView>()) {
  // Later code calls this member at the moment of the click, so another function put in its place
  // is used from then on.
  AskFileName = [this](const QString& caption, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(this, caption, suggested, filter);
  };
  // The controls come first, because FillChoices and ShowSeed write into them.
  BuildControls();
  FillChoices();
  ShowSeed();
  Frame().StartUp();
}

Explore::~Explore() = default;

void Explore::BuildControls() {
  // One container at the page's design size: the frame scrolls it as one control.
  area_ = Named(new QWidget(this), "ExploreArea");
  area_->setGeometry(TwipsRect(0, 0, kDesignWidth - kBorderWidthTwips, kDesignHeight - kBorderHeightTwips));
  auto* columns = new QHBoxLayout(area_);

  tabs_ = Named(new QTabWidget(area_), "Views");
  diagram_ = Named(new NetworkDiagram, "NetworkDiagram");
  surface_ = Named(new DecisionSurface, "DecisionSurface");
  curve_ = Named(new ErrorCurve, "ErrorCurve");
  // The tabs are added in the order of ViewId, since the page casts between tab index and ViewId
  // in both directions. A tab put in between needs its enumerator at the same place.
  tabs_->addTab(diagram_, QStringLiteral("Network Diagram"));
  // The surface with the controls for points drawn by hand under it.
  auto* surfaceTab = new QWidget;
  auto* surfaceColumn = new QVBoxLayout(surfaceTab);
  surfaceColumn->setContentsMargins(0, 0, 0, 0);
  surfaceColumn->addWidget(surface_, 1);
  surfaceColumn->addWidget(new DrawPoints(
      surface_, [this](const QString& c, const QString& s, const QString& f) { return AskFileName(c, s, f); },
      app_.Ui()));
  tabs_->addTab(surfaceTab, QStringLiteral("Decision Surface"));
  tabs_->addTab(curve_, QStringLiteral("Error Curve"));
  // RefreshView picks the learned view by its distance from ViewId::Weights, so these four tabs
  // have to stay next to each other and in this order.
  learned_ = new LearnedViews(this);
  tabs_->addTab(learned_->WeightsPage(), QStringLiteral("Weights"));
  tabs_->addTab(learned_->FieldsPage(), QStringLiteral("Receptive Fields"));
  tabs_->addTab(learned_->TreeTab(), QStringLiteral("Cluster Tree"));
  tabs_->addTab(learned_->MapTab(), QStringLiteral("Components"));
  tabs_->setAccessibleName(QStringLiteral("Views"));

  // Repeated runs: its controls above its picture.
  auto* runsPage = new QWidget;
  auto* runsColumn = new QVBoxLayout(runsPage);
  auto* runsRow = new QHBoxLayout;
  runsRow->addWidget(new QLabel(QStringLiteral("Train")));
  runsBox_ = Named(new QSpinBox, "RunsBox");
  runsBox_->setRange(1, 10000);
  runsBox_->setValue(20);
  runsRow->addWidget(runsBox_);
  runsRow->addWidget(new QLabel(QStringLiteral("networks from new random starts with these settings")));
  runsRow->addStretch(1);
  trainRuns_ = Named(new QPushButton(QStringLiteral("Train")), "TrainRuns");
  cancelRuns_ = Named(new QPushButton(QStringLiteral("Cancel")), "CancelRuns");
  // TrainRunsClick enables it and RunsDone disables it again.
  cancelRuns_->setEnabled(false);
  runsRow->addWidget(trainRuns_);
  runsRow->addWidget(cancelRuns_);
  runsColumn->addLayout(runsRow);
  runsProgress_ = Named(new QProgressBar, "RunsProgress");
  // Qt shows a moving busy bar for a range of 0 to 0, so the idle bar gets 0 to 1.
  runsProgress_->setRange(0, 1);
  runsProgress_->setValue(0);
  runsColumn->addWidget(runsProgress_);
  auto* runsBody = new QHBoxLayout;
  runsView_ = Named(new RepeatedRunsView, "RepeatedRunsView");
  runsBody->addWidget(runsView_, 1);
  auto* stuckColumn = new QVBoxLayout;
  stuckColumn->addWidget(new QLabel(QStringLiteral("Seeds of the runs that did not\nreach all hits:")));
  stuckSeeds_ = Named(new QListWidget, "StuckSeeds");
  stuckSeeds_->setMaximumWidth(190);
  stuckColumn->addWidget(stuckSeeds_, 1);
  loadSeed_ = Named(new QPushButton(QStringLiteral("Load Seed To Watch Again")), "LoadSeed");
  loadSeed_->setToolTip(QStringLiteral("Sets the chosen seed as the fixed seed, so that Start Training on the setup "
                                       "page repeats that run"));
  stuckColumn->addWidget(loadSeed_);
  runsBody->addLayout(stuckColumn);
  runsColumn->addLayout(runsBody, 1);
  tabs_->addTab(runsPage, QStringLiteral("Repeated Runs"));
  auto* viewsColumn = new QVBoxLayout;
  viewsColumn->addWidget(tabs_, 1);
  columns->addLayout(viewsColumn, 1);

  // The side panel: help, what the views show, take away, seed.
  auto* panel = Named(new QWidget(area_), "SidePanel");
  panel->setFixedWidth(Px(4800));
  auto* side = new QVBoxLayout(panel);
  side->setContentsMargins(0, 0, 0, 0);
  auto* help = Named(new QLabel(QString::fromLatin1(kHelp)), "HelpLabel");
  help->setWordWrap(true);
  side->addWidget(help);

  auto* show = Named(new QGroupBox(QStringLiteral("Show")), "ShowFrame");
  auto* form = new QFormLayout(show);
  patternBox_ = Named(new QSpinBox, "PatternBox");
  unitBox_ = Named(new QComboBox, "UnitBox");
  xInputBox_ = Named(new QComboBox, "XInputBox");
  yInputBox_ = Named(new QComboBox, "YInputBox");
  logScale_ = Named(new QCheckBox(QStringLiteral("SSE")), "LogScale");
  auto* logEpochs = Named(new QCheckBox(QStringLiteral("epochs")), "LogEpochs");
  logEpochs->setToolTip(QStringLiteral("The error curve's epoch axis on a logarithmic scale; drag across the curve to show a "
                                       "range of epochs, double-click to show all"));
  form->addRow(QStringLiteral("Pattern:"), patternBox_);
  form->addRow(QStringLiteral("Unit:"), unitBox_);
  form->addRow(QStringLiteral("Across:"), xInputBox_);
  form->addRow(QStringLiteral("Up:"), yInputBox_);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(logScale_);
  logRow->addWidget(logEpochs);
  logRow->addStretch(1);
  logScale_->setToolTip(QStringLiteral("The error curve's SSE axis on a logarithmic scale"));
  form->addRow(QStringLiteral("Logarithmic:"), logRow);
  connect(logEpochs, &QCheckBox::toggled, curve_, &ErrorCurve::SetLogarithmicEpochs);
  side->addWidget(show);

  pace_ = Named(new RunPace, "PaceFrame");
  // The return type is written out so that the lambda hands back the live state by reference; a
  // deduced type would make it return a copy of the whole network.
  pace_->Network = [this]() -> const NetworkState& { return app_.State(); };
  viewsColumn->addWidget(pace_);
  connect(pace_, &RunPace::ShowHeld, this, &Explore::ShowHeld);

  // F11: the view on show, full screen.
  fullScreen_ = new FullScreenView(this);
  auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
  // The view is looked up at each key press, so F11 takes whichever tab is on show then.
  connect(f11, &QShortcut::activated, this, [this] { fullScreen_->Toggle(View(static_cast<ViewId>(tabs_->currentIndex()))); });

  auto* takeAway = Named(new QGroupBox(QStringLiteral("Take Away")), "TakeAwayFrame");
  auto* takeColumn = new QVBoxLayout(takeAway);
  savePicture_ = Named(new QPushButton(QStringLiteral("Save Picture")), "SavePicture");
  copyPicture_ = Named(new QPushButton(QStringLiteral("Copy Picture")), "CopyPicture");
  saveHistory_ = Named(new QPushButton(QStringLiteral("Save SSE History As CSV")), "SaveHistory");
  saveResponses_ = Named(new QPushButton(QStringLiteral("Save Recorded Responses As CSV")), "SaveResponses");
  saveEpochs_ = Named(new QPushButton(QStringLiteral("Save Every Epoch's SSE As CSV")), "SaveEveryEpoch");
  saveEpochs_->setToolTip(QStringLiteral("The total SSE of every epoch of the runs watched here (past a million "
                                         "epochs, the lowest and highest of each span of epochs)"));
  savePicture_->setToolTip(QStringLiteral("The picture on show as PNG or SVG"));
  saveNumbers_ = Named(new QPushButton(QStringLiteral("Save The View's Numbers As CSV")), "SaveNumbers");
  saveNumbers_->setToolTip(QStringLiteral("The numbers behind the picture on show: a weight table, the tree's merges, "
                                          "the map's coordinates and shares"));
  for (QPushButton* b : {savePicture_, copyPicture_, saveHistory_, saveEpochs_, saveResponses_, saveNumbers_})
    takeColumn->addWidget(b);
  side->addWidget(takeAway);

  auto* seed = Named(new QGroupBox(QStringLiteral("Random Seed Of The Next Training Run")), "SeedFrame");
  auto* seedColumn = new QVBoxLayout(seed);
  seedFromClock_ = Named(new QRadioButton(QStringLiteral("seed: from the clock")), "SeedFromClock");
  // The row is a layout and not a widget, so both radio buttons end up with the group box as their
  // parent, which is what makes Qt let only one of them be checked.
  auto* fixedRow = new QHBoxLayout;
  seedFixed_ = Named(new QRadioButton(QStringLiteral("fixed")), "SeedFixed");
  seedBox_ = Named(new QLineEdit, "SeedBox");
  seedBox_->setAccessibleName(QStringLiteral("Fixed seed"));
  fixedRow->addWidget(seedFixed_);
  fixedRow->addWidget(seedBox_, 1);
  lastSeedLabel_ = Named(new QLabel, "LastSeedLabel");
  lastSeedLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  seedColumn->addWidget(seedFromClock_);
  seedColumn->addLayout(fixedRow);
  seedColumn->addWidget(lastSeedLabel_);
  side->addWidget(seed);
  side->addStretch(1);
  columns->addWidget(panel);

  // A tab that is not stale is left as it is, so going back and forth between tabs computes
  // nothing again.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { RefreshView(static_cast<ViewId>(index)); });
  // The choices serve more than one view, so all turn stale while only the one on show is
  // computed. FillChoices sets filling_ because its own changes to the boxes send the same
  // signals; without the check, a half-filled box would start a computation.
  auto refresh = [this] {
    if (filling_) return;
    for (bool& s : stale_) s = true;
    RefreshView(static_cast<ViewId>(tabs_->currentIndex()));
  };
  connect(patternBox_, &QSpinBox::valueChanged, this, refresh);
  connect(unitBox_, &QComboBox::currentIndexChanged, this, refresh);
  connect(xInputBox_, &QComboBox::currentIndexChanged, this, refresh);
  connect(yInputBox_, &QComboBox::currentIndexChanged, this, refresh);
  connect(logScale_, &QCheckBox::toggled, curve_, &ErrorCurve::SetLogarithmic);
  connect(savePicture_, &QPushButton::clicked, this, &Explore::SavePictureClick);
  connect(copyPicture_, &QPushButton::clicked, this, &Explore::CopyPicture);
  connect(saveHistory_, &QPushButton::clicked, this, [this] {
    AskAndSave(QStringLiteral("Save SSE History As CSV"), QStringLiteral("sse-history.csv"),
               QStringLiteral("CSV table (*.csv)"), [this](const QString& path) { return SaveHistoryTo(path); });
  });
  connect(saveEpochs_, &QPushButton::clicked, this, [this] {
    AskAndSave(QStringLiteral("Save Every Epoch's SSE As CSV"), QStringLiteral("sse-every-epoch.csv"),
               QStringLiteral("CSV table (*.csv)"), [this](const QString& path) { return SaveEveryEpochTo(path); });
  });
  connect(saveResponses_, &QPushButton::clicked, this, [this] {
    AskAndSave(QStringLiteral("Save Recorded Responses As CSV"), QStringLiteral("responses.csv"),
               QStringLiteral("CSV table (*.csv)"), [this](const QString& path) { return SaveResponsesTo(path); });
  });
  connect(saveNumbers_, &QPushButton::clicked, this, [this] {
    AskAndSave(QStringLiteral("Save The View's Numbers As CSV"), QStringLiteral("numbers.csv"),
               QStringLiteral("CSV table (*.csv)"), [this](const QString& path) { return SaveNumbersTo(path); });
  });
  // setChecked does not send clicked, as it would toggled, so ShowSeed can set the buttons without
  // ending up in SeedModeChanged.
  connect(seedFromClock_, &QRadioButton::clicked, this, &Explore::SeedModeChanged);
  connect(seedFixed_, &QRadioButton::clicked, this, &Explore::SeedModeChanged);
  // editingFinished also comes when the box loses the focus, so the text is applied only if the
  // fixed seed is the one chosen.
  connect(seedBox_, &QLineEdit::editingFinished, this, [this] {
    if (seedFixed_->isChecked()) SeedModeChanged();
  });

  batch_ = new RepeatedRunsBatch(this);
  connect(trainRuns_, &QPushButton::clicked, this, &Explore::TrainRunsClick);
  connect(cancelRuns_, &QPushButton::clicked, batch_, &RepeatedRunsBatch::Cancel);
  connect(loadSeed_, &QPushButton::clicked, this, &Explore::LoadSeedClick);
  connect(batch_, &RepeatedRunsBatch::Progress, this, [this](int finished, int runs) {
    runsProgress_->setRange(0, runs);
    runsProgress_->setValue(finished);
  });
  connect(batch_, &RepeatedRunsBatch::Done, this, &Explore::RunsDone);
}

// Space and Right arrow reach the page where the control with the focus has no use for them (a
// button takes Space, the view tabs take Right): they pace the run.
void Explore::keyPressEvent(QKeyEvent* event) {
  // Only keys without a modifier pace the run; a key that pace_ does not take goes on to the page.
  if (event->modifiers() == Qt::NoModifier && pace_->Key(event->key())) return;
  Page::keyPressEvent(event);
}

void Explore::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The container grows with a window larger than the design size (the frame scrolls a smaller one).
  const QSize design = TwipsSize(kDesignWidth - kBorderWidthTwips, kDesignHeight - kBorderHeightTwips);
  area_->resize(std::max(design.width(), width()), std::max(design.height(), height()));
}

// Fills the choice boxes for the network's layer sizes, keeping the choices where they still fit.
void Explore::FillChoices() {
  const NetworkState& s = app_.State();
  filling_ = true;
  // Without patterns the range is 0 to 0 and the box holds 0, which is no pattern's number, as
  // they count from 1. filling_ is already set, since a new range can change the value and send
  // its signal.
  patternBox_->setRange(s.NumPatterns > 0 ? 1 : 0, std::max(s.NumPatterns, 0));
  // Only a change of a layer size refills the lists. The three indexes are read before clear(),
  // which resets them to -1.
  if (filledFor_[0] != s.NumInputs || filledFor_[1] != s.NumHidden || filledFor_[2] != s.NumOutputs) {
    const int unit = unitBox_->currentIndex(), x = xInputBox_->currentIndex(), y = yInputBox_->currentIndex();
    unitBox_->clear();
    xInputBox_->clear();
    yInputBox_->clear();
    // The item data carries layer and number in one: output unit 2 is stored as 2, hidden unit 3
    // as -3. RefreshView takes the layer from the sign and the unit from the absolute value.
    for (int o = 1; o <= s.NumOutputs; ++o) unitBox_->addItem(QStringLiteral("Output unit %1").arg(o), o);
    for (int h = 1; h <= s.NumHidden; ++h) unitBox_->addItem(QStringLiteral("Hidden unit %1").arg(h), -h);
    for (int i = 1; i <= s.NumInputs; ++i) {
      xInputBox_->addItem(QStringLiteral("Input %1").arg(i), i);
      yInputBox_->addItem(QStringLiteral("Input %1").arg(i), i);
    }
    // With another number of inputs all three choices go back to their defaults.
    const bool same = filledFor_[0] == s.NumInputs;
    unitBox_->setCurrentIndex(unit >= 0 && unit < unitBox_->count() && same ? unit : 0);
    xInputBox_->setCurrentIndex(same && x >= 0 && x < s.NumInputs ? x : 0);
    // The default is the second input, so that the two axes differ where they can: with one input
    // the index is 0, and with none it is -1, which means no choice.
    yInputBox_->setCurrentIndex(same && y >= 0 && y < s.NumInputs ? y : std::min(1, s.NumInputs - 1));
    filledFor_[0] = s.NumInputs;
    filledFor_[1] = s.NumHidden;
    filledFor_[2] = s.NumOutputs;
  }
  filling_ = false;
}

// Qt still counts a minimized window as visible, hence the second check.
bool Explore::Showing() const { return isVisible() && !isMinimized(); }

// FillChoices has to come before RefreshView, because the views read their pattern, unit and
// inputs from the boxes.
void Explore::RefreshViews() {
  ForgetAnotherProblem();
  FillChoices();
  for (bool& s : stale_) s = true;
  RefreshView(static_cast<ViewId>(tabs_->currentIndex()));
}

// Computes one view if it is stale. While the page is not showing it returns before the flag is
// cleared, so the view stays stale and is computed at a later call. The bounds check also turns
// away the index -1, which QTabWidget gives when it has no current tab.
void Explore::RefreshView(ViewId id) {
  if (!Showing()) return;
  const int index = static_cast<int>(id);
  if (index < 0 || index >= kViewCount || !stale_[index]) return;
  stale_[index] = false;
  const NetworkState& s = Shown();
  switch (id) {
    case ViewId::Diagram:
      ++computeCount_;
      diagram_->Refresh(s, *view_, patternBox_->value());
      break;
    case ViewId::Surface: {
      ++computeCount_;
      const int unit = unitBox_->currentData().toInt();
      surface_->Refresh(s, *view_, unit < 0 ? Layer::Hidden : Layer::Output, std::abs(unit),
                        xInputBox_->currentData().toInt(), yInputBox_->currentData().toInt(), patternBox_->value());
      break;
    }
    case ViewId::Curve:
      ++computeCount_;
      if (OfAnotherProblem()) curve_->Clear();
      else curve_->Refresh(s);
      break;
    case ViewId::Weights:
    case ViewId::Fields:
    case ViewId::Tree:
    case ViewId::Map:
      ++computeCount_;
      learned_->Refresh(static_cast<LearnedViews::Which>(index - static_cast<int>(ViewId::Weights)), s, *view_, running_,
                        app_.PatternFilePath());
      break;
    case ViewId::Runs:
      break;
  }
  if (fullScreen_->isVisible()) fullScreen_->update();
}

// While a pattern is stepped, pace_ supplies the network to show; otherwise the pointer is null
// and the views follow the host's state.
const NetworkState& Explore::Shown() const {
  const NetworkState* stepped = pace_->Stepped();
  return stepped != nullptr ? *stepped : app_.State();
}

// The run waits at an epoch, or a pattern was stepped: every view shows the network as it is now.
void Explore::ShowHeld() {
  if (!Showing()) return;
  const ViewId current = static_cast<ViewId>(tabs_->currentIndex());
  for (bool& s : stale_) s = true;
  RefreshView(current);
  // repaint draws at once, where update would wait for the event loop. Restarting sinceLive_
  // afterwards puts the next live redraw a full interval later.
  View(current)->repaint();
  sinceLive_.start();
}

// RefreshView does nothing on a hidden page, so the views catch up here.
void Explore::showEvent(QShowEvent* event) {
  Page::showEvent(event);
  RefreshViews();
}

void Explore::OnActivate() {
  // A run in progress refreshes the views itself; between runs the page follows the state.
  if (running_) return;
  RefreshViews();
  ShowSeed();
}

void Explore::ShowView(ViewId view) { tabs_->setCurrentIndex(static_cast<int>(view)); }

ExploreView* Explore::View(ViewId view) const {
  switch (view) {
    case ViewId::Diagram: return diagram_;
    case ViewId::Surface: return surface_;
    case ViewId::Curve: return curve_;
    case ViewId::Weights: return learned_->Weights();
    case ViewId::Fields: return learned_->Fields();
    case ViewId::Tree: return learned_->Tree();
    case ViewId::Map: return learned_->Map();
    case ViewId::Runs: return runsView_;
  }
  // Reached only with a value outside ViewId, such as one cast from a tab index of -1; the callers
  // use the pointer without checking it.
  return diagram_;
}

// --- The run in progress ---------------------------------------------------------------------

void Explore::WatchRunStarted() {
  SetRunInProgress(true);
  pace_->RunStarted();
  curve_->RunStarted();
  // The run sets a fresh start's epochs to 0 after this.
  const NetworkState& state = app_.State();
  // The state still holds the epochs of the run before, so a fresh start is passed as 0. A run
  // continued after 500 epochs extends the record if that ends at 500, and starts a new one
  // otherwise. This stands before the Showing check, because epochs are recorded with the page
  // hidden too.
  curve_->Record().RunStarts(state.FreshStart ? 0 : state.EpochsDone);
  // The first live redraw comes one interval into the run; the pictures until then are those
  // of the network before it.
  sinceLive_.start();
  liveIntervalMs_ = kLiveIntervalMs;
  if (!Showing()) return;
  FillChoices();
  ShowSeed();
}

void Explore::WatchPrintout(const Printout& printout) {
  // Asks for visibility alone and not for Showing, so a minimized page goes on gathering points
  // for the curve.
  if (!isVisible()) return;
  curve_->AddPrintout(printout.EpochsDone, printout.TotalSSE);
}

void Explore::WatchRedraw() {
  // Called far more often than it draws; the elapsed time turns most calls into a quick return.
  if (!Showing() || sinceLive_.elapsed() < liveIntervalMs_) return;
  QElapsedTimer cost;
  cost.start();
  const ViewId current = static_cast<ViewId>(tabs_->currentIndex());
  for (bool& s : stale_) s = true;
  RefreshView(current);
  // Painted and put on the screen here, so that the cost measured is all of it.
  View(current)->repaint();
  const qint64 spentNs = cost.nsecsElapsed();
  // The pause is twenty times the cost: a drawing of 30 ms asks for 600 ms before the bounds
  // apply, so drawing takes about a twentieth of the time. The clock restarts after the drawing,
  // which keeps its cost out of the pause.
  liveIntervalMs_ = std::clamp<qint64>(spentNs * 20 / 1'000'000, kLiveIntervalMs, kSlowestLiveIntervalMs);
  sinceLive_.start();
}

// The record is fed first and whether or not the page shows, because a skipped epoch would make it
// start again from the next one. A result of 0 lets the run go on; otherwise WatchHold decides.
int Explore::WatchEpoch(std::int32_t epochsDone, double totalSSE) {
  curve_->Record().Add(epochsDone, totalSSE);
  pace_->EpochDone(epochsDone);
  return pace_->Unpaced() ? 0 : WatchHold();
}

// A hidden or closed page holds nothing up: the run goes on at full pace.
int Explore::WatchHold() { return Showing() ? pace_->Hold() : 0; }

// The run has to be marked as over, here and in the curve, before RefreshViews: the curve words
// its note on how the run stopped only when no run is on.
void Explore::WatchRunEnded(const Printout&, bool stoppedByUser) {
  SetRunInProgress(false);
  pace_->RunEnded();
  curve_->RunEnded(stoppedByUser);
  if (!Showing()) return;
  ShowSeed();
  RefreshViews();
}

// Tells whether an event's target belongs to this page, by the kind of target: a widget, a native
// window or another object such as a shortcut. Widgets and other objects are followed up through
// their parents until the page is found or the chain ends.
bool Explore::AcceptsInputDuringRun(const QObject* target) const {
  if (target == nullptr) return false;
  if (target->isWidgetType()) {
    // The page's own controls, and the pop-up lists of its choice boxes.
    for (const QWidget* w = static_cast<const QWidget*>(target); w != nullptr; w = w->parentWidget())
      if (w == this) return true;
    return false;
  }
  // Input can be addressed to the native window rather than to a widget. The window is traced to
  // its top-level widget and the question is put again for that one; the recursion goes no deeper,
  // as a widget takes the branch above.
  if (target->isWindowType()) {
    for (const QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == target) return AcceptsInputDuringRun(top);
    return false;
  }
  // The page's key shortcuts.
  for (const QObject* o = target->parent(); o != nullptr; o = o->parent())
    if (o == this) return true;
  return false;
}

// Nothing that saves through a dialog, trains or changes the seed is usable during a run.
void Explore::SetRunInProgress(bool running) {
  running_ = running;
  // The copy button, the pattern and unit boxes and the scales are not in this list and stay
  // usable during a run.
  for (QWidget* w : std::initializer_list<QWidget*>{savePicture_, saveHistory_, saveEpochs_, saveResponses_, saveNumbers_, seedFromClock_,
                                                    seedFixed_, seedBox_, loadSeed_})
    w->setEnabled(!running);
  // A training run can end while repeated runs go on, so both have to be over before the button
  // returns; RunsDone checks running_ for the opposite case.
  trainRuns_->setEnabled(!running && !batch_->Running());
}

// --- Seed ------------------------------------------------------------------------------------

void Explore::ShowSeed() {
  const NetworkState& s = app_.State();
  const std::optional<std::uint64_t> fixed = s.Random.FixedSeed();
  seedFromClock_->setChecked(!fixed);
  seedFixed_->setChecked(fixed.has_value());
  // Without a fixed seed the text is left alone, so the number is still there when the user turns
  // back to a fixed seed.
  if (fixed) seedBox_->setText(QString::number(*fixed));
  // 0 can be a real seed, so "none yet" also needs a state without epochs.
  lastSeedLabel_->setText(s.LastStartSeed == 0 && s.EpochsDone == 0
                              ? QStringLiteral("Seed of the last fresh start:\nnone yet")
                              : QStringLiteral("Seed of the last fresh start:\n%1").arg(s.LastStartSeed));
}

// Applies the buttons and the box to the network's random generator. Choosing the fixed seed with
// an empty box fills in the seed of the last fresh start, so that start can be repeated without
// typing it.
void Explore::SeedModeChanged() {
  NetworkState& s = app_.State();
  if (seedFromClock_->isChecked()) {
    s.Random.SetFixedSeed(std::nullopt);
    return;
  }
  if (seedBox_->text().trimmed().isEmpty() && s.LastStartSeed != 0)
    seedBox_->setText(QString::number(s.LastStartSeed));
  const std::optional<std::uint64_t> seed = ReadSeed(seedBox_->text());
  // Nothing has been set at this point, so ShowSeed puts the buttons, and the text where a seed is
  // fixed, back to the setting in force.
  if (!seed) {
    app_.Ui().Message(this,
                      QStringLiteral("The fixed seed must be a whole number from 0 to 18446744073709551615; \"%1\" is "
                                     "not. The seed stays as it was.")
                          .arg(seedBox_->text()),
                      QStringLiteral("Seed"), MessageIcon::Exclamation);
    ShowSeed();
    return;
  }
  s.Random.SetFixedSeed(*seed);
}

// --- Repeated runs ---------------------------------------------------------------------------

void Explore::TrainRunsClick() {
  if (running_ || batch_->Running()) return;
  // The entries are optional: without them there are no settings to train with, and the method
  // ends before anything is copied.
  const std::optional<TrainingEntries> entries = app_.SetupEntries();
  if (!entries) {
    app_.Ui().Message(this, QStringLiteral("Repeated runs take their settings from the setup page: open it first."),
                      QStringLiteral("Repeated Runs"), MessageIcon::Exclamation);
    return;
  }
  // The runs train copies: the network on show stays as it is. Where the load could not build
  // the network, the copy gets this file's input and output layers, as Start Training builds
  // them; the check below builds the hidden layer.
  std::unique_ptr<NetworkState> prototype;
  // Copying the state and sizing its layers can throw bad_alloc for a large network. Caught here,
  // that ends in a message, with the outcomes of the batch before still on show.
  try {
    prototype = std::make_unique<NetworkState>(app_.State());
    if (InputOutputLayersMissing(*prototype)) {
      // One slot more than there are units, because units are numbered from 1.
      prototype->InputUnits.assign(static_cast<std::size_t>(prototype->NumInputs) + 1, UnitRecord{});
      prototype->OutputUnits.assign(static_cast<std::size_t>(prototype->NumOutputs) + 1, UnitRecord{});
      prototype->NetworkBuiltForPatterns = true;
    }
  } catch (const std::bad_alloc&) {
    app_.Ui().Message(this, kNoMemoryForRuns, QStringLiteral("Repeated Runs"), MessageIcon::Exclamation);
    return;
  }
  // Set on the copy alone, so the network on show keeps its own flag. The check that follows is
  // given this copy.
  prototype->FreshStart = true;
  const ValidationResult checked = ValidateTrainingSetup(*prototype, *entries, UserSeparators());
  if (!checked.Ok) {
    app_.Ui().Show(this, checked.Message);
    return;
  }
  // The batch begins at the fixed seed if there is one and otherwise at a seed from the clock; the
  // user's setting is read and not changed.
  const std::optional<std::uint64_t> fixed = app_.State().Random.FixedSeed();
  const std::uint64_t firstSeed = fixed ? *fixed : RandomGenerator::ClockSeed();
  runsProblem_ = app_.State().ProblemsRead;
  // Read from the copy after the check has dealt with the entries, and before Start takes the copy
  // over. 0 is passed when the runs have no epoch limit.
  runsView_->SetEpochLimit(prototype->StopAtMaxEpochs ? prototype->MaxEpochs : 0);
  // The results of the batch before go away now, so that its seeds cannot be taken for those of
  // the runs under way.
  stuckSeeds_->clear();
  runsView_->SetOutcomes({});
  runsProgress_->setRange(0, runsBox_->value());
  runsProgress_->setValue(0);
  // The buttons are switched before Start, so that RunsDone, however soon it comes, has the last
  // word on them.
  trainRuns_->setEnabled(false);
  cancelRuns_->setEnabled(true);
  batch_->Start(std::move(prototype), runsBox_->value(), firstSeed);
}

// Ends a batch, be it finished, cancelled or failed. The failure is a key word for the two known
// cases and otherwise a text shown as it is. The outcomes handed over are shown after a failure as
// well.
void Explore::RunsDone(const std::vector<RepeatedRunOutcome>& outcomes) {
  if (const std::string& failure = batch_->Failure(); !failure.empty())
    app_.Ui().Message(this,
                      failure == "memory"    ? QString::fromLatin1(kNoMemoryForRuns)
                      : failure == "threads" ? QString::fromLatin1(kNoThreadForRuns)
                                             : QStringLiteral("The repeated runs stopped: %1").arg(QString::fromStdString(failure)),
                      QStringLiteral("Repeated Runs"), MessageIcon::Exclamation);
  runsView_->SetOutcomes(outcomes);
  // Only completed runs are listed as stuck: one cut short might still have reached all hits.
  for (const RepeatedRunOutcome& o : outcomes)
    if (o.Completed && !o.ReachedAllHits) stuckSeeds_->addItem(QString::number(o.Seed));
  // The first seed is chosen at once, so Load Seed works without a click in the list.
  if (stuckSeeds_->count() > 0) stuckSeeds_->setCurrentRow(0);
  cancelRuns_->setEnabled(false);
  trainRuns_->setEnabled(!running_);
}

// Makes a seed from the list the fixed one in the network's state; ShowSeed then brings the
// buttons and the box in line with it.
void Explore::LoadSeedClick() {
  if (running_) return;
  const QListWidgetItem* item = stuckSeeds_->currentItem();
  // An empty list has no current item, which leads to the same message as text that is no seed.
  // RunsDone wrote the rows as plain digits, so ReadSeed gets back the exact number, even one
  // above the signed 64-bit range.
  const std::optional<std::uint64_t> seed = item ? ReadSeed(item->text()) : std::nullopt;
  if (!seed) {
    app_.Ui().Message(this, QStringLiteral("Choose a seed from the list first."), QStringLiteral("Load Seed"),
                      MessageIcon::Exclamation);
    return;
  }
  app_.State().Random.SetFixedSeed(*seed);
  ShowSeed();
  app_.Ui().Message(this,
                    QStringLiteral("The fixed seed is now %1: Start Training on the setup page repeats that run.")
                        .arg(*seed),
                    QStringLiteral("Load Seed"), MessageIcon::Information);
}

}  // namespace quorvel
