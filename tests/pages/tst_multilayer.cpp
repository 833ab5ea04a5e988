// The setup page driven through its real widgets: first display, unit types, sliders, up-downs,
// refused starts, fresh, continued and stopped runs, the activation refresh and the buttons.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"
#include "frame/controls.h"
#include "frame/dialogs.h"
#include "frame/locale_text.h"
#include "pages/app.h"
#include "pages/multilayer.h"
#include "pages/start_range_dialog.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

// Exclusive-or with two hidden units, and the same problem with three.
constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";
// The header gives outputs, hidden units, inputs and patterns, in that order, then come the input
// rows and after them one target row per pattern. Here "1 3 2 4" means 1 output, 3 hidden units, 2
// inputs and 4 patterns. With 3 hidden units against 2 inputs, a test can tell a row count from a
// column count, which kXor with its 2 and 2 cannot.
constexpr char kXor3[] = "1 3 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// Box backgrounds are compared with these as exact QColor values, so another shade of red or green
// would fail.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// A pattern file read as the load-file page leaves it, and the pages of the setup step.
struct Fixture {
  NetworkState state;
  ScriptedDialogs dialogs;
  // App gets references to the state and the dialogs, so it has to be declared after them: members
  // are built in this order and destroyed in reverse, and app must be gone before what it refers
  // to.
  App app{state, dialogs};
  // Counts calls of the ExitHandler set below. The handler does nothing else, so a test goes on
  // after a click on the exit button and can check the count.
  int exits = 0;

  // Prepares the state that the setup page expects to find when it opens: patterns read, file name
  // set, FreshStart true. No page is opened yet, so a test can still alter the state before it
  // calls Open().
  explicit Fixture(const char* patterns = kXor) {
    const PatternFileResult read = ReadPatternText(state, patterns, "xor.net");
    // QVERIFY would only return from the function it stands in, and here the test would run on
    // with half a fixture. qFatal ends the program, with the reader's message.
    if (!read) qFatal("fixture pattern file refused: %s", read.Message.c_str());
    state.PatternFileName = "xor.net";
    state.FreshStart = true;
    // A constant seed makes the random draws repeatable. freshRun depends on it: it trains a copy
    // of the state beside the page and expects both runs to end with the same error sum.
    state.Random.SetSeedSource([] { return std::uint64_t{20240611}; });
    app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
    app.Register(PageId::WeightStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, WeightStartKind()); });
    app.Register(PageId::BiasStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, BiasStartKind()); });
    // An empty window is enough here, since the tests that use this registration check only
    // whether the page is open. WA_DeleteOnClose makes closing it delete it as well.
    app.Register(PageId::TestMultilayer, [](App&) -> QWidget* {
      auto* menu = new QWidget(nullptr, Qt::Window);
      menu->setObjectName("TestMultilayer");
      menu->setAttribute(Qt::WA_DeleteOnClose);
      return menu;
    });
    app.ExitHandler = [this] { ++exits; };
  }

  // The destructor body runs while app, dialogs and state still exist, so the pages can close
  // against a live state. Deletion on close is deferred to the event loop, which no longer runs at
  // this point, so the pending deletions are carried out by hand before the members go.
  ~Fixture() {
    for (PageId id : {PageId::Multilayer, PageId::WeightStart, PageId::BiasStart, PageId::TestMultilayer})
      app.Close(id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Gives null if the page could not be opened or is of another class, which is why the tests
  // check the pointer first. The page fills its labels from the state while opening, so changes
  // meant for the first display must come before this call.
  Multilayer* Open() { return qobject_cast<Multilayer*>(app.Open(PageId::Multilayer)); }
};

using quorvel::testing::Child;

// Finds a box of the status panel by its number: 1 holds the epochs, 2 the total SSE, 3 the
// change, 4 the hits and 5 the misses. The QByteArray is a named local so that the pointer passed
// to Child stays valid during the search.
QLabel* Box(QWidget* page, int index) {
  const QByteArray name = "Picture1_" + QByteArray::number(index);
  return Child<QLabel>(page, name.constData());
}

QColor Background(QLabel* box) { return box->palette().color(QPalette::Window); }
// The neutral colour of boxes 3 and 4, expected when the panel has no figures to judge. It is
// taken from the page's palette rather than written as a constant, because it varies with the
// style.
QColor ButtonFace(QWidget* page) { return page->palette().color(QPalette::Button); }

// Replaces a box's text the way a user does: select all, then type.
void Type(QLineEdit* box, const QString& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  // keyClicks sends nothing for an empty text, so the selected old text would stay in the box. A
  // Delete key removes it instead.
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Delete);
  else
    QTest::keyClicks(box, text);
}

// Clicks a button; option buttons and check boxes on their indicator, where they take a click.
void Click(QAbstractButton* button) {
  const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
  // The centre of a wide option button can lie to the right of its text, where a click has no
  // effect. Six pixels from the left edge at half height falls on the indicator.
  QTest::mouseClick(button, Qt::LeftButton, {},
                    indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// Clicks a control the way the window system delivers a click: to its window first.
void ClickThroughWindow(QWidget* control) {
  QWidget* window = control->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, control->rect().center()));
}

// Makes another window active, then the page again, so the page runs its activation refresh.
bool Reactivate(QWidget* page) {
  QWidget other(nullptr, Qt::Window);
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  if (!QTest::qWaitForWindowActive(&other)) return false;
  page->activateWindow();
  return QTest::qWaitForWindowActive(page);
}

QStringList PanelTexts(QWidget* page) {
  QStringList texts;
  for (int i = 1; i <= 5; ++i) texts << Box(page, i)->text();
  return texts;
}

// An observer that only keeps what a run reported, for a run of the engine without the page.
struct Recorder : TrainingObserver {
  std::optional<Printout> lastPrintout;
  Printout final;
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout& p) override { lastPrintout = p; }
  bool StopRequested() override { return false; }
  void RunEnded(const Printout& f) override { final = f; }
};

// Should a stop by the page fail, a run that no rule ends would hang the test: after a long
// while this ends it through the state's epoch limit instead, and tells the test.
class Fallback {
 public:
  // Construct this just before the click that starts a run. The click returns only when the run is
  // over, but the run lets events through, so the timer can still fire inside it. The timer is a
  // member, so it and its connection end with this object, and the captured references are not
  // used afterwards.
  explicit Fallback(NetworkState& state) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this, &state] {
      used_ = true;
      state.StopAtMaxEpochs = true;
      // Puts the limit one epoch ahead of the current count: a run at epoch 5000 gets the limit
      // 5001 and ends after the next epoch.
      state.MaxEpochs = state.EpochsDone + 1;
    });
    // Thirty seconds is far beyond the 100 to 500 milliseconds after which the tests stop their
    // runs, so the timer fires only if such a stop had no effect. Those tests then fail on Used().
    timer_.start(30000);
  }
  bool Used() const { return used_; }

 private:
  QTimer timer_;
  bool used_ = false;
};

// A page that counts its activation refreshes.
class CountingPage : public Page {
 public:
  CountingPage() : Page("TestMultilayer", "Menu", PageFrame::Design{6000, 5000, 330, 375}) {}
  int activations = 0;

 protected:
  void OnActivate() override { ++activations; }
};

}  // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once per row of its
// "_data" partner. Every test builds its own Fixture, so no state, page or message passes from one
// test or row to the next. What they do share is the default locale, so a test that changes it
// must put it back.
class MultilayerTest : public QObject {
  Q_OBJECT
 private slots:
  // The expected texts have a decimal point, such as "0.50". Without a fixed locale they would
  // depend on the settings of the machine that runs the tests.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void firstDisplay();
  void unitTypeOption_data();
  void unitTypeOption();
  void learningRateSlider_data();
  void learningRateSlider();
  void hitCriterionSliderOnlyOnClick();
  void upDowns_data();
  void upDowns();
  void refusedStart_data();
  void refusedStart();
  void freshRun_data();
  void freshRun();
  void continuedRun();
  void runStopped_data();
  void runStopped();
  void inputHeldOffDuringRun();
  void progressBarMovesDuringRun();
  void otherPagesActivateAfterRun();
  void activationRefresh_data();
  void activationRefresh();
  void thresholdDefaultsShowAtNextActivation();
  void weightDefaultsChangeNothing();
  void dialogClosedAfterFreshRunClearsPanel();
  void buttons();
  void userLocaleSeparators();
  void smallerWindowShowsBars();
};

void MultilayerTest::firstDisplay() {
  Fixture f(kXor3);
  // These three values differ on purpose from what the page sets when it opens. The checks at the
  // end expect "IntDev", 0.1 and "Both", so a page that merely kept what it found in the state
  // would fail.
  f.state.NetworkType = "Value";
  f.state.WeightStartMax = 3.0;
  f.state.ThresholdStartSign = "Neg";
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowActive(page));

  QCOMPARE(page->windowTitle(), QString("Multilayer Perceptron Setup Page -- Marvish Neural Network Code"));
  // The design size is in units of which 15 make a pixel: 14145 / 15 = 943 pixels wide and 9330 /
  // 15 = 622 pixels high.
  QCOMPARE(page->size(), QSize((14265 - 120) / 15, (9735 - 405) / 15));
  QCOMPARE(Child<QLabel>(page, "FileLabel")->text(), QString("Training: xor.net"));
  QCOMPARE(Child<QLineEdit>(page, "HiddenUnitsBox")->text(), QString("3"));
  QCOMPARE(Child<QLineEdit>(page, "LRateBox")->text(), QString("0.50"));
  // The slider counts in hundredths, so 50 stands for the 0.50 in the box. The hit criterion
  // slider below follows the same rule, with 1 for 0.01.
  QCOMPARE(Child<QSlider>(page, "LRateSlider")->value(), 50);
  QCOMPARE(Child<QLineEdit>(page, "MinErrorBox")->text(), QString("0.01"));
  QCOMPARE(Child<QSlider>(page, "MinErrorSlider")->value(), 1);
  QCOMPARE(Child<QLineEdit>(page, "SweepsBox")->text(), QString("1000"));
  QCOMPARE(Child<QLineEdit>(page, "PrintSweepsBox")->text(), QString("100"));
  QVERIFY(Child<QCheckBox>(page, "Check1_0")->isChecked());
  QVERIFY(Child<QCheckBox>(page, "Check1_1")->isChecked());
  for (const char* selected : {"OptionDelta_1", "ConnectionNo", "OptionRandom", "OptionNoFreeze", "OptionDefaultWts",
                               "OptionDefaultBias"})
    QVERIFY2(Child<QRadioButton>(page, selected)->isChecked(), selected);
  for (const char* other : {"OptionDelta_0", "OptionDelta_2", "OptionDelta_3", "ConnectionYes", "OptionNotRandom",
                            "OptionFreeze", "OptionNoDefaultWts", "OptionNoDefaultBias"})
    QVERIFY2(!Child<QRadioButton>(page, other)->isChecked(), other);

  QCOMPARE(PanelTexts(page), QStringList({"", "", "", "", ""}));
  QCOMPARE(Background(Box(page, 3)), ButtonFace(page));
  QCOMPARE(Background(Box(page, 4)), ButtonFace(page));
  // Continue and TestRecall need a network that has been trained, so they stay hidden until a run
  // has ended. StopTraining and the progress bar belong to a run in progress.
  QVERIFY(!Child<QPushButton>(page, "Continue")->isVisible());
  QVERIFY(!Child<QPushButton>(page, "TestRecall")->isVisible());
  QVERIFY(!Child<QPushButton>(page, "StopTraining")->isVisible());
  QVERIFY(Child<QPushButton>(page, "StartTraining")->isVisible());
  QVERIFY(!Child<QProgressBar>(page, "EpochProgress")->isVisible());

  QCOMPARE(Child<QLabel>(page, "MaxWtLabel")->text(), QString("Maximum Weight = 0.1"));
  QCOMPARE(Child<QLabel>(page, "MinWtLabel")->text(), QString("Minimum Weight = 0"));
  QCOMPARE(Child<QLabel>(page, "WtSignLabel")->text(), QString("Weight Sign = Both"));
  QCOMPARE(Child<QLabel>(page, "MaxBiasLabel")->text(), QString("Maximum Threshold = 0"));
  QCOMPARE(Child<QLabel>(page, "MinBiasLabel")->text(), QString("Minimum Threshold = 0"));
  QCOMPARE(Child<QLabel>(page, "BiasSignLabel")->text(), QString("Threshold Sign = Both"));

  // The settings behind the display, and the network sized for the file.
  QCOMPARE(f.state.NetworkType, std::string("IntDev"));
  QVERIFY(f.state.RandomizeOrder);
  QVERIFY(!f.state.FreezeThresholds);
  QCOMPARE(f.state.WeightStartMax, 0.1);
  QCOMPARE(f.state.ThresholdStartSign, std::string("Both"));
  // The unit arrays have one element more than there are units: 2 inputs give 3, 3 hidden units
  // give 4 and 1 output gives 2. The matrices report their highest index instead of a size, so
  // input-to-hidden ends at row 2 and column 3, and hidden-to-output at row 3 and column 1.
  QCOMPARE(f.state.InputUnits.size(), std::size_t{3});
  QCOMPARE(f.state.HiddenUnits.size(), std::size_t{4});
  QCOMPARE(f.state.OutputUnits.size(), std::size_t{2});
  QCOMPARE(f.state.InputHiddenWeights.LastRow(), 2);
  QCOMPARE(f.state.InputHiddenWeights.LastCol(), 3);
  QCOMPARE(f.state.HiddenOutputWeights.LastRow(), 3);
  QCOMPARE(f.state.HiddenOutputWeights.LastCol(), 1);
}

void MultilayerTest::unitTypeOption_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("networkType");
  QTest::addColumn<QString>("rateText");
  QTest::addColumn<double>("learningRate");
  QTest::newRow("all value units") << 0 << "Value" << "0.01" << 0.01;
  QTest::newRow("all sigmoid units") << 1 << "IntDev" << "0.5" << 0.5;
  QTest::newRow("value outputs, sigmoid hidden") << 2 << "Hybrid1" << "0.01" << 0.01;
  QTest::newRow("sigmoid outputs, value hidden") << 3 << "Hybrid2" << "0.5" << 0.5;
}

// Clicks a different option first and then the one under test, so the type has to change in each
// row. For option 1, the first click on option 0 sets the rate to 0.01 and the second must bring
// it back to 0.5. For option 2 the rate is 0.01 both times, so there the type name is what shows
// the change.
void MultilayerTest::unitTypeOption() {
  QFETCH(int, index);
  QFETCH(QString, networkType);
  QFETCH(QString, rateText);
  QFETCH(double, learningRate);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  // Start from another type, so the click on a selected option still counts.
  Click(Child<QRadioButton>(page, index == 0 ? "OptionDelta_3" : "OptionDelta_0"));
  const QByteArray name = "OptionDelta_" + QByteArray::number(index);
  Click(Child<QRadioButton>(page, name.constData()));

  QVERIFY(Child<QRadioButton>(page, name.constData())->isChecked());
  QCOMPARE(QString::fromStdString(f.state.NetworkType), networkType);
  QCOMPARE(f.state.LearningRate, learningRate);
  QCOMPARE(Child<QLineEdit>(page, "LRateBox")->text(), rateText);
  // The slider stays where it was; moving it one step then overwrites the box.
  auto* slider = Child<QSlider>(page, "LRateSlider");
  // Choosing a type writes the box and the state but not the slider. The slider still stands at 50
  // although the box may say 0.01, so one step to the right gives 51 and the box jumps to "0.51"
  // instead of "0.02".
  QCOMPARE(slider->value(), 50);
  QTest::keyClick(slider, Qt::Key_Right);
  QCOMPARE(Child<QLineEdit>(page, "LRateBox")->text(), QString("0.51"));
}

// All rows start from slider position 50. The box shows the position divided by 100 without
// trailing zeros: 55 after a large step of 5 becomes "0.55", and the ends 0 and 200 become "0" and
// "2".
void MultilayerTest::learningRateSlider_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("boxText");
  QTest::addColumn<int>("sliderValue");
  QTest::newRow("small step right") << int(Qt::Key_Right) << "0.51" << 51;
  QTest::newRow("small step left") << int(Qt::Key_Left) << "0.49" << 49;
  QTest::newRow("large step") << int(Qt::Key_PageUp) << "0.55" << 55;
  QTest::newRow("fully left") << int(Qt::Key_Home) << "0" << 0;
  QTest::newRow("fully right") << int(Qt::Key_End) << "2" << 200;
}

void MultilayerTest::learningRateSlider() {
  QFETCH(int, key);
  QFETCH(QString, boxText);
  QFETCH(int, sliderValue);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  auto* slider = Child<QSlider>(page, "LRateSlider");
  QTest::keyClick(slider, Qt::Key(key));
  QCOMPARE(slider->value(), sliderValue);
  QCOMPARE(Child<QLineEdit>(page, "LRateBox")->text(), boxText);
}

void MultilayerTest::hitCriterionSliderOnlyOnClick() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowExposed(page));
  auto* slider = Child<QSlider>(page, "MinErrorSlider");
  auto* box = Child<QLineEdit>(page, "MinErrorBox");

  // Keys move the slider but only a click writes the box.
  QTest::keyClick(slider, Qt::Key_Right);
  QCOMPARE(slider->value(), 2);
  QCOMPARE(box->text(), QString("0.01"));

  // QSlider keeps its own style option protected, so one is filled in by hand to ask the style
  // where the handle is drawn. The position and range must be the slider's current ones, or the
  // rectangle would belong to another position.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // The click has to land on the handle. Beside it, on the groove, a click could move the slider,
  // and the test could not tell whether the box was written because of the click or because of the
  // new position.
  QTest::mouseClick(slider, Qt::LeftButton, {}, handle.center());
  QCOMPARE(slider->value(), 2);
  QCOMPARE(box->text(), QString("0.02"));

  // Typing into the box leaves the slider alone.
  Type(box, "0.3");
  QCOMPARE(slider->value(), 2);
}

// Each row types a starting value and makes one arrow click. Hidden units go in steps of 1 from 0
// to 100, epochs in steps of 100 from 1 to 50000, and printouts in steps of 10 from 1 to 10000. A
// step past an end stops at that end: 49950 + 100 gives 50000, not 50050, and 50 - 100 gives 1.
void MultilayerTest::upDowns_data() {
  QTest::addColumn<QString>("upDown");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("expected");
  QTest::newRow("hidden units up") << "HiddenUnitsUpDown" << "HiddenUnitsBox" << "2" << true << "3";
  QTest::newRow("hidden units at 100") << "HiddenUnitsUpDown" << "HiddenUnitsBox" << "100" << true << "100";
  QTest::newRow("hidden units down to 0") << "HiddenUnitsUpDown" << "HiddenUnitsBox" << "1" << false << "0";
  QTest::newRow("hidden units not below 0") << "HiddenUnitsUpDown" << "HiddenUnitsBox" << "0" << false << "0";
  QTest::newRow("epochs up by 100") << "SweepsUpDown" << "SweepsBox" << "1000" << true << "1100";
  QTest::newRow("epochs at 50000") << "SweepsUpDown" << "SweepsBox" << "49950" << true << "50000";
  QTest::newRow("epochs not below 1") << "SweepsUpDown" << "SweepsBox" << "50" << false << "1";
  QTest::newRow("printouts up by 10") << "PrintSweepsUpDown" << "PrintSweepsBox" << "100" << true << "110";
  QTest::newRow("printouts at 10000") << "PrintSweepsUpDown" << "PrintSweepsBox" << "10000" << true << "10000";
  QTest::newRow("printouts not below 1") << "PrintSweepsUpDown" << "PrintSweepsBox" << "5" << false << "1";
}

void MultilayerTest::upDowns() {
  QFETCH(QString, upDown);
  QFETCH(QString, box);
  QFETCH(QString, typed);
  QFETCH(bool, up);
  QFETCH(QString, expected);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowExposed(page));
  auto* spinner = page->findChild<UpDown*>(upDown);
  QVERIFY(spinner);
  auto* buddy = Child<QLineEdit>(page, box.toLatin1().constData());
  // The number is typed into the box and not set on the up-down, so the arrow has to start from
  // the box's text. With 49950 typed, an up-down that counted on from its own earlier 1000 would
  // show 1100.
  Type(buddy, typed);
  QToolButton* arrow = nullptr;
  // The arrows are found by the direction they show, so the test does not depend on their object
  // names or their order in the up-down.
  for (QToolButton* b : spinner->findChildren<QToolButton*>())
    if (b->arrowType() == (up ? Qt::UpArrow : Qt::DownArrow)) arrow = b;
  QVERIFY(arrow);
  QTest::mouseClick(arrow, Qt::LeftButton);
  QCOMPARE(buddy->text(), expected);
}

// One row per reason to refuse a start. Where a number is out of range, the page shows an
// exclamation box and writes an acceptable value into the entry. Where a text is not a number, the
// message has no title and no icon, and the entry keeps what was typed. An empty rewrittenBox
// means that no entry is checked for a rewrite.
void MultilayerTest::refusedStart_data() {
  QTest::addColumn<QString>("sweeps");
  QTest::addColumn<QString>("rate");
  QTest::addColumn<QString>("hidden");
  QTest::addColumn<bool>("maxEpochsRule");
  QTest::addColumn<bool>("allHitsRule");
  QTest::addColumn<QString>("message");  // the start of the message
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QString>("rewrittenBox");
  QTest::addColumn<QString>("rewrittenText");
  const int exclamation = int(MessageIcon::Exclamation);
  QTest::newRow("no epochs") << "0" << "0.50" << "2" << true << true
                             << "Maximum number of training epochs must be greater than zero." << "Maximum Epochs"
                             << exclamation << "SweepsBox" << "1";
  QTest::newRow("negative epochs") << "-5" << "0.50" << "2" << true << false
                                   << "Maximum number of training epochs must be greater than zero."
                                   << "Maximum Epochs" << exclamation << "SweepsBox" << "1";
  QTest::newRow("no stopping rule") << "1000" << "0.50" << "2" << false << false
                                    << "At least one box for method of ending training must be checked."
                                    << "No stopping method set" << exclamation << "" << "";
  QTest::newRow("negative learning rate") << "1000" << "-1" << "2" << true << true
                                          << "Learning rate cannot be negative" << "Learning Rate" << exclamation
                                          << "LRateBox" << "0.10";
  QTest::newRow("negative hidden units") << "1000" << "0.50" << "-3" << true << true
                                         << "Number of hidden units cannot be negative." << "Hidden Units"
                                         << exclamation << "HiddenUnitsBox" << "2";
  // The epochs entry is read even though its stopping rule is not ticked, so a text that is not a
  // number is refused here as well.
  QTest::newRow("epochs not a number, epoch rule not chosen")
      << "many" << "0.50" << "2" << false << true << "This version of the code has encountered an error.\r"
      << "" << int(MessageIcon::None) << "SweepsBox" << "many";
  QTest::newRow("learning rate not a number")
      << "1000" << "fast" << "2" << true << true << "This version of the code has encountered an error.\r" << ""
      << int(MessageIcon::None) << "LRateBox" << "fast";
}

// Fills in the entries, presses StartTraining and checks three things: the single message, the
// entries afterwards, and that the state still describes the untrained network. It then starts
// again to show that a refusal leaves the page usable.
void MultilayerTest::refusedStart() {
  QFETCH(QString, sweeps);
  QFETCH(QString, rate);
  QFETCH(QString, hidden);
  QFETCH(bool, maxEpochsRule);
  QFETCH(bool, allHitsRule);
  QFETCH(QString, message);
  QFETCH(QString, title);
  QFETCH(int, icon);
  QFETCH(QString, rewrittenBox);
  QFETCH(QString, rewrittenText);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Type(Child<QLineEdit>(page, "SweepsBox"), sweeps);
  Type(Child<QLineEdit>(page, "LRateBox"), rate);
  Type(Child<QLineEdit>(page, "HiddenUnitsBox"), hidden);
  // Both boxes are ticked when the page opens, so one click removes the tick.
  if (!maxEpochsRule) Click(Child<QCheckBox>(page, "Check1_0"));
  if (!allHitsRule) Click(Child<QCheckBox>(page, "Check1_1"));
  // A copy made before the start, for comparing the table's width afterwards. A start that had
  // gone on to build a network for another number of hidden units would change the last column.
  const Matrix weightsBefore = f.state.InputHiddenWeights;

  Click(Child<QPushButton>(page, "StartTraining"));

  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  const ScriptedDialogs::Shown& shown = f.dialogs.Messages.front();
  QVERIFY2(shown.Text.startsWith(message), qPrintable(shown.Text));
  QCOMPARE(shown.Title, title);
  QCOMPARE(int(shown.Icon), icon);
  QCOMPARE(int(shown.Buttons), int(MessageButtons::Ok));
  if (!rewrittenBox.isEmpty())
    QCOMPARE(Child<QLineEdit>(page, rewrittenBox.toLatin1().constData())->text(), rewrittenText);
  // With no stopping rule chosen, the page does not just complain but ticks both boxes again, so
  // the next start has rules to end on.
  if (!maxEpochsRule && !allHitsRule) {
    QVERIFY(Child<QCheckBox>(page, "Check1_0")->isChecked());
    QVERIFY(Child<QCheckBox>(page, "Check1_1")->isChecked());
  }
  // Nothing ran and the network is untouched.
  QCOMPARE(f.state.EpochsDone, 0);
  QCOMPARE(int(f.state.SSEHistoryCount), 0);
  QCOMPARE(f.state.NumHidden, 2);
  QCOMPARE(f.state.InputHiddenWeights.LastCol(), weightsBefore.LastCol());
  QCOMPARE(PanelTexts(page), QStringList({"", "", "", "", ""}));
  QVERIFY(!Child<QPushButton>(page, "Continue")->isVisible());
  QVERIFY(!Child<QPushButton>(page, "TestRecall")->isVisible());

  // With the rewritten entries (and valid ones in place of the texts that are not numbers) the
  // next start runs.
  if (shown.Icon == MessageIcon::None) {
    Type(Child<QLineEdit>(page, "SweepsBox"), "10");
    Type(Child<QLineEdit>(page, "LRateBox"), "0.5");
  }
  // The all-hits rule alone might never be met and the second start would then not return, so the
  // epoch limit is switched on again if the row had turned it off.
  if (!Child<QCheckBox>(page, "Check1_0")->isChecked()) Click(Child<QCheckBox>(page, "Check1_0"));
  Click(Child<QPushButton>(page, "StartTraining"));
  // The count covers both starts, so 1 means that the second start raised no message. In the row
  // "no epochs" it runs on the rewritten "1" and ends after a single epoch.
  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  QVERIFY(f.state.EpochsDone > 0);
}

// historyEpochs lists the epochs recorded in the SSE history: epoch 0 before any training, then
// each printout, then the last epoch. When the last epoch is itself a printout it appears once:
// 1000 epochs printed every 100 give 11 entries, while every 300 gives 0, 300, 600, 900 and the
// extra 1000.
void MultilayerTest::freshRun_data() {
  QTest::addColumn<int>("typeIndex");
  QTest::addColumn<bool>("directConnections");
  QTest::addColumn<QString>("hidden");
  QTest::addColumn<QString>("sweeps");
  QTest::addColumn<QString>("printEvery");
  QTest::addColumn<QList<int>>("historyEpochs");
  QTest::newRow("sigmoid, printout every 100") << 1 << false << "2" << "1000" << "100"
                                               << QList<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  QTest::newRow("sigmoid, last epoch off a printout") << 1 << false << "2" << "1000" << "300"
                                                      << QList<int>{0, 300, 600, 900, 1000};
  QTest::newRow("value units, direct connections, 3 hidden")
      << 0 << true << "3" << "400" << "100" << QList<int>{0, 100, 200, 300, 400};
  QTest::newRow("printout every epoch") << 3 << false << "1" << "3" << "1" << QList<int>{0, 1, 2, 3};
}

// A fresh run shows what the engine reports for the same entries and start values.
void MultilayerTest::freshRun() {
  QFETCH(int, typeIndex);
  QFETCH(bool, directConnections);
  QFETCH(QString, hidden);
  QFETCH(QString, sweeps);
  QFETCH(QString, printEvery);
  QFETCH(QList<int>, historyEpochs);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Click(Child<QRadioButton>(page, ("OptionDelta_" + QByteArray::number(typeIndex)).constData()));
  if (directConnections) Click(Child<QRadioButton>(page, "ConnectionYes"));
  Type(Child<QLineEdit>(page, "HiddenUnitsBox"), hidden);
  Type(Child<QLineEdit>(page, "SweepsBox"), sweeps);
  Type(Child<QLineEdit>(page, "PrintSweepsBox"), printEvery);
  Click(Child<QCheckBox>(page, "Check1_1"));  // the epoch limit alone ends the run

  // The same run without the page, from the state as the page leaves it before the start.
  NetworkState reference = f.state;
  reference.FreshStart = true;
  TrainingEntries entries;
  entries.SweepsBox = sweeps.toStdString();
  // Taken from the page and not written out, because the unit type clicked above has rewritten
  // this box: the row with type 0 trains with 0.01 and the others with 0.5.
  entries.LRateBox = Child<QLineEdit>(page, "LRateBox")->text().toStdString();
  entries.HiddenUnitsBox = hidden.toStdString();
  entries.PrintSweepsBox = printEvery.toStdString();
  entries.MinErrorBox = "0.01";
  entries.StopAtMaxEpochsTicked = true;
  entries.StopAtAllHitsTicked = false;
  entries.ConnectionYes = directConnections;
  // Validation comes first because it moves the entries into the state, which is where the
  // following steps find them. RunTraining itself gets nothing but the state, the observer and the
  // progress maximum.
  const ValidationResult checked = ValidateTrainingSetup(reference, entries, UserSeparators());
  QVERIFY(checked.Ok);
  InitializeWeights(reference);
  InitializeThresholds(reference);
  Recorder recorder;
  RunTraining(reference, recorder, checked.ProgressMaximum);

  Click(Child<QPushButton>(page, "StartTraining"));

  QVERIFY(f.dialogs.Messages.empty());
  QVERIFY(f.state.FreshStart);
  QCOMPARE(f.state.DirectConnections, directConnections);
  QCOMPARE(f.state.NumHidden, hidden.toInt());
  QCOMPARE(f.state.EpochsDone, sweeps.toInt());
  QCOMPARE(f.state.TotalSSE, reference.TotalSSE);
  QCOMPARE(int(f.state.Hits), int(reference.Hits));
  QList<int> epochs;
  // The history counts from 1, so its last entry is at SSEHistoryCount and index 0 is not part of
  // it.
  for (int i = 1; i <= f.state.SSEHistoryCount; ++i) epochs << int(f.state.SSEHistory[i].Epoch);
  QCOMPARE(epochs, historyEpochs);

  const PrintoutTexts texts = FormatPrintout(recorder.final, UserSeparators());
  QCOMPARE(Box(page, 1)->text(), QString::fromStdString(texts.Epochs));
  // The line above compares the box with text from the engine's own formatter. This one compares
  // it with a fixed wording, so a mistake in the formatter would not pass unseen on both sides.
  QCOMPARE(Box(page, 1)->text(), "Epochs: " + sweeps);
  QCOMPARE(Box(page, 2)->text(), QString::fromStdString(texts.TotalSSE));
  QCOMPARE(Box(page, 3)->text(), QString::fromStdString(texts.Change));
  QCOMPARE(Box(page, 4)->text(), QString::fromStdString(texts.Hits));
  QCOMPARE(Box(page, 5)->text(), QString::fromStdString(texts.Misses));
  // ChangeColour is optional, so it is checked before it is read in the next line. It comes from
  // the last printout, whereas the text in the same box comes from the closing report.
  QVERIFY(recorder.lastPrintout && recorder.lastPrintout->ChangeColour);
  QCOMPARE(Background(Box(page, 3)), *recorder.lastPrintout->ChangeColour == BoxColour::Green ? kGreen : kRed);
  // The hits box is green when every target value is hit, which for this file means 4 hits, and
  // red for fewer.
  QCOMPARE(Background(Box(page, 4)), f.state.Hits == f.state.NumTargetValues ? kGreen : kRed);

  QVERIFY(Child<QPushButton>(page, "Continue")->isVisible());
  QVERIFY(Child<QPushButton>(page, "TestRecall")->isVisible());
  QVERIFY(!Child<QPushButton>(page, "StopTraining")->isVisible());
  QVERIFY(!Child<QProgressBar>(page, "EpochProgress")->isVisible());
  QCOMPARE(Child<QProgressBar>(page, "EpochProgress")->maximum(), sweeps.toInt());
}

// Trains 1000 epochs and then continues for 500. The page must add the new epochs to those already
// done, keep the weights and the history, and agree with an engine run that continues from a copy
// of the same state.
void MultilayerTest::continuedRun() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Click(Child<QCheckBox>(page, "Check1_1"));
  Click(Child<QPushButton>(page, "StartTraining"));
  QCOMPARE(f.state.EpochsDone, 1000);
  // The first run recorded epochs 0, 100 and so on to 1000, so this is entry 11. It is compared
  // again after the second run to show that continuing adds to the history and does not rewrite
  // it.
  const double lastSSE = f.state.SSEHistory[f.state.SSEHistoryCount].SSE;

  Type(Child<QLineEdit>(page, "SweepsBox"), "500");
  Type(Child<QLineEdit>(page, "HiddenUnitsBox"), "7");  // not read when continuing
  // Copied after the first run, so the reference goes on from the trained weights. This is why no
  // start values are drawn here, unlike in freshRun.
  NetworkState reference = f.state;
  reference.FreshStart = false;
  TrainingEntries entries;
  entries.SweepsBox = "500";
  entries.LRateBox = "0.50";
  entries.HiddenUnitsBox = "7";
  entries.PrintSweepsBox = "100";
  entries.MinErrorBox = "0.01";
  entries.StopAtAllHitsTicked = false;
  const ValidationResult checked = ValidateTrainingSetup(reference, entries, UserSeparators());
  QVERIFY(checked.Ok);
  Recorder recorder;
  RunTraining(reference, recorder, checked.ProgressMaximum);

  // Watch the progress bar while the run is in progress.
  int progressMaximum = -1;
  bool progressShown = false;
  // The click on Continue returns only when the run has ended, so the look at the bar has to be
  // scheduled beforehand. The timer fires when the run lets events through. The locals captured by
  // reference are still alive then, because this function is waiting inside the click.
  QTimer::singleShot(0, page, [&] {
    auto* bar = Child<QProgressBar>(page, "EpochProgress");
    progressShown = bar->isVisible();
    progressMaximum = bar->maximum();
  });
  Click(Child<QPushButton>(page, "Continue"));

  QVERIFY(f.dialogs.Messages.empty());
  QVERIFY(!f.state.FreshStart);
  QCOMPARE(f.state.NumHidden, 2);
  // The entry counts further epochs: 1000 done + 500 entered = 1500. The history grows by the
  // printouts 1100, 1200, 1300, 1400 and 1500, so 11 entries become 16. The progress bar covers
  // just the new epochs and has the maximum 500.
  QCOMPARE(f.state.MaxEpochs, 1500);
  QCOMPARE(f.state.EpochsDone, 1500);
  QCOMPARE(f.state.TotalSSE, reference.TotalSSE);
  QCOMPARE(int(f.state.SSEHistoryCount), 16);
  QCOMPARE(f.state.SSEHistory[11].SSE, lastSSE);
  QVERIFY(progressShown);
  QCOMPARE(progressMaximum, 500);
  QCOMPARE(Box(page, 1)->text(), QString("Epochs: 1500"));
  const PrintoutTexts texts = FormatPrintout(recorder.final, UserSeparators());
  QCOMPARE(Box(page, 2)->text(), QString::fromStdString(texts.TotalSSE));
  QCOMPARE(Box(page, 3)->text(), QString::fromStdString(texts.Change));
  QCOMPARE(Box(page, 5)->text(), QString::fromStdString(texts.Misses));
}

void MultilayerTest::runStopped_data() {
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("Stop Training button") << false;
  QTest::newRow("Escape key") << true;
}

// A run that no rule would end (all hits with a hit criterion of 0) ends on the user's stop, as a
// finished run ends.
void MultilayerTest::runStopped() {
  QFETCH(bool, byEscape);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowActive(page));
  Click(Child<QCheckBox>(page, "Check1_0"));
  Type(Child<QLineEdit>(page, "MinErrorBox"), "0");
  // With printouts this far apart, the figures checked below should come from the end of the run
  // and not from a printout that happened to fall close to the stop.
  Type(Child<QLineEdit>(page, "PrintSweepsBox"), "10000");
  auto* stop = Child<QPushButton>(page, "StopTraining");

  // The start values are the opposite of what is expected, so the test also fails if the timer
  // function never runs.
  bool stopShown = false, continueShown = true, recallShown = true, runInProgress = false;
  int epochsAtStop = -1;
  QTimer::singleShot(300, page, [&] {
    stopShown = stop->isVisible();
    continueShown = Child<QPushButton>(page, "Continue")->isVisible();
    recallShown = Child<QPushButton>(page, "TestRecall")->isVisible();
    runInProgress = page->RunInProgress();
    epochsAtStop = f.state.EpochsDone;
    // The key goes to the window handle, as from a real keyboard, and the other branch clicks the
    // same way. Both ways of stopping must get past the page's holding off of other input.
    if (byEscape)
      QTest::keyClick(page->windowHandle(), Qt::Key_Escape);
    else
      ClickThroughWindow(stop);
  });
  Fallback fallback(f.state);
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(!fallback.Used());
  QVERIFY(stopShown);
  QVERIFY(!continueShown);
  QVERIFY(!recallShown);
  QVERIFY(runInProgress);
  QVERIFY(!page->RunInProgress());
  QVERIFY(epochsAtStop > 0);
  // The epoch in progress when the stop arrives may still be completed, so a difference of one is
  // allowed.
  QVERIFY2(f.state.EpochsDone - epochsAtStop <= 1, "the run went on after the stop");
  // The final figures of the stopped run.
  QCOMPARE(Box(page, 1)->text(), "Epochs: " + QString::number(f.state.EpochsDone));
  QCOMPARE(Box(page, 2)->text(), "Total SSE: " + StandardNumberText(f.state.TotalSSE));
  QCOMPARE(Box(page, 4)->text(), "  Hits: " + StandardNumberText(f.state.Hits));
  QCOMPARE(Background(Box(page, 4)), kRed);
  // A stopped run must close its history too: the last entry belongs to the epoch at which it
  // ended, although that is normally not a printout epoch.
  QCOMPARE(f.state.SSEHistory[f.state.SSEHistoryCount].Epoch, double(f.state.EpochsDone));
  QVERIFY(!stop->isVisible());
  QVERIFY(Child<QPushButton>(page, "Continue")->isVisible());
  QVERIFY(Child<QPushButton>(page, "TestRecall")->isVisible());
}

// While a run is in progress no other handler acts: clicks, typing and closing are held off,
// while the status panel keeps showing the latest printout.
void MultilayerTest::inputHeldOffDuringRun() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowActive(page));
  Click(Child<QCheckBox>(page, "Check1_0"));
  Type(Child<QLineEdit>(page, "MinErrorBox"), "0");
  // A printout after each epoch gives the panel something new to show all the time, which the
  // check of the displayed epoch needs.
  Type(Child<QLineEdit>(page, "PrintSweepsBox"), "1");
  auto* rateBox = Child<QLineEdit>(page, "LRateBox");

  QString epochsShown;
  int epochsThen = 0;
  bool pageStayed = false;
  // Tries the forbidden actions in the middle of the run: typing, options, a check box, a slider
  // key, the exit button and closing the window. Some clicks go straight to the widget and others
  // through the window, because the two take different paths. The click on StopTraining comes last
  // and must work, or the run would not end.
  QTimer::singleShot(300, page, [&] {
    epochsThen = f.state.EpochsDone;
    epochsShown = Box(page, 1)->text();
    QTest::keyClicks(rateBox, "9");
    Click(Child<QRadioButton>(page, "OptionDelta_0"));
    Click(Child<QRadioButton>(page, "OptionNoDefaultWts"));
    Click(Child<QCheckBox>(page, "Check1_1"));
    QTest::keyClick(Child<QSlider>(page, "LRateSlider"), Qt::Key_End);
    Click(Child<QPushButton>(page, "Command2"));
    ClickThroughWindow(Child<QPushButton>(page, "Command2"));
    ClickThroughWindow(Child<QRadioButton>(page, "OptionDelta_3"));
    page->close();
    // Read right after close(), while the run is still going on, so a page that hides now and is
    // shown again later would be noticed.
    pageStayed = page->isVisible();
    QTest::mouseClick(Child<QPushButton>(page, "StopTraining"), Qt::LeftButton);
  });
  Fallback fallback(f.state);
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(!fallback.Used());

  QVERIFY(pageStayed);
  QVERIFY(f.app.IsOpen(PageId::Multilayer));
  QCOMPARE(rateBox->text(), QString("0.50"));
  QVERIFY(!Child<QRadioButton>(page, "OptionDelta_0")->isChecked());
  QCOMPARE(f.state.NetworkType, std::string("IntDev"));
  QVERIFY(!f.app.IsOpen(PageId::WeightStart));
  QVERIFY(Child<QCheckBox>(page, "Check1_1")->isChecked());
  QCOMPARE(Child<QSlider>(page, "LRateSlider")->value(), 50);
  QCOMPARE(f.exits, 0);
  // The panel was redrawn during the run with a recent printout.
  QVERIFY(epochsShown.startsWith("Epochs: "));
  // "Epochs: " is 8 characters long, so "Epochs: 41" yields 41. A text that is not a number yields
  // 0 and fails the check. The panel may lag behind the training, so the shown epoch may be lower
  // than the count read at the same moment, but not higher.
  const int shownEpoch = epochsShown.mid(8).toInt();
  QVERIFY2(shownEpoch > 0 && shownEpoch <= epochsThen, qPrintable(epochsShown));
  // After the run the page takes input again.
  QTest::keyClick(Child<QSlider>(page, "LRateSlider"), Qt::Key_End);
  QCOMPARE(rateBox->text(), QString("2"));
}

void MultilayerTest::progressBarMovesDuringRun() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Click(Child<QCheckBox>(page, "Check1_1"));
  // So many epochs cannot finish within the 400 milliseconds of the test, so the run is sure to be
  // going when the bar is read. The number is typed, and the up-down's upper end of 50000 does not
  // limit it.
  Type(Child<QLineEdit>(page, "SweepsBox"), "100000000");
  auto* bar = Child<QProgressBar>(page, "EpochProgress");
  int first = -1, second = -1, epochsAtSecond = -1, maximum = -1;
  bool shown = false;
  QTimer::singleShot(200, page, [&] { first = bar->value(); });
  QTimer::singleShot(400, page, [&] {
    second = bar->value();
    epochsAtSecond = f.state.EpochsDone;
    maximum = bar->maximum();
    shown = bar->isVisible();
    QTest::mouseClick(Child<QPushButton>(page, "StopTraining"), Qt::LeftButton);
  });
  Fallback fallback(f.state);
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(!fallback.Used());
  QVERIFY(shown);
  QCOMPARE(maximum, 100000000);
  // The bar must have moved between the two readings and must not run ahead of the training. It
  // need not equal the epoch count, because it may be updated less often than once per epoch. The
  // start value -1 makes a reading that never happened fail.
  QVERIFY2(first > 0 && first < second && second <= epochsAtSecond,
           qPrintable(QString("%1 %2 %3").arg(first).arg(second).arg(epochsAtSecond)));
  QVERIFY(!bar->isVisible());
}

// Another page that becomes active while a run is in progress gets its activation refresh only
// when the run has ended, so it cannot act on the state during the run.
void MultilayerTest::otherPagesActivateAfterRun() {
  Fixture f;
  // Registers the same page again, after Fixture has done so, so that opening it yields the
  // counting page. This has to happen before the page is opened.
  f.app.Register(PageId::TestMultilayer, [](App&) -> QWidget* { return new CountingPage; });
  Multilayer* page = f.Open();
  QVERIFY(page);
  auto* menu = static_cast<CountingPage*>(f.app.Open(PageId::TestMultilayer));
  QVERIFY(QTest::qWaitForWindowActive(menu));
  // Opening the menu has activated it once. The later checks count from this 1.
  QCOMPARE(menu->activations, 1);
  page->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(page));
  Click(Child<QCheckBox>(page, "Check1_0"));
  Type(Child<QLineEdit>(page, "MinErrorBox"), "0");

  bool menuActiveDuringRun = false;
  int activationsDuringRun = -1;
  // The menu is activated first and looked at 400 milliseconds later, which gives the window
  // system time to make it active. Without the check that it really was active, an unchanged count
  // would prove nothing.
  QTimer::singleShot(100, page, [&] { menu->activateWindow(); });
  QTimer::singleShot(500, page, [&] {
    menuActiveDuringRun = QApplication::activeWindow() == menu;
    activationsDuringRun = menu->activations;
    QTest::mouseClick(Child<QPushButton>(page, "StopTraining"), Qt::LeftButton);
  });
  Fallback fallback(f.state);
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(!fallback.Used());
  QVERIFY(menuActiveDuringRun);
  QCOMPARE(activationsDuringRun, 1);
  // The refresh put off during the run is delivered through the event loop after the click has
  // returned, so the count is waited for and not read at once.
  QTRY_COMPARE(menu->activations, 2);
}

// The misses are worked out from the state: 8 target values less 5 hits give 3. The change box is
// empty in all rows, also when continuing. The total SSE has two decimals and a thousands
// separator, but the epoch number has no separator.
void MultilayerTest::activationRefresh_data() {
  QTest::addColumn<bool>("freshStart");
  QTest::addColumn<int>("hits");
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QColor>("hitsColour");  // invalid: button face
  QTest::newRow("continuing, all hits")
      << false << 8 << QStringList{"Epochs: 1234", "Total SSE: 1,234.50", "", "  Hits: 8.00", "Misses: 0.00"}
      << kGreen;
  QTest::newRow("continuing, 5 hits of 8")
      << false << 5 << QStringList{"Epochs: 1234", "Total SSE: 1,234.50", "", "  Hits: 5.00", "Misses: 3.00"} << kRed;
  QTest::newRow("fresh start") << true << 8 << QStringList{"", "", "", "", ""} << QColor();
}

void MultilayerTest::activationRefresh() {
  QFETCH(bool, freshStart);
  QFETCH(int, hits);
  QFETCH(QStringList, texts);
  QFETCH(QColor, hitsColour);
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  // A finished run leaves figures and colours in the panel.
  Type(Child<QLineEdit>(page, "SweepsBox"), "20");
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(!Box(page, 1)->text().isEmpty());

  // Overwrites the state behind the page's back with figures the run cannot have produced. If they
  // appear in the panel, activation has read them from the state. In the fresh start row the same
  // figures are present but must not be shown.
  f.state.FreshStart = freshStart;
  f.state.EpochsDone = 1234;
  f.state.TotalSSE = 1234.5;
  f.state.NumTargetValues = 8;
  f.state.Hits = static_cast<std::int16_t>(hits);
  QVERIFY(Reactivate(page));

  QCOMPARE(PanelTexts(page), texts);
  QCOMPARE(Background(Box(page, 3)), ButtonFace(page));
  QCOMPARE(Background(Box(page, 4)), hitsColour.isValid() ? hitsColour : ButtonFace(page));
}

void MultilayerTest::thresholdDefaultsShowAtNextActivation() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Click(Child<QRadioButton>(page, "OptionNoDefaultBias"));
  auto* dialog = f.app.Find(PageId::BiasStart);
  QVERIFY(dialog);
  Type(Child<QLineEdit>(dialog, "MaxBiasBox"), "0.5");
  Type(Child<QLineEdit>(dialog, "MinBiasBox"), "0.2");
  Click(Child<QPushButton>(dialog, "UseButton"));
  QVERIFY(!f.app.IsOpen(PageId::BiasStart));
  QVERIFY(Reactivate(page));
  QCOMPARE(Child<QLabel>(page, "MaxBiasLabel")->text(), QString("Maximum Threshold = 0.5"));
  QCOMPARE(Child<QLabel>(page, "MinBiasLabel")->text(), QString("Minimum Threshold = 0.2"));

  // The dialog was used without choosing a sign, so one is set by hand here. Otherwise the check
  // for "Both" could pass without the option having reset anything.
  f.state.ThresholdStartSign = "Pos";
  Click(Child<QRadioButton>(page, "OptionDefaultBias"));
  QCOMPARE(f.state.ThresholdStartMin, 0.0);
  QCOMPARE(f.state.ThresholdStartMax, 0.0);
  QCOMPARE(f.state.ThresholdStartSign, std::string("Both"));
  // The state already holds the defaults, but the label still shows the dialog's 0.5, because the
  // option does not redraw the labels. That happens when the page is next activated.
  QCOMPARE(Child<QLabel>(page, "MaxBiasLabel")->text(), QString("Maximum Threshold = 0.5"));
  QVERIFY(Reactivate(page));
  QCOMPARE(Child<QLabel>(page, "MaxBiasLabel")->text(), QString("Maximum Threshold = 0"));
  QCOMPARE(Child<QLabel>(page, "MinBiasLabel")->text(), QString("Minimum Threshold = 0"));
  QCOMPARE(Child<QLabel>(page, "BiasSignLabel")->text(), QString("Threshold Sign = Both"));
}

// The counterpart of the threshold test, with a different outcome: going back to the default
// option for weights leaves the dialog's values in place. The maximum 0.4, the minimum 0.2 and the
// sign "Neg" survive both the click and the next activation.
void MultilayerTest::weightDefaultsChangeNothing() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Click(Child<QRadioButton>(page, "OptionNoDefaultWts"));
  auto* dialog = f.app.Find(PageId::WeightStart);
  QVERIFY(dialog);
  Click(Child<QRadioButton>(dialog, "NegWtOption_2"));
  Type(Child<QLineEdit>(dialog, "MaxWtBox"), "0.4");
  Type(Child<QLineEdit>(dialog, "MinWtBox"), "0.2");
  Click(Child<QPushButton>(dialog, "UseButton"));
  QVERIFY(Reactivate(page));

  Click(Child<QRadioButton>(page, "OptionDefaultWts"));
  QVERIFY(Reactivate(page));
  QCOMPARE(f.state.WeightStartMax, 0.4);
  QCOMPARE(f.state.WeightStartMin, 0.2);
  QCOMPARE(f.state.WeightStartSign, std::string("Neg"));
  QCOMPARE(Child<QLabel>(page, "MaxWtLabel")->text(), QString("Maximum Weight = 0.4"));
  QCOMPARE(Child<QLabel>(page, "MinWtLabel")->text(), QString("Minimum Weight = 0.2"));
  QCOMPARE(Child<QLabel>(page, "WtSignLabel")->text(), QString("Weight Sign = Neg"));
}

// FreshStart stays true after a run begun with StartTraining, and an activation with FreshStart
// set empties the panel. Merely opening a dialog and closing it again therefore removes the
// figures of the finished run.
void MultilayerTest::dialogClosedAfterFreshRunClearsPanel() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  Type(Child<QLineEdit>(page, "SweepsBox"), "30");
  Click(Child<QPushButton>(page, "StartTraining"));
  QCOMPARE(Box(page, 1)->text(), QString("Epochs: 30"));

  Click(Child<QRadioButton>(page, "OptionNoDefaultWts"));
  QWidget* dialog = f.app.Find(PageId::WeightStart);
  QVERIFY(dialog);
  // The dialog must really have become active first. Otherwise the page would never lose the
  // activation and there would be no refresh to observe.
  QVERIFY(QTest::qWaitForWindowActive(dialog));
  dialog->close();
  QTRY_VERIFY(!f.app.IsOpen(PageId::WeightStart));
  page->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(page));
  QCOMPARE(PanelTexts(page), QStringList({"", "", "", "", ""}));
  QCOMPARE(Background(Box(page, 4)), ButtonFace(page));
}

void MultilayerTest::buttons() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  // TestRecall becomes visible only when a run has ended, so a short one comes first.
  Type(Child<QLineEdit>(page, "SweepsBox"), "10");
  Click(Child<QPushButton>(page, "StartTraining"));
  Click(Child<QPushButton>(page, "TestRecall"));
  QVERIFY(f.app.IsOpen(PageId::TestMultilayer));
  QVERIFY(f.app.IsOpen(PageId::Multilayer));
  QVERIFY(page->isVisible());
  QCOMPARE(f.exits, 0);
  Click(Child<QPushButton>(page, "Command2"));
  QCOMPARE(f.exits, 1);
}

// Boxes are written and read with the user's decimal separator.
void MultilayerTest::userLocaleSeparators() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // A failing QVERIFY or QCOMPARE returns from the function at once, so the locale is restored by
  // a destructor and not by a last line. The object is declared before the Fixture and is
  // therefore destroyed after it, so the pages still close under the German locale.
  struct RestoreLocale {
    ~RestoreLocale() { QLocale::setDefault(QLocale::c()); }
  } restore;
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  auto* rateBox = Child<QLineEdit>(page, "LRateBox");
  QCOMPARE(rateBox->text(), QString("0,50"));
  QCOMPARE(Child<QLineEdit>(page, "MinErrorBox")->text(), QString("0,01"));
  // The slider is set from the same value as the box, and 50 shows that "0,50" was not cut short
  // at the comma and taken as 0.
  QCOMPARE(Child<QSlider>(page, "LRateSlider")->value(), 50);
  QCOMPARE(Child<QSlider>(page, "MinErrorSlider")->value(), 1);
  Click(Child<QRadioButton>(page, "OptionDelta_0"));
  QCOMPARE(rateBox->text(), QString("0,01"));
  QTest::keyClick(Child<QSlider>(page, "LRateSlider"), Qt::Key_Right);
  QCOMPARE(rateBox->text(), QString("0,51"));

  Type(Child<QLineEdit>(page, "SweepsBox"), "20");
  Click(Child<QPushButton>(page, "StartTraining"));
  QVERIFY(f.dialogs.Messages.empty());
  QCOMPARE(f.state.EpochsDone, 20);
  QCOMPARE(f.state.LearningRate, 0.51);
  QCOMPARE(f.state.HitCriterion, 0.01);
  QCOMPARE(Box(page, 2)->text(), "Total SSE: " + QLocale().toString(f.state.TotalSSE, 'f', 2));

  // A refused rate is replaced by one that the next start reads.
  Type(rateBox, "-1");
  Click(Child<QPushButton>(page, "StartTraining"));
  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  // The replacement must be written with the user's separator as well. With "0.10" in the box, the
  // start that follows could not be relied on to read 0.1.
  QCOMPARE(rateBox->text(), QString("0,10"));
  Click(Child<QPushButton>(page, "StartTraining"));
  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  QCOMPARE(f.state.LearningRate, 0.1);
}

void MultilayerTest::smallerWindowShowsBars() {
  Fixture f;
  Multilayer* page = f.Open();
  QVERIFY(page);
  QVERIFY(QTest::qWaitForWindowExposed(page));
  QVERIFY(!page->Frame().HorFormScroll()->isVisible());
  QVERIFY(!page->Frame().VerFormScroll()->isVisible());
  // The page's design size is 943 by 622 pixels, so this is too small in both directions and both
  // bars have to appear.
  page->resize(700, 450);
  QTRY_VERIFY(page->Frame().HorFormScroll()->isVisible());
  QVERIFY(page->Frame().VerFormScroll()->isVisible());
  // On this page an arrow click moves the controls by ten screen pixels.
  QCOMPARE(page->Frame().HorFormScroll()->singleStep(), 150);
  QCOMPARE(page->Frame().VerFormScroll()->singleStep(), 150);
}

// Supplies a main function that creates a QApplication and runs the test slots. The class with
// Q_OBJECT is defined in this source file and not in a header, so the generated moc code has to be
// included after it.
QTEST_MAIN(MultilayerTest)
#include "tst_multilayer.moc"
