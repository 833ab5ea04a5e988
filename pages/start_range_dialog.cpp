/*
 * Builds either start-range dialog from a StartRangeKind and writes the chosen range and sign rule
 * into the app's NetworkState through the kind's member pointers. Moving a slider rewrites its
 * box, while the boxes set the sliders only at construction and after a refused range. The boxes
 * are what gets read when the settings are used. The sign rule is stored at once, on construction
 * and on each click, but the minimum and maximum are stored only by the two buttons.
 */
#include "pages/start_range_dialog.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>

#include "engine/start_values.h"
#include "frame/controls.h"
#include "frame/locale_text.h"
#include "frame/twips.h"

namespace quorvel {
namespace {

// Indexed by radio button number, so this order must match SignOptionNames and SignOptionTexts in
// both kinds.
const std::array<std::string_view, 3> kSignRules = {kSignBoth, kSignPos, kSignNeg};

// Returns the widget it was given, so that creating, naming, placing and assigning fit in one
// expression.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(TwipsRect(left, top, width, height));
  return widget;
}

}  // namespace

const StartRangeKind& WeightStartKind() {
  // Static because the dialog keeps only a reference to its kind, which must outlive it. The
  // values are positional and follow the field order of StartRangeKind. The doubled ampersand in
  // an option text shows as one, since Qt reads a single one as a shortcut mark.
  static const StartRangeKind kind{
      PageId::WeightStart,
      "WeightStart",
      11790,
      9495,
      330,
      &NetworkState::WeightStartMin,
      &NetworkState::WeightStartMax,
      &NetworkState::WeightStartSign,
      "Set Parameters For Randomly Choosing Initial Weights",
      "Use The Controls Below To Control The Range Of Numbers From Which Weights Will Be Randomly Selected",
      "MaxWtLabel",
      "Set The Maximum (Absolute) Value Of A Random Starting Weight",
      "MaxWtSlider",
      "MaxWtBox",
      "MinWtLabel",
      "Set The Minimum (Absolute) Value Of A Random Starting Weight",
      "MinWtSlider",
      "MinWtBox",
      "1.00",
      "0.00",
      "Weight Sign Selector",
      {"BothWtOption_0", "PosWtOption_1", "NegWtOption_2"},
      {"Positive && Negative Weights", "Only Positive Weights", "Only Negative Weights"},
      2,
      0.1,
      "Maximum cannot be greater than Minimum!",
      0.1,
      false,
  };
  return kind;
}

const StartRangeKind& BiasStartKind() {
  // Unlike the weight kind, this one has a default and refusal maximum of 0 and closes after a
  // refusal.
  static const StartRangeKind kind{
      PageId::BiasStart,
      "BiasStart",
      11655,
      9120,
      360,
      &NetworkState::ThresholdStartMin,
      &NetworkState::ThresholdStartMax,
      &NetworkState::ThresholdStartSign,
      "Set Parameters For Randomly Choosing Initial Thresholds Or Biases",
      "Use The Controls Below To Control The Range Of Numbers From Which Thresholds Or Biases Will Be Randomly "
      "Selected",
      "MaxBiasLabel",
      "Set The Maximum (Absolute) Value Of A Random Starting Threshold Or Bias",
      "MaxBiasSlider",
      "MaxBiasBox",
      "MinBiasLabel",
      "Set The Minimum (Absolute) Value Of A Random Starting Threshold Or Bias",
      "MinBiasSlider",
      "MinBiasBox",
      "0.00",
      "0.00",
      "Threshold/Bias Sign Selector",
      {"BothBiasOption_0", "PosBiasOption_1", "NegBiasOption_2"},
      {"Positive And Negative Biases", "Only Positive Biases", "Only Negative Biases"},
      5,
      0.0,
      "Maximum start cannot be greater than Minimum start!",
      0.0,
      true,
  };
  return kind;
}

StartRangeDialog::StartRangeDialog(App& app, const StartRangeKind& kind, QWidget* parent)
    : Page(QString::fromLatin1(kind.ObjectName), QString::fromLatin1(kind.Caption),
           PageFrame::Design{kind.DesignWidth, kind.DesignHeight, kind.BarTwips, 375}, parent),
      app_(app),
      kind_(kind) {
  const int clientWidth = kind.DesignWidth - kBorderWidthTwips;
  const int margin = 360;
  const int inner = clientWidth - 2 * margin;
  const int boxWidth = 1320;

  label1_ = Place(new QLabel(QString::fromLatin1(kind.Heading), this), "Label1", margin, 360, inner, 1140);
  label1_->setWordWrap(true);
  label1_->setAlignment(Qt::AlignCenter);
  QFont headingFont = label1_->font();
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
  headingFont.setBold(true);
  label1_->setFont(headingFont);

  // Builds one label, slider and box row. The last three parameters are references to the member
  // pointers, so the call itself fills them in.
  const auto makeRange = [&](const char* labelName, const char* labelText, const char* sliderName,
                             const char* boxName, const char* designText, int top, QLabel*& label, Slider*& slider,
                             QLineEdit*& box) {
    label = Place(new QLabel(QString::fromLatin1(labelText), this), labelName, margin, top, inner, 360);
    QFont labelFont = label->font();
    labelFont.setBold(true);
    label->setFont(labelFont);
    // Slider positions are hundredths: 0 to 500 stands for 0.00 to 5.00, and a tick interval of 50
    // marks every 0.5.
    slider = Place(new Slider(0, 500, 1, kind.LargeStep, this), sliderName, margin, top + 420,
                   inner - boxWidth - 240, 540);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(50);
    // The design text with the user's decimal separator, so that it reads back as a number.
    const QString text = QString::fromLatin1(designText).replace(QLatin1Char('.'), QLocale().decimalPoint());
    box = Place(new QLineEdit(text, this), boxName, margin + inner - boxWidth,
                top + 480, boxWidth, 390);
  };
  makeRange(kind.MaxLabelName, kind.MaxLabelText, kind.MaxSliderName, kind.MaxBoxName, kind.MaxDesignText, 1920,
            maxLabel_, maxSlider_, maxBox_);
  makeRange(kind.MinLabelName, kind.MinLabelText, kind.MinSliderName, kind.MinBoxName, kind.MinDesignText, 3420,
            minLabel_, minSlider_, minBox_);
  // Position 250 puts 2.5 in the box. These connections run one way; typing in a box does not move
  // its slider.
  connect(maxSlider_, &Slider::Scroll, this, [this] { maxBox_->setText(GeneralText(maxSlider_->sliderPosition() / 100.0)); });
  connect(minSlider_, &Slider::Scroll, this, [this] { minBox_->setText(GeneralText(minSlider_->sliderPosition() / 100.0)); });

  frame1_ = Place(new QGroupBox(QString::fromLatin1(kind.SignFrameCaption), this), "Frame1", margin, 5040, 5880, 2400);
  for (int i = 0; i < 3; ++i) {
    // The buttons are children of the group box, which makes them mutually exclusive and their
    // coordinates relative to it. Their tops fall at 480, 1140 and 1800 twips.
    signOptions_[i] = Place(new QRadioButton(QString::fromLatin1(kind.SignOptionTexts[i]), frame1_),
                            kind.SignOptionNames[i], 300, 480 + i * 660, 5400, 390);
    connect(signOptions_[i], &QRadioButton::clicked, this, [this, i] { SetSign(i); });
  }
  // setChecked does not emit clicked, so SetSign does not run here and the rule has to be stored
  // separately below.
  signOptions_[0]->setChecked(true);

  const int buttonWidth = 3840;
  const int buttonLeft = margin + inner - buttonWidth;
  useButton_ = Place(new QPushButton(QStringLiteral("Use These Settings"), this), "UseButton", buttonLeft, 5520,
                     buttonWidth, 720);
  exitButton_ = Place(new QPushButton(QStringLiteral("Use Default Settings"), this), "ExitButton", buttonLeft, 6540,
                      buttonWidth, 720);
  connect(useButton_, &QPushButton::clicked, this, &StartRangeDialog::UseButtonClick);
  connect(exitButton_, &QPushButton::clicked, this, &StartRangeDialog::ExitButtonClick);

  // Load: the sign rule of the design selection, the sliders from the design texts, the frame.
  app_.State().*kind_.Sign = std::string(kSignBoth);
  // Needs both boxes filled, as the positions are worked out from their text.
  SlidersFromBoxes();
  Frame().StartUp();
}

// Takes effect without the use button, so a clicked rule stays in the state even if the dialog is
// then closed by other means.
void StartRangeDialog::SetSign(int index) { app_.State().*kind_.Sign = std::string(kSignRules[index]); }

void StartRangeDialog::SlidersFromBoxes() {
  maxSlider_->setValue(SliderPositionFor(maxBox_, maxSlider_));
  minSlider_->setValue(SliderPositionFor(minBox_, minSlider_));
}

void StartRangeDialog::UseButtonClick() {
  // Both boxes are parsed before anything is stored, so one bad entry leaves the old range whole.
  const std::optional<double> maximum = ReadNumber(maxBox_->text());
  const std::optional<double> minimum = ReadNumber(minBox_->text());
  // A box that is not a number stores nothing; the dialog stays open for a correction.
  if (!maximum || !minimum) {
    // When neither box holds a number, only the maximum is reported.
    app_.Ui().Message(this, !maximum ? QStringLiteral("Maximum value must be a number.")
                                     : QStringLiteral("Minimum value must be a number."),
                      QString(), MessageIcon::Exclamation);
    return;
  }
  NetworkState& state = app_.State();
  state.*kind_.Minimum = *minimum;
  state.*kind_.Maximum = *maximum;
  // Equal values pass: 0.5 and 0.5 are kept and the dialog closes. A maximum of 0.2 with a minimum
  // of 0.3 goes on to the refusal.
  if (*maximum >= *minimum) {
    Unload();
    return;
  }
  // The answer is not looked at; either button leads to the reset below. The sign rule is left as
  // chosen.
  app_.Ui().Message(this, QString::fromLatin1(kind_.RefusalMessage), QString(), MessageIcon::Critical,
                    MessageButtons::OkCancel);
  state.*kind_.Minimum = 0.0;
  state.*kind_.Maximum = kind_.RefusalMaximum;
  maxBox_->setText(GeneralText(kind_.RefusalMaximum));
  minBox_->setText(GeneralText(0.0));
  // Must follow the two setText calls, because it reads the boxes.
  SlidersFromBoxes();
  // The weight dialog stays open here, showing 0.1 and 0 for another try.
  if (kind_.ClosesAfterRefusal) Unload();
}

// Ignores the boxes and resets all three stored fields, including a sign rule clicked earlier.
void StartRangeDialog::ExitButtonClick() {
  NetworkState& state = app_.State();
  state.*kind_.Minimum = 0.0;
  state.*kind_.Maximum = kind_.DefaultMaximum;
  state.*kind_.Sign = std::string(kSignBoth);
  Unload();
}

// Callers make this their last step and touch no member afterwards; keep it so.
void StartRangeDialog::Unload() {
  // The app is asked to close the page only if this very object is the one it holds under the Id.
  // A dialog constructed directly closes itself instead, leaving alone any page the app has there.
  if (app_.Find(kind_.Id) == this)
    app_.Close(kind_.Id);
  else
    close();
}

}  // namespace quorvel
