#pragma once
// The probe page: present single patterns to the trained network and read, for each, its
// inputs, the responses, the desired outputs and the errors in a scrolling text window, newest
// probe on top. The window's text can be printed or cleared.

#include <QString>

#include "frame/page.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class App;
class UpDown;
struct NetworkState;

// The text block of one probe of pattern `pattern` after its forward pass: six lines, each
// ending with CR LF. `typed` is the pattern box's text exactly as typed.
QString ProbeBlock(const NetworkState& state, int pattern, const QString& typed);

class ProbeNetwork : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10905;
  static constexpr int kDesignHeight = 9480;

  explicit ProbeNetwork(App& app, QWidget* parent = nullptr);

  UpDown* PatternUpDown() const { return patternUpDown_; }
  QLineEdit* PatternBox() const { return patternBox_; }
  QPushButton* PatternOK() const { return patternOK_; }
  QPlainTextEdit* ResultsText() const { return resultsText_; }
  QPushButton* PrintResults() const { return printResults_; }
  QPushButton* ClearText() const { return clearText_; }
  QPushButton* Command2() const { return command2_; }

  // The window's text as the user sees it, lines ending with CR LF.
  QString WindowText() const;

 private:
  void PatternOKClick();
  void ClearTextClick();
  void PrintResultsClick();
  void Command2Click();

  App& app_;
  QLabel* label2_ = nullptr;
  QLabel* patternLabel_ = nullptr;
  QLineEdit* patternBox_ = nullptr;
  UpDown* patternUpDown_ = nullptr;
  QPushButton* patternOK_ = nullptr;
  QPlainTextEdit* resultsText_ = nullptr;
  QPushButton* printResults_ = nullptr;
  QPushButton* clearText_ = nullptr;
  QPushButton* command2_ = nullptr;
};

}  // namespace quorvel
