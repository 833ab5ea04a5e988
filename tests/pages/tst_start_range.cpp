// The weight and threshold start-range dialogs driven through their real widgets. Every case runs
// for both dialogs where they behave alike, with the expected values of each in the table.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include "frame/dialogs.h"
#include "pages/app.h"
#include "pages/start_range_dialog.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

struct Fixture {
  NetworkState state;
  ScriptedDialogs dialogs;
  // Declared last, so that it is built after the state and dialogs it is given and destroyed
  // before them.
  App app{state, dialogs};

  Fixture() {
    app.Register(PageId::WeightStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, WeightStartKind()); });
    app.Register(PageId::BiasStart, [](App& a) -> QWidget* { return new StartRangeDialog(a, BiasStartKind()); });
  }
  ~Fixture() {
    app.Close(PageId::WeightStart);
    app.Close(PageId::BiasStart);
    // Members are destroyed after this body has run, so widgets waiting for a deferred delete are
    // removed here while the App and the state still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Names and fields of one dialog, as the tests address them.
struct Names {
  PageId id;
  const char* maxBox;
  const char* minBox;
  const char* maxSlider;
  const char* minSlider;
  // Indexed by sign: 0 is both, 1 positive, 2 negative. The tests use these positions directly.
  std::array<const char*, 3> signs;
  // Pointers to members, applied as state.*n.minimum, let a test read and write the right field
  // without branching on the dialog.
  double NetworkState::*minimum;
  double NetworkState::*maximum;
  std::string NetworkState::*sign;
};

// The records are filled by position. The widget names run maximum before minimum but the state
// fields run minimum before maximum, and a swapped pair would still compile.
Names NamesOf(bool weights) {
  if (weights)
    return {PageId::WeightStart, "MaxWtBox", "MinWtBox", "MaxWtSlider", "MinWtSlider",
            {"BothWtOption_0", "PosWtOption_1", "NegWtOption_2"}, &NetworkState::WeightStartMin,
            &NetworkState::WeightStartMax, &NetworkState::WeightStartSign};
  return {PageId::BiasStart, "MaxBiasBox", "MinBiasBox", "MaxBiasSlider", "MinBiasSlider",
          {"BothBiasOption_0", "PosBiasOption_1", "NegBiasOption_2"}, &NetworkState::ThresholdStartMin,
          &NetworkState::ThresholdStartMax, &NetworkState::ThresholdStartSign};
}

using quorvel::testing::Child;

// Replaces the whole text through key events, as a user would: Ctrl+A selects it and the first
// typed character overwrites the selection. An empty text has no character to do that, so Delete
// clears the box instead.
void Type(QLineEdit* box, const QString& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Delete);
  else
    QTest::keyClicks(box, text);
}

void Click(QAbstractButton* button) {
  // A radio button reacts on its indicator and label, not on its full width, so the centre of a
  // wide button with a short caption could miss. Six pixels from the left edge lies on the
  // indicator.
  const bool indicator = qobject_cast<QRadioButton*>(button) != nullptr;
  QTest::mouseClick(button, Qt::LeftButton, {}, indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// Must be called before a table adds its own columns, because the rows give their values in column
// order and begin with this flag.
void AddKindColumn() { QTest::addColumn<bool>("weights"); }

}  // namespace

class StartRangeTest : public QObject {
  Q_OBJECT
 private slots:
  // Fixes the decimal point for the expected texts, whatever the locale of the machine. The
  // separator test changes it for its own duration.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // QTest calls the slot with the _data suffix first, then runs the slot of the same name once for
  // each row it added.
  void designState_data();
  void designState();
  void acceptedRange_data();
  void acceptedRange();
  void maximumBelowMinimum_data();
  void maximumBelowMinimum();
  void notANumber_data();
  void notANumber();
  void useDefaultSettings_data();
  void useDefaultSettings();
  void signOptions_data();
  void signOptions();
  void sliderToBox_data();
  void sliderToBox();
  void userLocaleSeparators_data();
  void userLocaleSeparators();
  void smallerWindowShowsBars_data();
  void smallerWindowShowsBars();
};

void StartRangeTest::designState_data() {
  AddKindColumn();
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("maxText");
  QTest::addColumn<int>("maxSlider");
  QTest::addColumn<QString>("frameCaption");
  QTest::addColumn<QString>("bothText");
  QTest::addColumn<QSize>("size");
  // The size works out at 778 by 606 pixels, and at 769 by 581 for the thresholds. The doubled
  // ampersand is how Qt writes a literal one in a caption, and text() returns it still doubled.
  // The slider counts hundredths, so 1.00 goes with 100.
  QTest::newRow("weights") << true << "Set Parameters For Randomly Choosing Initial Weights" << "1.00" << 100
                           << "Weight Sign Selector" << "Positive && Negative Weights"
                           << QSize((11790 - 120) / 15, (9495 - 405) / 15);
  QTest::newRow("thresholds") << false << "Set Parameters For Randomly Choosing Initial Thresholds Or Biases" << "0.00"
                              << 0 << "Threshold/Bias Sign Selector" << "Positive And Negative Biases"
                              << QSize((11655 - 120) / 15, (9120 - 405) / 15);
}

// Each opening starts from the design texts, whatever range is stored, and sets the sign "Both".
void StartRangeTest::designState() {
  QFETCH(bool, weights);
  QFETCH(QString, caption);
  QFETCH(QString, maxText);
  QFETCH(int, maxSlider);
  QFETCH(QString, frameCaption);
  QFETCH(QString, bothText);
  QFETCH(QSize, size);
  const Names n = NamesOf(weights);
  Fixture f;
  // These seeds differ from what the dialog displays. An opening that copied the stored range into
  // the boxes, or the box values into the state, would therefore show up below.
  f.state.*n.minimum = 0.2;
  f.state.*n.maximum = 0.4;
  f.state.*n.sign = "Neg";
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);

  QCOMPARE(dialog->windowTitle(), caption);
  QCOMPARE(dialog->size(), size);
  QCOMPARE(Child<QLineEdit>(dialog, n.maxBox)->text(), maxText);
  QCOMPARE(Child<QLineEdit>(dialog, n.minBox)->text(), QString("0.00"));
  QCOMPARE(Child<QSlider>(dialog, n.maxSlider)->value(), maxSlider);
  QCOMPARE(Child<QSlider>(dialog, n.minSlider)->value(), 0);
  QCOMPARE(Child<QGroupBox>(dialog, "Frame1")->title(), frameCaption);
  QCOMPARE(Child<QRadioButton>(dialog, n.signs[0])->text(), bothText);
  QVERIFY(Child<QRadioButton>(dialog, n.signs[0])->isChecked());
  QCOMPARE(f.state.*n.sign, std::string("Both"));
  // Opening stores no range.
  QCOMPARE(f.state.*n.minimum, 0.2);
  QCOMPARE(f.state.*n.maximum, 0.4);
}

void StartRangeTest::acceptedRange_data() {
  AddKindColumn();
  QTest::addColumn<QString>("maxText");  // empty: leave the design text
  QTest::addColumn<QString>("minText");
  QTest::addColumn<double>("storedMax");
  QTest::addColumn<double>("storedMin");
  QTest::newRow("weights as opened") << true << "" << "" << 1.0 << 0.0;
  QTest::newRow("thresholds as opened") << false << "" << "" << 0.0 << 0.0;
  QTest::newRow("weights, equal ends") << true << "0.50" << "0.50" << 0.5 << 0.5;
  QTest::newRow("thresholds, equal ends") << false << "0.50" << "0.50" << 0.5 << 0.5;
  // Typed values are not held to the sliders' range of 0 to 5: 7.5 and -2 are stored unchanged.
  QTest::newRow("weights, above 5 and negative as typed") << true << "7.5" << "-2" << 7.5 << -2.0;
  QTest::newRow("thresholds, a range") << false << "0.5" << "0.2" << 0.5 << 0.2;
}

void StartRangeTest::acceptedRange() {
  QFETCH(bool, weights);
  QFETCH(QString, maxText);
  QFETCH(QString, minText);
  QFETCH(double, storedMax);
  QFETCH(double, storedMin);
  const Names n = NamesOf(weights);
  Fixture f;
  f.state.*n.minimum = 0.2;
  f.state.*n.maximum = 0.4;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  // The sign must still be "Pos" after the Use button, which stores the range but leaves the
  // clicked sign alone.
  Click(Child<QRadioButton>(dialog, n.signs[1]));
  if (!maxText.isEmpty()) Type(Child<QLineEdit>(dialog, n.maxBox), maxText);
  if (!minText.isEmpty()) Type(Child<QLineEdit>(dialog, n.minBox), minText);
  Click(Child<QPushButton>(dialog, "UseButton"));

  QVERIFY(f.dialogs.Messages.empty());
  QCOMPARE(f.state.*n.maximum, storedMax);
  QCOMPARE(f.state.*n.minimum, storedMin);
  QCOMPARE(f.state.*n.sign, std::string("Pos"));
  QVERIFY(!f.app.IsOpen(n.id));
}

void StartRangeTest::maximumBelowMinimum_data() {
  AddKindColumn();
  // The answer travels as an int, which QTest's tables handle without registering the enum, and is
  // cast back when it is queued.
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("message");
  QTest::addColumn<double>("storedMax");
  QTest::addColumn<QString>("maxText");
  QTest::addColumn<int>("maxSlider");
  QTest::addColumn<bool>("staysOpen");
  const QString weightMessage = "Maximum cannot be greater than Minimum!";
  const QString biasMessage = "Maximum start cannot be greater than Minimum start!";
  // OK and Cancel expect the same outcome, so the answer makes no difference. The dialogs do
  // differ: weights fall back to 0 to 0.1, show that range (0.1 is slider position 10) and stay
  // open, while thresholds fall back to 0 to 0 and close.
  QTest::newRow("weights, OK") << true << int(DialogAnswer::Ok) << weightMessage << 0.1 << "0.1" << 10 << true;
  QTest::newRow("weights, Cancel") << true << int(DialogAnswer::Cancel) << weightMessage << 0.1 << "0.1" << 10 << true;
  QTest::newRow("thresholds, OK") << false << int(DialogAnswer::Ok) << biasMessage << 0.0 << "0" << 0 << false;
  QTest::newRow("thresholds, Cancel") << false << int(DialogAnswer::Cancel) << biasMessage << 0.0 << "0" << 0 << false;
}

void StartRangeTest::maximumBelowMinimum() {
  QFETCH(bool, weights);
  QFETCH(int, answer);
  QFETCH(QString, message);
  QFETCH(double, storedMax);
  QFETCH(QString, maxText);
  QFETCH(int, maxSlider);
  QFETCH(bool, staysOpen);
  const Names n = NamesOf(weights);
  Fixture f;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  // Turns null if the dialog is deleted, so the last check holds whether a closed dialog has been
  // destroyed or merely hidden.
  QPointer<QWidget> watch(dialog);
  Click(Child<QRadioButton>(dialog, n.signs[2]));
  Type(Child<QLineEdit>(dialog, n.minBox), "2.00");
  Type(Child<QLineEdit>(dialog, n.maxBox), "1.00");
  // Queued before the click, because the message is shown while the click is being handled.
  f.dialogs.MessageAnswers.push_back(DialogAnswer(answer));
  // The controls are looked up while the dialog is certain to exist. After the click they are read
  // just in the branch where it stays open.
  auto* maxBox = Child<QLineEdit>(dialog, n.maxBox);
  auto* minBox = Child<QLineEdit>(dialog, n.minBox);
  auto* maxSliderControl = Child<QSlider>(dialog, n.maxSlider);
  auto* minSliderControl = Child<QSlider>(dialog, n.minSlider);
  Click(Child<QPushButton>(dialog, "UseButton"));

  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  const ScriptedDialogs::Shown& shown = f.dialogs.Messages.front();
  QCOMPARE(shown.Text, message);
  QCOMPARE(shown.Title, QString());
  QCOMPARE(int(shown.Icon), int(MessageIcon::Critical));
  QCOMPARE(int(shown.Buttons), int(MessageButtons::OkCancel));
  // QCOMPARE treats doubles as equal within a relative tolerance, so an expected 0.0 is matched by
  // nothing but zero.
  QCOMPARE(f.state.*n.minimum, 0.0);
  QCOMPARE(f.state.*n.maximum, storedMax);
  // The fallback replaces the range but keeps the sign clicked before it.
  QCOMPARE(f.state.*n.sign, std::string("Neg"));
  QCOMPARE(f.app.IsOpen(n.id), staysOpen);
  if (staysOpen) {
    QCOMPARE(maxBox->text(), maxText);
    QCOMPARE(minBox->text(), QString("0"));
    QCOMPARE(maxSliderControl->value(), maxSlider);
    QCOMPARE(minSliderControl->value(), 0);
    QVERIFY(dialog->isVisible());
  } else {
    QVERIFY(!watch || !watch->isVisible());
  }
}

void StartRangeTest::notANumber_data() {
  AddKindColumn();
  QTest::addColumn<QString>("maxText");
  QTest::addColumn<QString>("minText");
  QTest::addColumn<QString>("message");
  // Each row spoils one box, so the message must name that one. An empty box counts as not a
  // number, and so does "1,5", since the comma is not the decimal separator of the C locale set
  // for these tests.
  QTest::newRow("weights, maximum") << true << "lots" << "0" << "Maximum value must be a number.";
  QTest::newRow("weights, empty minimum") << true << "1" << "" << "Minimum value must be a number.";
  QTest::newRow("thresholds, maximum") << false << "1,5" << "0" << "Maximum value must be a number.";
  QTest::newRow("thresholds, minimum") << false << "1" << "0.2.3" << "Minimum value must be a number.";
}

// A box that is not a number stores nothing and keeps the dialog open for a correction.
void StartRangeTest::notANumber() {
  QFETCH(bool, weights);
  QFETCH(QString, maxText);
  QFETCH(QString, minText);
  QFETCH(QString, message);
  const Names n = NamesOf(weights);
  Fixture f;
  f.state.*n.minimum = 0.2;
  f.state.*n.maximum = 0.4;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  Type(Child<QLineEdit>(dialog, n.maxBox), maxText);
  Type(Child<QLineEdit>(dialog, n.minBox), minText);
  Click(Child<QPushButton>(dialog, "UseButton"));

  QCOMPARE(int(f.dialogs.Messages.size()), 1);
  QCOMPARE(f.dialogs.Messages.front().Text, message);
  QCOMPARE(int(f.dialogs.Messages.front().Icon), int(MessageIcon::Exclamation));
  // Neither end may be stored when one is bad. In the row with an empty minimum the maximum "1" is
  // valid, yet 0.4 has to remain.
  QCOMPARE(f.state.*n.minimum, 0.2);
  QCOMPARE(f.state.*n.maximum, 0.4);
  QVERIFY(f.app.IsOpen(n.id));
  QCOMPARE(Child<QLineEdit>(dialog, n.maxBox)->text(), maxText);

  // Corrected, the same button stores the range.
  Type(Child<QLineEdit>(dialog, n.maxBox), "0.9");
  Type(Child<QLineEdit>(dialog, n.minBox), "0.1");
  Click(Child<QPushButton>(dialog, "UseButton"));
  QCOMPARE(f.state.*n.maximum, 0.9);
  QCOMPARE(f.state.*n.minimum, 0.1);
  QVERIFY(!f.app.IsOpen(n.id));
}

void StartRangeTest::useDefaultSettings_data() {
  AddKindColumn();
  QTest::addColumn<double>("storedMax");
  // These are the same fallback ranges that the case with the maximum below the minimum expects: 0
  // to 0.1 for weights and 0 to 0 for thresholds.
  QTest::newRow("weights") << true << 0.1;
  QTest::newRow("thresholds") << false << 0.0;
}

void StartRangeTest::useDefaultSettings() {
  QFETCH(bool, weights);
  QFETCH(double, storedMax);
  const Names n = NamesOf(weights);
  Fixture f;
  f.state.*n.minimum = 0.2;
  f.state.*n.maximum = 0.4;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  Click(Child<QRadioButton>(dialog, n.signs[1]));
  // The boxes do not count for the defaults, even when they are not numbers.
  Type(Child<QLineEdit>(dialog, n.maxBox), "x");
  Click(Child<QPushButton>(dialog, "ExitButton"));
  QVERIFY(f.dialogs.Messages.empty());
  QCOMPARE(f.state.*n.minimum, 0.0);
  QCOMPARE(f.state.*n.maximum, storedMax);
  // Unlike the Use button, this one also resets the sign: "Pos" was clicked above and "Both" must
  // replace it.
  QCOMPARE(f.state.*n.sign, std::string("Both"));
  QVERIFY(!f.app.IsOpen(n.id));
}

void StartRangeTest::signOptions_data() {
  AddKindColumn();
  QTest::addColumn<int>("option");
  QTest::addColumn<QString>("sign");
  QTest::newRow("weights, only negative") << true << 2 << "Neg";
  QTest::newRow("weights, only positive") << true << 1 << "Pos";
  QTest::newRow("weights, both after negative") << true << 0 << "Both";
  QTest::newRow("thresholds, only negative") << false << 2 << "Neg";
  QTest::newRow("thresholds, only positive") << false << 1 << "Pos";
  QTest::newRow("thresholds, both after negative") << false << 0 << "Both";
}

// A sign is stored at its click; closing the window with its close box keeps it and the range.
void StartRangeTest::signOptions() {
  QFETCH(bool, weights);
  QFETCH(int, option);
  QFETCH(QString, sign);
  const Names n = NamesOf(weights);
  Fixture f;
  f.state.*n.minimum = 0.2;
  f.state.*n.maximum = 0.4;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  // The dialog opens with "Both" checked, so a click on that button alone would prove nothing.
  // Going to negative first makes the later click a real change. In the rows for option 2 the
  // second click lands on a button already checked, and the sign must stay "Neg".
  Click(Child<QRadioButton>(dialog, n.signs[2]));
  Click(Child<QRadioButton>(dialog, n.signs[option]));
  QCOMPARE(QString::fromStdString(f.state.*n.sign), sign);
  // Typed but not confirmed: after the close the stored maximum must still be 0.4.
  Type(Child<QLineEdit>(dialog, n.maxBox), "3");
  dialog->close();
  // Polled, so that a close completed by the event loop also passes.
  QTRY_VERIFY(!f.app.IsOpen(n.id));
  QVERIFY(f.dialogs.Messages.empty());
  QCOMPARE(QString::fromStdString(f.state.*n.sign), sign);
  QCOMPARE(f.state.*n.minimum, 0.2);
  QCOMPARE(f.state.*n.maximum, 0.4);
}

void StartRangeTest::sliderToBox_data() {
  AddKindColumn();
  QTest::addColumn<bool>("maximum");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");
  // The box shows the slider position divided by 100 without trailing zeros: 249 plus one step is
  // 250, shown as "2.5", whereas the opening texts have two fixed decimals.
  QTest::newRow("weights, maximum to 250") << true << true << 249 << int(Qt::Key_Right) << "2.5";
  QTest::newRow("weights, minimum to 5") << true << false << 6 << int(Qt::Key_Left) << "0.05";
  // Page Up moves the weight slider by 2 and the threshold slider by 5, so 100 becomes 102
  // ("1.02") here and 0 becomes 5 ("0.05") in the next row.
  QTest::newRow("weights, large step of 2") << true << true << 100 << int(Qt::Key_PageUp) << "1.02";
  QTest::newRow("thresholds, large step of 5") << false << true << 0 << int(Qt::Key_PageUp) << "0.05";
  QTest::newRow("thresholds, minimum fully left") << false << false << 150 << int(Qt::Key_Home) << "0";
  // The right end is position 500, which gives "5".
  QTest::newRow("thresholds, maximum fully right") << false << true << 150 << int(Qt::Key_End) << "5";
}

void StartRangeTest::sliderToBox() {
  QFETCH(bool, weights);
  QFETCH(bool, maximum);
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(QString, text);
  const Names n = NamesOf(weights);
  Fixture f;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  auto* slider = Child<QSlider>(dialog, maximum ? n.maxSlider : n.minSlider);
  auto* box = Child<QLineEdit>(dialog, maximum ? n.maxBox : n.minBox);
  auto* otherBox = Child<QLineEdit>(dialog, maximum ? n.minBox : n.maxBox);
  // Kept to show that moving one slider leaves the other end's box alone.
  const QString otherText = otherBox->text();
  const QString before = box->text();
  slider->setValue(start);  // placing the slider from code writes no box
  QCOMPARE(box->text(), before);
  // The key press must reach the box although setValue did not, so the box cannot simply follow
  // changes of the slider's value.
  QTest::keyClick(slider, Qt::Key(key));
  QCOMPARE(box->text(), text);
  QCOMPARE(otherBox->text(), otherText);
  // Typing leaves the slider where it is.
  const int position = slider->value();
  // 0.42 would be position 42 if the slider followed the box.
  Type(box, "0.42");
  QCOMPARE(slider->value(), position);
}

void StartRangeTest::userLocaleSeparators_data() {
  AddKindColumn();
  QTest::addColumn<QString>("maxText");
  QTest::addColumn<double>("storedMax");
  QTest::newRow("weights") << true << "1,00" << 1.0;
  QTest::newRow("thresholds") << false << "0,00" << 0.0;
}

// The design texts carry the user's decimal separator and read back as numbers.
void StartRangeTest::userLocaleSeparators() {
  QFETCH(bool, weights);
  QFETCH(QString, maxText);
  QFETCH(double, storedMax);
  // Set before the dialog is opened, since the opening texts are expected to use this locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // A failing check returns early, so the C locale is put back by a destructor. Being declared
  // before the fixture, it runs after the fixture's clean-up.
  struct RestoreLocale {
    ~RestoreLocale() { QLocale::setDefault(QLocale::c()); }
  } restore;
  const Names n = NamesOf(weights);
  Fixture f;
  f.state.*n.maximum = 0.4;
  QWidget* dialog = f.app.Open(n.id);
  QVERIFY(dialog);
  QCOMPARE(Child<QLineEdit>(dialog, n.maxBox)->text(), maxText);
  QCOMPARE(Child<QLineEdit>(dialog, n.minBox)->text(), QString("0,00"));
  // One step from 0 gives 0.01, and the text written by the slider must use the comma as well.
  QTest::keyClick(Child<QSlider>(dialog, n.minSlider), Qt::Key_Right);
  QCOMPARE(Child<QLineEdit>(dialog, n.minBox)->text(), QString("0,01"));
  // Puts the minimum back to zero. With 0,01 left in place the threshold dialog would have its
  // minimum above its maximum of 0,00, and the Use button would show a message.
  Type(Child<QLineEdit>(dialog, n.minBox), "0");
  Click(Child<QPushButton>(dialog, "UseButton"));
  QVERIFY(f.dialogs.Messages.empty());
  QCOMPARE(f.state.*n.maximum, storedMax);
  QVERIFY(!f.app.IsOpen(n.id));
}

void StartRangeTest::smallerWindowShowsBars_data() {
  AddKindColumn();
  // The expected bar thickness is 22 pixels for the weights and 24 for the thresholds.
  QTest::addColumn<int>("barPixels");
  QTest::newRow("weights") << true << 330 / 15;
  QTest::newRow("thresholds") << false << 360 / 15;
}

void StartRangeTest::smallerWindowShowsBars() {
  QFETCH(bool, weights);
  QFETCH(int, barPixels);
  Fixture f;
  auto* dialog = qobject_cast<Page*>(f.app.Open(NamesOf(weights).id));
  QVERIFY(dialog);
  // A child widget is not visible until its window is shown, so without this wait the next check
  // would pass for the wrong reason.
  QVERIFY(QTest::qWaitForWindowExposed(dialog));
  QVERIFY(!dialog->Frame().HorFormScroll()->isVisible());
  // Smaller than both dialogs in both directions, the smaller being 769 by 581, so both bars are
  // needed.
  dialog->resize(500, 400);
  QTRY_VERIFY(dialog->Frame().HorFormScroll()->isVisible());
  QVERIFY(dialog->Frame().VerFormScroll()->isVisible());
  QCOMPARE(dialog->Frame().HorFormScroll()->height(), barPixels);
  QCOMPARE(dialog->Frame().VerFormScroll()->width(), barPixels);
}

QTEST_MAIN(StartRangeTest)
#include "tst_start_range.moc"
