/*
 * Builds the training setup page, turns its entries into a checked setup and runs the training
 * inside the button's click handler. The constructor makes the controls, then Load puts defaults
 * into both them and the NetworkState kept by App; ShowOpenedNetwork goes the other way, from
 * state to controls. Start and Continue send the entries through Validate and then call Run, which
 * gives this page to RunTraining to be called back. Those callbacks store figures as pending,
 * StopRequested decides by the clock when they are drawn and events let through, and eventFilter
 * holds off input that could disturb the run.
 */
#include "pages/multilayer.h"

#include "frame/accessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <algorithm>
#include <new>

#include "engine/start_values.h"
#include "engine/table_memory.h"
#include "frame/controls.h"
#include "frame/locale_text.h"
#include "frame/twips.h"
#include "pages/app.h"

namespace quorvel {
namespace {

constexpr PageFrame::Design kDesign{Multilayer::kDesignWidth, Multilayer::kDesignHeight, 330, 375};

// Places a control in its container, in twips.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  // The widget comes back with its own type, so a call can wrap a new control and assign the
  // result without a cast.
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(TwipsRect(left, top, width, height));
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                  int height) {
  auto* label = Place(new QLabel(text, parent), name, left, top, width, height);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QFrame* MakeLine(QWidget* parent, const char* name, bool horizontal, int left, int top, int length) {
  auto* line = new QFrame(parent);
  line->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  // The length becomes the width of a horizontal line or the height of a vertical one; the other
  // side is a fixed 30 twips.
  return horizontal ? Place(line, name, left, top, length, 30) : Place(line, name, left, top, 30, length);
}

// Qt makes radio buttons with the same parent exclude each other, so the parent given here decides
// which options form one choice. Options of two different questions must not share a parent.
QRadioButton* MakeOption(QWidget* parent, const char* name, const QString& text, int left, int top,
                         int width = 4000) {
  return Place(new QRadioButton(text, parent), name, left, top, width, 330);
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height) {
  return Place(new QGroupBox(caption, parent), name, left, top, width, height);
}

QLineEdit* MakeBox(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
  auto* box = Place(new QLineEdit(text, parent), name, left, top, width, 360);
  return box;
}

const QString kOutOfMemory = QStringLiteral("Out of memory error: \rPlease try closing some applications and retrying.");

// Why the network of the loaded file was not built, for the message of the page's load.
QString NetworkNotBuiltText(const NetworkState& state, std::uint64_t need, std::uint64_t usable, bool refused) {
  // Two cases lead here. With refused set, the need was above the usable memory and nothing was
  // tried, so the text names both sizes: a need of 3 GB against 2 GB usable. Otherwise the need
  // seemed to fit but the allocation failed, and the text names the need alone.
  const QString size = QString::fromStdString(MemorySizeText(need));
  const QString of = QStringLiteral("The network for %1, with %2 hidden units, cannot be built: its tables ")
                         .arg(QString::fromStdString(state.PatternFileName))
                         .arg(state.NumHidden);
  if (refused) {
    return of + QStringLiteral("would take %1, but the program can be given at most %2 of memory.\r"
                               "Choose fewer hidden units before you start training.")
                    .arg(size, QString::fromStdString(MemorySizeText(usable)));
  }
  return QStringLiteral("Out of memory error: \r") + of +
         QStringLiteral("take %1.\rPlease try closing some applications, or choose fewer hidden units, and "
                        "start training again.")
             .arg(size);
}

// A design text of a box holding a decimal number, with the user's decimal separator, so that
// the run reads it in the user's number syntax.
QString DesignNumberText(const char* text) {
  // With a decimal comma "0.50" becomes "0,50". Without this the box would start with a text that
  // does not follow the separators Validate passes to the engine.
  return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

Multilayer::Multilayer(App& app, QWidget* parent)
    : Page(QStringLiteral("Multilayer"), QStringLiteral("Multilayer Perceptron Setup Page -- Marvish Neural Network Code"),
           kDesign, parent),
      app_(app) {
  // The timer has one task, to wake the event wait in PaceEpoch when a pause is over. It is
  // started afresh for each wait, hence single shot.
  paceTimer_.setSingleShot(true);
  paceTimer_.setTimerType(Qt::PreciseTimer);
  // Load writes into the controls through their member pointers, so they must exist before it
  // runs.
  BuildControls();
  Load();
}

Multilayer::~Multilayer() {
  if (running_) qApp->removeEventFilter(this);
}

void Multilayer::BuildControls() {
  // Title.
  label1_ = MakeLabel(this, "Label1", QStringLiteral("Marvish Multilayer Perceptron Program"), 120, 60, 8700, 420);
  QFont titleFont = label1_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  label1_->setFont(titleFont);
  fileLabel_ = MakeLabel(this, "FileLabel", QStringLiteral("Training:"), 120, 495, 8700, 300);
  QFont fileFont = fileLabel_->font();
  fileFont.setBold(true);
  fileLabel_->setFont(fileFont);
  label3_ = MakeLabel(this, "Label3",
                      QStringLiteral("Quorvel-lite, a teaching tool for small multilayer perceptrons: "
                                     "value units and sigmoid units trained by back-propagation."),
                      8730, 90, 5295, 660);
  label3_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  MakeLine(this, "Line1", true, 120, 840, 13905);

  // First column: unit types, hidden units, direct connections, pattern order, thresholds.
  frame1_ = MakeGroup(this, "Frame1", QStringLiteral("Choose Processing Unit Types"), 120, 945, 4320, 1725);
  // The position in this list is the type's index. It has to keep the order of kChoices in
  // OptionDeltaClick and kTypes in ShowOpenedNetwork, or a button would select or show a type
  // other than its caption says.
  const std::array<QString, 4> typeCaptions = {
      QStringLiteral("All Value Units"), QStringLiteral("All Sigmoid Units"),
      QStringLiteral("Outputs - Value; Hidden - Sigmoid"), QStringLiteral("Outputs - Sigmoid; Hidden -Value")};
  for (int i = 0; i < 4; ++i) {
    const QByteArray name = "OptionDelta_" + QByteArray::number(i);
    optionDelta_[i] = MakeOption(frame1_, name.constData(), typeCaptions[i], 180, 330 + i * 330);
    // Qt emits clicked for a user's choice and not for setChecked. Load and ShowOpenedNetwork rely
    // on this: they check options without setting off these handlers.
    connect(optionDelta_[i], &QRadioButton::clicked, this, [this, i] { OptionDeltaClick(i); });
  }

  hiddenUnitFrame_ = MakeGroup(this, "HiddenUnitFrame", QStringLiteral("Number of Hidden Units"), 120, 2775, 4320, 780);
  hiddenUnitsBox_ = MakeBox(hiddenUnitFrame_, "HiddenUnitsBox", QString(), 180, 330, 900);
  hiddenUnitsUpDown_ = Place(new UpDown(hiddenUnitsBox_, 0, 100, 1, hiddenUnitFrame_), "HiddenUnitsUpDown", 1080,
                             330, 270, 360);

  label2_ = MakeLabel(this, "Label2", QStringLiteral("Direct Connection Between Input and Output?"), 120, 3660,
                      4320, 300);
  picture2_ = Place(new QFrame(this), "Picture2", 120, 3960, 4320, 450);
  picture2_->setFrameShape(QFrame::StyledPanel);
  picture2_->setFrameShadow(QFrame::Sunken);
  connectionYes_ = MakeOption(picture2_, "ConnectionYes", QStringLiteral("Yes"), 180, 60, 1200);
  connectionNo_ = MakeOption(picture2_, "ConnectionNo", QStringLiteral("No"), 1500, 60, 1200);

  frame3_ = MakeGroup(this, "Frame3", QStringLiteral("Choose Order Of Patterns"), 120, 4530, 4320, 1065);
  optionRandom_ = MakeOption(frame3_, "OptionRandom", QStringLiteral("Randomize Patterns Each Epoch"), 180, 330);
  optionNotRandom_ = MakeOption(frame3_, "OptionNotRandom", QStringLiteral("Do Not Randomize Pattern Order"), 180, 660);
  // Pattern order and threshold training go into the state at the click. The hidden units,
  // learning rate, direct connections and stopping rules wait in their controls until Entries
  // collects them.
  connect(optionRandom_, &QRadioButton::clicked, this, [this] { app_.State().RandomizeOrder = true; });
  connect(optionNotRandom_, &QRadioButton::clicked, this, [this] { app_.State().RandomizeOrder = false; });

  frame4_ = MakeGroup(this, "Frame4", QStringLiteral("Train Output Unit Thresholds?"), 120, 5670, 4320, 1065);
  optionFreeze_ = MakeOption(frame4_, "OptionFreeze", QStringLiteral("Hold Thresholds Constant"), 180, 330);
  optionNoFreeze_ = MakeOption(frame4_, "OptionNoFreeze", QStringLiteral("Train Thresholds During Learning"), 180, 660);
  connect(optionFreeze_, &QRadioButton::clicked, this, [this] { app_.State().FreezeThresholds = true; });
  connect(optionNoFreeze_, &QRadioButton::clicked, this, [this] { app_.State().FreezeThresholds = false; });

  MakeLine(this, "Line2", false, 4500, 945, 5790);

  // Second column: start ranges of weights and thresholds, learning rate.
  frame6_ = MakeGroup(this, "Frame6", QStringLiteral("Choose Starting Weights"), 4560, 945, 4050, 1065);
  optionDefaultWts_ = MakeOption(frame6_, "OptionDefaultWts", QStringLiteral("Default Starts For Weights"), 180, 330);
  optionNoDefaultWts_ =
      MakeOption(frame6_, "OptionNoDefaultWts", QStringLiteral("User Defined Starts For Weights"), 180, 660);
  // "Default Starts For Weights" changes no start setting.
  connect(optionNoDefaultWts_, &QRadioButton::clicked, this, [this] { app_.Open(PageId::WeightStart); });

  weightTitle_ = MakeLabel(this, "WeightTitle", QStringLiteral("Current Weight Settings"), 4560, 2085, 4050, 300);
  QFont headFont = weightTitle_->font();
  headFont.setBold(true);
  weightTitle_->setFont(headFont);
  maxWtLabel_ = MakeLabel(this, "MaxWtLabel", QStringLiteral("MaxWt"), 4740, 2385, 3870, 285);
  minWtLabel_ = MakeLabel(this, "MinWtLabel", QStringLiteral("MinWt"), 4740, 2670, 3870, 285);
  wtSignLabel_ = MakeLabel(this, "WtSignLabel", QStringLiteral("WtSign"), 4740, 2955, 3870, 285);

  MakeLine(this, "Line5", true, 4620, 3315, 3930);

  frame5_ = MakeGroup(this, "Frame5", QStringLiteral("Choose Starting Thresholds"), 4560, 3405, 4050, 1065);
  optionDefaultBias_ =
      MakeOption(frame5_, "OptionDefaultBias", QStringLiteral("Default Starts For Thresholds"), 180, 330);
  optionNoDefaultBias_ =
      MakeOption(frame5_, "OptionNoDefaultBias", QStringLiteral("User Defined Starts For Thresholds"), 180, 660);
  connect(optionDefaultBias_, &QRadioButton::clicked, this, [this] {
    // These three values are also set in Load and tested in ShowOpenedNetwork to recognise default
    // thresholds, so a new default has to be changed in all three places.
    NetworkState& state = app_.State();
    state.ThresholdStartMin = 0.0;
    state.ThresholdStartMax = 0.0;
    state.ThresholdStartSign = std::string(kSignBoth);
  });
  connect(optionNoDefaultBias_, &QRadioButton::clicked, this, [this] { app_.Open(PageId::BiasStart); });

  biasTitle_ = MakeLabel(this, "BiasTitle", QStringLiteral("Current Threshold Settings"), 4560, 4545, 4050, 300);
  biasTitle_->setFont(headFont);
  maxBiasLabel_ = MakeLabel(this, "MaxBiasLabel", QStringLiteral("MaxBias"), 4740, 4845, 3870, 285);
  minBiasLabel_ = MakeLabel(this, "MinBiasLabel", QStringLiteral("MinBias"), 4740, 5130, 3870, 285);
  biasSignLabel_ = MakeLabel(this, "BiasSignLabel", QStringLiteral("BiasSign"), 4740, 5415, 3870, 285);

  rateLabel_ = MakeLabel(this, "RateLabel", QStringLiteral("Choose A Learning Rate"), 4560, 5835, 4050, 300);
  rateLabel_->setFont(headFont);
  lRateSlider_ = Place(new Slider(0, 200, 1, 5, this), "LRateSlider", 4560, 6195, 2790, 420);
  // The box holds the value that counts. Load derives the slider's first position from this text,
  // and Entries reads the box, not the slider.
  lRateBox_ = MakeBox(this, "LRateBox", DesignNumberText("0.50"), 7470, 6225, 1140);
  connect(lRateSlider_, &Slider::Scroll, this, &Multilayer::LRateSliderScroll);

  MakeLine(this, "Line3", false, 8670, 945, 5790);

  // Third column: hit criterion, stopping rules, epochs, printouts, buttons.
  minErrorLabel_ = MakeLabel(this, "MinErrorLabel",
                             QStringLiteral("Set The Minimum Level Of Squared Error To Define A \"Hit\""), 8730, 945,
                             5295, 540);
  minErrorLabel_->setFont(headFont);
  minErrorSlider_ = Place(new Slider(0, 100, 1, 5, this), "MinErrorSlider", 8730, 1500, 4035, 420);
  minErrorBox_ = MakeBox(this, "MinErrorBox", DesignNumberText("0.01"), 12885, 1530, 1140);
  connect(minErrorSlider_, &Slider::Click, this, &Multilayer::MinErrorSliderClick);

  convergenceFrame_ =
      MakeGroup(this, "ConvergenceFrame", QStringLiteral("Choose Method(s) For Ending Training"), 8730, 2070, 5295, 1065);
  check1_[0] = Place(new QCheckBox(QStringLiteral("End After A Maximum Number Of Training Epochs"), convergenceFrame_),
                     "Check1_0", 180, 330, 5040, 330);
  check1_[1] = Place(new QCheckBox(QStringLiteral("End When There Are All \"Hits\" And No \"Misses\""), convergenceFrame_),
                     "Check1_1", 180, 660, 5040, 330);

  maxSweepsLabel_ =
      MakeLabel(this, "MaxSweepsLabel", QStringLiteral("Choose The Maximum Number Of Epochs"), 8730, 3240, 5295, 300);
  maxSweepsLabel_->setFont(headFont);
  sweepsBox_ = MakeBox(this, "SweepsBox", QStringLiteral("1000"), 8730, 3570, 1200);
  sweepsUpDown_ = Place(new UpDown(sweepsBox_, 1, 50000, 100, this), "SweepsUpDown", 9930, 3570, 270, 360);

  printSweepsLabel_ = MakeLabel(this, "PrintSweepsLabel",
                                QStringLiteral("Choose # Of Epochs Between Printouts Of Training Information"), 8730,
                                4050, 5295, 540);
  printSweepsLabel_->setFont(headFont);
  printSweepsBox_ = MakeBox(this, "PrintSweepsBox", QStringLiteral("100"), 8730, 4620, 1200);
  printSweepsUpDown_ =
      Place(new UpDown(printSweepsBox_, 1, 10000, 10, this), "PrintSweepsUpDown", 9930, 4620, 270, 360);

  MakeLine(this, "Line4", true, 8790, 5160, 5175);

  startTraining_ = Place(new QPushButton(QStringLiteral("Start Training"), this), "StartTraining", 8730, 5325, 2565, 600);
  continue_ = Place(new QPushButton(QStringLiteral("Continue Training"), this), "Continue", 11460, 5325, 2565, 600);
  testRecall_ = Place(new QPushButton(QStringLiteral("Test Recall"), this), "TestRecall", 8730, 6060, 2565, 600);
  command2_ = Place(new QPushButton(QStringLiteral("Exit"), this), "Command2", 11460, 6060, 2565, 600);
  // Shown only while a run is in progress, where Continue Training sits between runs.
  stopTraining_ = Place(new QPushButton(QStringLiteral("Stop Training"), this), "StopTraining", 11460, 5325, 2565, 600);
  stopTraining_->hide();
  // Ours, not the page's design: the Explore page, in the free space beside the epoch box.
  exploreButton_ = Place(new QPushButton(QStringLiteral("Explore..."), this), "ExploreButton", 11460, 3570, 2565, 360);
  exploreButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  exploreButton_->setToolTip(QStringLiteral("See the network learn: diagram, decision surface, error curve, repeated "
                                            "runs and the random seed (Ctrl+Shift+E)"));
  connect(exploreButton_, &QPushButton::clicked, this, [this] { app_.Open(PageId::Explore); });
  // In the tab order where it stands: right after the epoch box it sits beside.
  setTabOrder(sweepsBox_, exploreButton_);
  connect(startTraining_, &QPushButton::clicked, this, &Multilayer::StartTrainingClick);
  connect(continue_, &QPushButton::clicked, this, &Multilayer::ContinueClick);
  connect(testRecall_, &QPushButton::clicked, this, &Multilayer::TestRecallClick);
  connect(command2_, &QPushButton::clicked, this, &Multilayer::Command2Click);
  connect(stopTraining_, &QPushButton::clicked, this, &Multilayer::StopTrainingClick);

  // Status panel: epochs, total SSE and change in SSE on the left; the progress bar, hits and
  // misses on the right, row by row beside them.
  MakeLine(this, "Line7_0", true, 60, 6870, 14025);
  MakeLine(this, "Line7_1", true, 60, 9105, 14025);
  MakeLine(this, "Line7_2", false, 60, 6870, 2265);
  MakeLine(this, "Line7_3", false, 14055, 6870, 2265);
  MakeLine(this, "Line6", false, 7065, 7005, 1980);
  // Place 0 is empty so that indices 1 to 5 match the box names and picture1_. Rows are 705 twips
  // apart (7005, 7710, 8415); the right side starts at the second row because the progress bar
  // takes the first.
  const std::array<QPoint, 6> boxPlaces = {QPoint(), QPoint(180, 7005), QPoint(180, 7710), QPoint(180, 8415),
                                           QPoint(7185, 7710), QPoint(7185, 8415)};
  QFont boxFont = font();
  boxFont.setPointSizeF(boxFont.pointSizeF() * 1.15);
  boxFont.setBold(true);
  for (int i = 1; i <= 5; ++i) {
    const QByteArray name = "Picture1_" + QByteArray::number(i);
    auto* box = Place(new QLabel(this), name.constData(), boxPlaces[i].x(), boxPlaces[i].y(), 6780, 570);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Sunken);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setIndent(Px(90));
    box->setMargin(Px(60));
    box->setAutoFillBackground(true);
    box->setFont(boxFont);
    picture1_[i] = box;
    // Read by a screen reader by what it counts, also while it is empty.
    static const std::array<const char*, 6> kFigures = {"", "Epochs", "Total SSE", "Change in SSE", "Hits", "Misses"};
    // The name comes from the same index as the place, so kFigures and boxPlaces must stay in step
    // with each other and with the order in which ShowPrintout fills the boxes.
    NameFigure(box, QString::fromLatin1(kFigures[i]));
  }
  epochProgress_ = Place(new ProgressBar(this), "EpochProgress", 7185, 7080, 6780, 420);
}

// Besides filling the controls, this overwrites the network type, pattern order, threshold setting
// and start ranges in the state, whatever FreshStart says. A network opened from a file must
// therefore have its settings put in the state after this page is constructed, and before
// ShowOpenedNetwork is called.
void Multilayer::Load() {
  NetworkState& state = app_.State();
  if (state.FreshStart) {
    // A network that does not fit is not built at all: the message says so, the state keeps
    // what it had, and Start Training builds what it needs with the hidden units then chosen.
    const std::uint64_t need = NetworkTableBytes(state.NumOutputs, state.NumHidden, state.NumInputs);
    const std::uint64_t usable = UsableMemoryBytes();
    bool built = false;
    // A need equal to the usable memory is still tried. The estimate is no guarantee, so
    // AllocateNetwork may throw all the same; the empty handler leaves built false and the message
    // below covers both cases.
    if (need <= usable) {
      try {
        AllocateNetwork(state);
        built = true;
      } catch (const std::bad_alloc&) {
      }
    }
    if (!built)
      app_.Ui().Message(this, NetworkNotBuiltText(state, need, usable, need > usable), QString(),
                        MessageIcon::Exclamation);
  }
  // Since setChecked runs no click handler, the state and the button are set side by side here and
  // below. Changing one without the other would make the page show a setting the run does not use.
  state.NetworkType = std::string(kIntDev);
  optionDelta_[1]->setChecked(true);
  epochProgress_->setRange(0, 100);
  epochProgress_->hide();
  state.RandomizeOrder = true;
  optionRandom_->setChecked(true);
  state.FreezeThresholds = false;
  optionNoFreeze_->setChecked(true);
  optionDefaultWts_->setChecked(true);
  // The default weight range, 0 to 0.1 with both signs. ShowOpenedNetwork compares against exactly
  // these values to decide which weight option to check.
  state.WeightStartMin = 0.0;
  state.WeightStartMax = 0.1;
  state.WeightStartSign = std::string(kSignBoth);
  optionDefaultBias_->setChecked(true);
  state.ThresholdStartMin = 0.0;
  state.ThresholdStartMax = 0.0;
  state.ThresholdStartSign = std::string(kSignBoth);
  connectionNo_->setChecked(true);
  check1_[0]->setChecked(true);
  check1_[1]->setChecked(true);

  // The up-down's value and its box's text are both set, so that the two start from the same
  // number.
  hiddenUnitsUpDown_->SetValue(state.NumHidden);
  sweepsUpDown_->SetValue(1000);
  printSweepsUpDown_->SetValue(100);
  hiddenUnitsBox_->setText(QString::fromStdString(IntegerText(state.NumHidden)));
  sweepsBox_->setText(QStringLiteral("1000"));
  printSweepsBox_->setText(QStringLiteral("100"));

  // The sliders follow the boxes, so this comes after the boxes have their texts.
  lRateSlider_->setValue(SliderPositionFor(lRateBox_, lRateSlider_));
  minErrorSlider_->setValue(SliderPositionFor(minErrorBox_, minErrorSlider_));
  fileLabel_->setText(QStringLiteral("Training: ") + QString::fromStdString(state.PatternFileName));

  // There is nothing to continue or test yet. RunEnded shows both buttons after a run, and
  // ShowOpenedNetwork shows them for a network that was read in.
  continue_->hide();
  testRecall_->hide();

  Frame().ApplySetupPageAddition();
  Frame().StartUp();
}

// Shows a state filled from a saved network, replacing the defaults Load put in the controls. The
// state is read and never written here. It ends with OnActivate, which fills the start ranges and
// the status panel from the same state.
void Multilayer::ShowOpenedNetwork() {
  const NetworkState& state = app_.State();
  static constexpr std::array<std::string_view, 4> kTypes = {kValue, kIntDev, kHybrid1, kHybrid2};
  // A type that matches none of the four leaves the checked button as it is.
  for (std::size_t i = 0; i < kTypes.size(); ++i)
    if (state.NetworkType == kTypes[i]) optionDelta_[i]->setChecked(true);
  hiddenUnitsUpDown_->SetValue(state.NumHidden);
  hiddenUnitsBox_->setText(QString::fromStdString(IntegerText(state.NumHidden)));
  (state.DirectConnections ? connectionYes_ : connectionNo_)->setChecked(true);
  (state.RandomizeOrder ? optionRandom_ : optionNotRandom_)->setChecked(true);
  (state.FreezeThresholds ? optionFreeze_ : optionNoFreeze_)->setChecked(true);
  // Checked without the click that would open a start-range dialog: the ranges are the file's.
  const bool defaultWeights =
      state.WeightStartMin == 0.0 && state.WeightStartMax == 0.1 && state.WeightStartSign == kSignBoth;
  (defaultWeights ? optionDefaultWts_ : optionNoDefaultWts_)->setChecked(true);
  // The comparison is exact, as for the weights: a file whose maximum threshold is 0.001 instead
  // of 0 shows as user defined.
  const bool defaultThresholds =
      state.ThresholdStartMin == 0.0 && state.ThresholdStartMax == 0.0 && state.ThresholdStartSign == kSignBoth;
  (defaultThresholds ? optionDefaultBias_ : optionNoDefaultBias_)->setChecked(true);
  lRateBox_->setText(GeneralText(state.LearningRate));
  minErrorBox_->setText(GeneralText(state.HitCriterion));
  lRateSlider_->setValue(SliderPositionFor(lRateBox_, lRateSlider_));
  minErrorSlider_->setValue(SliderPositionFor(minErrorBox_, minErrorSlider_));
  check1_[0]->setChecked(state.StopAtMaxEpochs);
  check1_[1]->setChecked(state.StopAtAllHits);
  // Continue Training trains as many more epochs as the box says: the run's own limit again.
  if (state.MaxEpochs > 0) {
    // A limit of zero or less does not reach this point, so the box keeps the number it had, such
    // as the 1000 from Load.
    sweepsUpDown_->SetValue(state.MaxEpochs);
    sweepsBox_->setText(QString::fromStdString(IntegerText(state.MaxEpochs)));
  }
  if (state.PrintInterval > 0) {
    printSweepsUpDown_->SetValue(state.PrintInterval);
    printSweepsBox_->setText(QString::fromStdString(IntegerText(state.PrintInterval)));
  }
  continue_->show();
  testRecall_->show();
  // Fills the labels and status boxes at once instead of waiting for the window to be activated
  // again.
  OnActivate();
}

// Rereads what other pages may have changed in the state, such as the start ranges chosen on the
// pages this one opens. It may be called repeatedly, since it changes nothing in the state.
void Multilayer::OnActivate() {
  // A run in progress owns the status panel; the refresh waits for the next activation.
  if (running_) return;
  const NetworkState& state = app_.State();
  maxWtLabel_->setText(QStringLiteral("Maximum Weight = ") + GeneralText(state.WeightStartMax));
  minWtLabel_->setText(QStringLiteral("Minimum Weight = ") + GeneralText(state.WeightStartMin));
  wtSignLabel_->setText(QStringLiteral("Weight Sign = ") + QString::fromStdString(state.WeightStartSign));
  maxBiasLabel_->setText(QStringLiteral("Maximum Threshold = ") + GeneralText(state.ThresholdStartMax));
  minBiasLabel_->setText(QStringLiteral("Minimum Threshold = ") + GeneralText(state.ThresholdStartMin));
  biasSignLabel_->setText(QStringLiteral("Threshold Sign = ") + QString::fromStdString(state.ThresholdStartSign));

  ClearStatusPanel();
  // The box for the change in SSE stays blank and grey after a refresh, because its figure comes
  // with a printout and is not among those set below.
  SetBoxColour(picture1_[3], BoxColour::ButtonFace);
  if (state.FreshStart) {
    SetBoxColour(picture1_[4], BoxColour::ButtonFace);
  } else {
    // Hits count target values, not patterns. With 4 target values and 3 hits the box turns red
    // and the misses come to 1; at 4 hits it turns green and the misses to 0.
    const bool allHits = state.Hits == state.NumTargetValues;
    picture1_[1]->setText(QStringLiteral("Epochs: ") + QString::fromStdString(IntegerText(state.EpochsDone)));
    picture1_[2]->setText(QStringLiteral("Total SSE: ") + StandardNumberText(state.TotalSSE));
    SetBoxColour(picture1_[4], allHits ? BoxColour::Green : BoxColour::Red);
    picture1_[4]->setText(QStringLiteral("  Hits: ") + StandardNumberText(state.Hits));
    picture1_[5]->setText(QStringLiteral("Misses: ") + StandardNumberText(state.NumTargetValues - state.Hits));
  }
  fileLabel_->setText(QStringLiteral("Training: ") + QString::fromStdString(state.PatternFileName));
  Frame().StartUp();
}

// Choosing a type also replaces the learning rate, including one the user typed, with the default
// for that type. It writes the box as well as the state because the box is read again when
// training starts.
void Multilayer::OptionDeltaClick(int index) {
  static constexpr std::array<std::string_view, 4> kChoices = {kValue, kIntDev, kHybrid1, kHybrid2};
  const std::string_view type = kChoices[static_cast<std::size_t>(index)];
  NetworkState& state = app_.State();
  state.NetworkType = std::string(type);
  state.LearningRate = DefaultLearningRate(type);
  lRateBox_->setText(GeneralText(state.LearningRate));
}

// The slider moves in whole steps that stand for hundredths: position 37 gives 0.37, and the top
// position 200 gives 2. Dividing by 100.0 keeps the fraction that an integer division would drop.
void Multilayer::LRateSliderScroll() { lRateBox_->setText(GeneralText(lRateSlider_->sliderPosition() / 100.0)); }

// Hundredths again, but this slider ends at 100, so it offers criteria from 0 to 1. A finer value
// has to be typed into the box.
void Multilayer::MinErrorSliderClick() { minErrorBox_->setText(GeneralText(minErrorSlider_->sliderPosition() / 100.0)); }

// Gathers the entries as they stand on the page. Texts are passed on unparsed, because
// ValidateTrainingSetup judges them with the user's separators and may answer with replacements.
TrainingEntries Multilayer::Entries() const {
  TrainingEntries entries;
  entries.SweepsBox = sweepsBox_->text().toStdString();
  entries.LRateBox = lRateBox_->text().toStdString();
  entries.HiddenUnitsBox = hiddenUnitsBox_->text().toStdString();
  entries.PrintSweepsBox = printSweepsBox_->text().toStdString();
  entries.MinErrorBox = minErrorBox_->text().toStdString();
  entries.StopAtMaxEpochsTicked = check1_[0]->isChecked();
  entries.StopAtAllHitsTicked = check1_[1]->isChecked();
  // One flag is enough, as the two connection buttons exclude each other. They have no click
  // handler, so the choice leaves the page here.
  entries.ConnectionYes = connectionYes_->isChecked();
  return entries;
}

// Gives the checked setup, or nothing after the user has been told what is wrong and the boxes
// have been corrected. Callers just return on an empty result: training does not start with the
// corrected values until the user presses the button again.
std::optional<ValidationResult> Multilayer::Validate() {
  ValidationResult result = ValidateTrainingSetup(app_.State(), Entries(), UserSeparators());
  if (result.Ok) return result;
  app_.Ui().Show(this, result.Message);
  // An empty optional means the engine has no new text for that box, and what the user typed
  // stays.
  const auto rewrite = [](QLineEdit* box, const std::optional<std::string>& text) {
    if (text) box->setText(QString::fromStdString(*text));
  };
  rewrite(sweepsBox_, result.SweepsBox);
  // The engine writes its replacement rate with a point; the box is read with the user's separator.
  if (result.LRateBox) lRateBox_->setText(QString::fromStdString(*result.LRateBox));
  rewrite(hiddenUnitsBox_, result.HiddenUnitsBox);
  rewrite(printSweepsBox_, result.PrintSweepsBox);
  // Applies when the engine asks for both stopping rules to be ticked again.
  if (result.TickBothStoppingBoxes) {
    check1_[0]->setChecked(true);
    check1_[1]->setChecked(true);
  }
  return std::nullopt;
}

void Multilayer::StartTrainingClick() {
  if (running_) return;
  NetworkState& state = app_.State();
  // Set before Validate and Run, which both work on this state. The flag is how they can tell a
  // new training from a continued one.
  state.FreshStart = true;
  ClearStatusPanel();
  SetBoxColour(picture1_[3], BoxColour::ButtonFace);
  SetBoxColour(picture1_[4], BoxColour::ButtonFace);
  // When the load could not build the network, the input and output layers of this file are
  // built now, and taken in only once the run's check (which builds the hidden layer) passes:
  // nothing trains a network built in part for another file.
  std::vector<UnitRecord> inputUnits, outputUnits;
  const bool buildLayers = InputOutputLayersMissing(state);
  if (buildLayers) {
    try {
      // One record more than the count, so that index NumInputs itself is valid: 2 inputs give 3
      // records.
      inputUnits.resize(static_cast<std::size_t>(state.NumInputs) + 1);
      outputUnits.resize(static_cast<std::size_t>(state.NumOutputs) + 1);
    } catch (const std::bad_alloc&) {
      app_.Ui().Message(this, kOutOfMemory, QString(), MessageIcon::None);
      return;
    }
  }
  const std::optional<ValidationResult> result = Validate();
  if (!result) return;
  if (buildLayers) {
    // Swapping vectors allocates nothing and cannot fail halfway, so the state gets both layers
    // or, on the earlier returns, neither. The old records go away with the local vectors.
    state.InputUnits.swap(inputUnits);
    state.OutputUnits.swap(outputUnits);
    state.NetworkBuiltForPatterns = true;  // every layer is now this file's
  }
  // Must follow the check and the swap, since both work on the state's network and need its layers
  // at their final sizes. ContinueClick leaves these two calls out, which is what keeps the
  // learned weights.
  InitializeWeights(state);
  InitializeThresholds(state);
  // Said once the page takes input again, over the final figures.
  if (Run(result->ProgressMaximum) == RunEnd::Diverged) app_.Ui().Show(this, DivergedMessage(state.EpochsDone));
}

// Goes on from the present weights and thresholds. The entries are checked again because the user
// may have edited them since the last run.
void Multilayer::ContinueClick() {
  if (running_) return;
  app_.State().FreshStart = false;
  const std::optional<ValidationResult> result = Validate();
  if (!result) return;
  if (Run(result->ProgressMaximum) == RunEnd::Diverged) app_.Ui().Show(this, DivergedMessage(app_.State().EpochsDone));
}

void Multilayer::TestRecallClick() { app_.Open(PageId::TestMultilayer); }

void Multilayer::Command2Click() { app_.Exit(); }

// Only leaves a note. The run sees it when StopRequested is next asked, so the epoch in progress
// is completed first. Escape sets the same flag in eventFilter.
void Multilayer::StopTrainingClick() { stopRequested_ = true; }

// Runs the whole training before it returns; the window stays alive because the callbacks process
// events in between. That also means clicks can arrive while this call is still on the stack,
// which is why running_ is set first and the click handlers test it.
RunEnd Multilayer::Run(std::int32_t progressMaximum) {
  running_ = true;
  stopRequested_ = false;
  // Figures or colours left from an earlier run must not be drawn over the new one.
  pendingPrintout_.reset();
  pendingChangeColour_.reset();
  pendingHitsColour_.reset();
  // Installed on the application, the filter sees events for other windows and their controls too,
  // not just for this page.
  qApp->installEventFilter(this);
  deferredActivation_ = nullptr;
  // The Explore page is looked up once per run, so one opened later is not picked up. If none is
  // open the cast of a null pointer gives null. The page pointer is kept beside the watcher
  // because it tells whether the page still exists.
  watcherPage_ = app_.Find(PageId::Explore);
  watcher_ = dynamic_cast<RunWatcher*>(watcherPage_.data());
  // A destructor does the cleaning up so that it also happens when RunTraining throws. Otherwise
  // the filter would stay installed and running_ true, and the program would go on ignoring input.
  struct EndOfRun {
    Multilayer* page;
    ~EndOfRun() {
      qApp->removeEventFilter(page);
      page->running_ = false;
      // A window that became active during the run gets its activation now.
      QWidget* active = page->deferredActivation_;
      // A window that has since lost the focus gets nothing. The event is posted, not sent, so its
      // refresh runs from the event loop and not inside this destructor.
      if (active != nullptr && active == QApplication::activeWindow())
        QCoreApplication::postEvent(active, new QEvent(QEvent::WindowActivate));
      page->deferredActivation_ = nullptr;
      page->watcher_ = nullptr;
      page->watcherPage_ = nullptr;
    }
  } endOfRun{this};
  return RunTraining(app_.State(), *this, progressMaximum);
}

void Multilayer::ClearStatusPanel() {
  for (int i = 1; i <= 5; ++i) picture1_[i]->clear();
}

void Multilayer::SetBoxColour(QLabel* box, BoxColour colour) {
  QColor background;
  switch (colour) {
    case BoxColour::ButtonFace: background = palette().color(QPalette::Button); break;
    case BoxColour::Red: background = QColor(255, 0, 0); break;
    case BoxColour::Green: background = QColor(0, 255, 0); break;
  }
  QPalette boxPalette = box->palette();
  // Skipping an unchanged colour avoids a needless palette change and repaint, as this is called
  // again and again during a run.
  if (boxPalette.color(QPalette::Window) == background) return;
  boxPalette.setColor(QPalette::Window, background);
  box->setPalette(boxPalette);
}

// A printout without a colour leaves the box's colour alone. RedrawDuringRun passes false because
// it has already applied the pending colours, which may come from an earlier printout than the
// texts.
void Multilayer::ShowPrintout(const Printout& printout, bool withColours) {
  const PrintoutTexts texts = FormatPrintout(printout, UserSeparators());
  picture1_[1]->setText(QString::fromStdString(texts.Epochs));
  picture1_[2]->setText(QString::fromStdString(texts.TotalSSE));
  picture1_[3]->setText(QString::fromStdString(texts.Change));
  picture1_[4]->setText(QString::fromStdString(texts.Hits));
  picture1_[5]->setText(QString::fromStdString(texts.Misses));
  if (withColours) {
    if (printout.ChangeColour) SetBoxColour(picture1_[3], *printout.ChangeColour);
    if (printout.HitsColour) SetBoxColour(picture1_[4], *printout.HitsColour);
  }
}

// Brings the panel up to date with the latest printout and the progress bar, then lets the
// window system repaint and move the window (user input is held off by eventFilter).
void Multilayer::RedrawDuringRun() {
  if (pendingChangeColour_) SetBoxColour(picture1_[3], *pendingChangeColour_);
  if (pendingHitsColour_) SetBoxColour(picture1_[4], *pendingHitsColour_);
  pendingChangeColour_.reset();
  pendingHitsColour_.reset();
  // There may be no new printout since the last redraw; then the texts stay and the bar alone
  // moves on.
  if (pendingPrintout_) {
    ShowPrintout(*pendingPrintout_, false);
    pendingPrintout_.reset();
  }
  if (epochProgress_->isVisible()) {
    // The bar would repaint at once on its own; it is painted with the boxes below instead.
    epochProgress_->setUpdatesEnabled(false);
    // The value is capped at the bar's maximum, so a count beyond it shows a full bar.
    epochProgress_->setValue(std::min(progressValue_, epochProgress_->maximum()));
    epochProgress_->setUpdatesEnabled(true);
  }
  // The watcher updates before events are processed, so that its drawing and this page's can be
  // painted in the same pass.
  if (Watcher()) watcher_->WatchRedraw();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Taken after the painting, so the interval runs from the end of one redraw to the start of the
  // next. A slow redraw thus cannot take up all the time and starve the training.
  lastRedrawNs_ = runClock_.nsecsElapsed();
}

void Multilayer::RunStarted(bool progressShown, std::int32_t progressMaximum) {
  for (int i = 1; i <= 5; ++i) picture1_[i]->show();
  testRecall_->hide();
  continue_->hide();
  // Continue and Stop occupy the same place, so one is hidden before the other is shown.
  stopTraining_->show();
  if (progressShown) {
    // A negative maximum is raised to 0, which keeps the range from being reversed.
    epochProgress_->setRange(0, std::max(progressMaximum, 0));
    epochProgress_->setValue(0);
    epochProgress_->show();
  }
  progressValue_ = 0;
  if (Watcher()) watcher_->WatchRunStarted();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Started after the first painting, so that its time does not count as training. The steps of 1
  // below make the first StopRequested read the clock at once.
  runClock_.start();
  lastRedrawNs_ = 0;
  lastClockCheckNs_ = 0;
  epochsPerClockCheck_ = 1;
  epochsToClockCheck_ = 1;
}

// Called often, so it just stores the number; the bar moves at the next redraw.
void Multilayer::EpochTick(std::int32_t progressValue) { progressValue_ = progressValue; }

void Multilayer::PrintedOut(const Printout& printout) {
  pendingPrintout_ = printout;
  // Colours are kept apart from the texts because several printouts can arrive between two
  // redraws. If epoch 100 brings red and epoch 200 no colour, the redraw shows the figures of 200
  // and still turns the box red.
  if (printout.ChangeColour) pendingChangeColour_ = printout.ChangeColour;
  if (printout.HitsColour) pendingHitsColour_ = printout.HitsColour;
  if (Watcher()) watcher_->WatchPrintout(printout);
}

// Asked once per epoch after the epoch's printout, so a redraw here shows the latest figures.
// Reading the clock costs about as much as an epoch of a tiny network, so it is read only every
// so many epochs: about every millisecond, however long an epoch takes.
bool Multilayer::StopRequested() {
  if (watcher_ != nullptr) PaceEpoch();
  // Between clock readings the answer is the bare flag. It changes when events are processed,
  // which happens in a redraw or a paced wait.
  if (--epochsToClockCheck_ > 0) return stopRequested_;
  const qint64 now = runClock_.nsecsElapsed();
  const qint64 sinceCheck = now - lastClockCheckNs_;
  lastClockCheckNs_ = now;
  // The step doubles below 0.5 ms and halves above 2 ms. With epochs of 10 microseconds it grows
  // 1, 2, 4 and so on up to 64, where a check comes every 640 microseconds and the step stays. The
  // gap between the limits keeps it from swinging back and forth; it remains within 1 to 16384.
  if (sinceCheck < 500'000)
    epochsPerClockCheck_ = std::min(epochsPerClockCheck_ * 2, 1 << 14);
  else if (sinceCheck > 2'000'000)
    epochsPerClockCheck_ = std::max(epochsPerClockCheck_ / 2, 1);
  epochsToClockCheck_ = epochsPerClockCheck_;
  if (now - lastRedrawNs_ >= qint64{kRedrawIntervalMs} * 1'000'000) RedrawDuringRun();
  return stopRequested_;
}

// With no Explore page open this is never called, so an unwatched run costs what it always did.
// A wait lets events through as a redraw does (input held off as during any run); the panel
// shows the epoch the run waits at.
void Multilayer::PaceEpoch() {
  // The page may have been closed since the last epoch. The plain watcher pointer is dropped
  // before it can be used, and later epochs skip this method.
  if (watcherPage_.isNull()) {
    watcher_ = nullptr;
    return;
  }
  const NetworkState& state = app_.State();
  // Zero means no wait, a positive number a wait in milliseconds, and a negative one a wait
  // without a time limit that ends through an event.
  int wait = watcher_->WatchEpoch(state.EpochsDone, state.TotalSSE);
  if (wait == 0) return;
  RedrawDuringRun();
  // An event such as a mouse move can end the wait early, so the watcher is asked afresh after
  // each pass. Stopping the run or closing the Explore page also ends the loop, even during a wait
  // without limit.
  while (wait != 0 && !stopRequested_ && Watcher()) {
    // Without a running timer the event wait below could sleep past the end of a timed pause, for
    // want of an event.
    if (wait > 0) paceTimer_.start(wait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Processing events may just have closed the page, so it is tested again before the call.
    wait = Watcher() ? watcher_->WatchHold() : 0;
  }
  paceTimer_.stop();
  // The panel was redrawn for this wait, so the next timed redraw is counted from here.
  lastRedrawNs_ = runClock_.nsecsElapsed();
}

void Multilayer::RunEnded(const Printout& final) {
  epochProgress_->hide();
  // Colours of a printout not yet drawn still count: the final figures keep the change colour.
  if (pendingChangeColour_) SetBoxColour(picture1_[3], *pendingChangeColour_);
  // Applied before the final printout, so that a colour carried by the printout itself wins.
  if (pendingHitsColour_) SetBoxColour(picture1_[4], *pendingHitsColour_);
  // Dropped without being drawn: the final figures replace it.
  pendingPrintout_.reset();
  pendingChangeColour_.reset();
  pendingHitsColour_.reset();
  ClearStatusPanel();
  ShowPrintout(final, true);
  stopTraining_->hide();
  testRecall_->show();
  continue_->show();
  // The stop flag is passed along so that the watcher can tell a run the user stopped from one
  // that ended by itself.
  if (Watcher()) watcher_->WatchRunEnded(final, stopRequested_);
}

// Returning true swallows an event and false lets it go on to its receiver. The order of the tests
// matters: the exceptions for the Explore page come before the general rules, and Escape is kept
// out of them so that it stops the run from there as well.
bool Multilayer::eventFilter(QObject* watched, QEvent* event) {
  if (!running_) return false;
  // The Explore page's view choices stay usable during a run (it has nothing that changes the
  // network then); Escape stops the run there too, and no page closes.
  const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  // Close is left out here because it is decided by the next test, which lets through the closing
  // of the Explore page itself and not of other windows.
  if (!escape && event->type() != QEvent::Close && Watcher() && watcher_->AcceptsInputDuringRun(watched)) return false;
  // The Explore page may close during a run: the run goes on at full pace without it.
  if (event->type() == QEvent::Close && Watcher() &&
      (watched == watcherPage_.data() || watched == watcherPage_->windowHandle()))
    return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) stopRequested_ = true;
      // Swallowed whatever the key, so Space or Enter does not press Stop Training either; Escape
      // is the way to stop from the keyboard.
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // A window hands a click on to the control under the mouse, where it is judged.
      if (watched->isWindowType()) return false;
      // Of the controls outside the Explore page, Stop Training alone gets mouse clicks.
      return watched != stopTraining_;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      // Ignoring the event tells Qt that the window stays open; returning true keeps the window's
      // own close handling from running.
      event->ignore();
      return true;
    case QEvent::WindowActivate:
      // Another page's activation refresh could act on the state: it runs after the run instead.
      if (watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        // A later activation replaces an earlier one, so one window at most is refreshed after the
        // run. This page's own activation is let through, since OnActivate does nothing while a
        // run is on.
        deferredActivation_ = static_cast<QWidget*>(watched);
        return true;
      }
      return false;
    default:
      // Painting, moving, resizing and timer events pass, which keeps the windows drawn and lets
      // the pace timer work.
      return false;
  }
}

}  // namespace quorvel
