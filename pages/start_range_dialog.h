#pragma once
// The two start-range dialogs: the range and sign rule from which the random start weights
// (WeightStart) or start thresholds (BiasStart) of the next new network are drawn. One class
// serves both; a StartRangeKind holds everything in which they differ.

#include <array>
#include <string>

#include "frame/page.h"
#include "pages/app.h"

class QLabel;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace quorvel {

class Slider;

struct StartRangeKind {
  PageId Id;
  const char* ObjectName;
  int DesignWidth, DesignHeight, BarTwips;
  // The fields of NetworkState the dialog writes.
  double NetworkState::*Minimum;
  double NetworkState::*Maximum;
  std::string NetworkState::*Sign;
  const char* Caption;
  const char* Heading;
  const char* MaxLabelName;
  const char* MaxLabelText;
  const char* MaxSliderName;
  const char* MaxBoxName;
  const char* MinLabelName;
  const char* MinLabelText;
  const char* MinSliderName;
  const char* MinBoxName;
  const char* MaxDesignText;
  const char* MinDesignText;
  const char* SignFrameCaption;
  std::array<const char*, 3> SignOptionNames;  // rules "Both", "Pos", "Neg"
  std::array<const char*, 3> SignOptionTexts;
  int LargeStep;
  // Stored by "Use Default Settings" (minimum 0, sign "Both").
  double DefaultMaximum;
  const char* RefusalMessage;
  // Stored (and shown) after the refusal of a maximum below the minimum (minimum 0).
  double RefusalMaximum;
  bool ClosesAfterRefusal;
};

// The weight dialog and the threshold dialog.
const StartRangeKind& WeightStartKind();
const StartRangeKind& BiasStartKind();

class StartRangeDialog : public Page {
  Q_OBJECT
 public:
  // Loads the dialog in its design state; the sign rule becomes "Both" at once.
  StartRangeDialog(App& app, const StartRangeKind& kind, QWidget* parent = nullptr);

  const StartRangeKind& Kind() const { return kind_; }

 private:
  void UseButtonClick();
  void ExitButtonClick();
  void SetSign(int index);
  void SlidersFromBoxes();
  void Unload();

  App& app_;
  const StartRangeKind& kind_;
  QLabel* label1_ = nullptr;
  QLabel* maxLabel_ = nullptr;
  Slider* maxSlider_ = nullptr;
  QLineEdit* maxBox_ = nullptr;
  QLabel* minLabel_ = nullptr;
  Slider* minSlider_ = nullptr;
  QLineEdit* minBox_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  std::array<QRadioButton*, 3> signOptions_{};
  QPushButton* useButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
};

}  // namespace quorvel
