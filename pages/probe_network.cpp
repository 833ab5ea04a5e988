#include "pages/probe_network.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "engine/activation.h"
#include "engine/network_state.h"
#include "engine/results_report.h"
#include "frame/controls.h"
#include "frame/dialogs.h"
#include "frame/locale_text.h"
#include "frame/printing.h"
#include "frame/twips.h"
#include "frame/page_controls.h"
#include "pages/app.h"

namespace quorvel {
namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");
const char* const kHeading = "Results Of Testing Distributed Memory On ";

// The fixed-pitch font of the results window and of the print-out.
QFont ResultsFont() {
  QFont font("Courier");
  font.setPointSizeF(10);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

// Layout in twips from the top left corner of the client area (10785 x 9075).
constexpr int kMargin = 360;
constexpr int kInnerWidth = 10785 - 2 * kMargin;
constexpr int kRowTop = 1020;
constexpr int kRowHeight = 375;
constexpr int kTextTop = 1860;
constexpr int kTextHeight = 6240;
constexpr int kButtonTop = kTextTop + kTextHeight + 300;
constexpr int kButtonHeight = 495;

QLabel* MakeLabel(QWidget* page, const char* name, const QString& text, QRect where) {
  auto* label = new QLabel(text, page);
  label->setObjectName(name);
  label->setGeometry(where);
  return label;
}

}  // namespace

QString ProbeBlock(const NetworkState& state, int pattern, const QString& typed) {
  QString block = "Pattern: " + typed + kTab;
  for (int i = 1; i <= state.NumInputs; ++i) block += SignedText(state.InputPatterns(pattern, i)) + kTab;
  block += kLineEnd;
  block += "---------------" + kLineEnd;

  QString response = "Response (A):" + kTab;
  QString desired = "Desired  (D):" + kTab;
  QString error = "Error  (D-A):" + kTab;
  for (int o = 1; o <= state.NumOutputs; ++o) {
    const UnitRecord& unit = state.OutputUnits[static_cast<std::size_t>(o)];
    response += SignedText(unit.Activity) + kTab;
    desired += SignedText(state.TargetPatterns(pattern, o)) + kTab;
    error += SignedText(unit.Error) + kTab;
  }
  block += response + kLineEnd + desired + kLineEnd + error + kLineEnd;
  block += QString(45, '=') + kLineEnd;
  return block;
}

ProbeNetwork::ProbeNetwork(App& app, QWidget* parent)
    : Page("ProbeNetwork", "Perceptron Program -- Probe Responses To Selected Patterns",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  label2_ = MakeLabel(this, "Label2", "Examine The Network's Responses To Individual Patterns",
                      TwipsRect(kMargin, 300, kInnerWidth, 480));
  QFont titleFont("Arial", 12);
  titleFont.setBold(true);
  label2_->setFont(titleFont);
  label2_->setAlignment(Qt::AlignCenter);

  // The pattern row: the number box with its spinner, the Ok button, and the instruction to
  // their right.
  patternBox_ = new QLineEdit("1", this);
  patternBox_->setObjectName("PatternBox");
  patternBox_->setAccessibleName(QStringLiteral("Pattern number"));
  patternBox_->setGeometry(TwipsRect(kMargin, kRowTop, 1080, kRowHeight));
  patternBox_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The spinner's maximum is the number of patterns at load; it is not followed afterwards.
  patternUpDown_ = new UpDown(patternBox_, 1, app_.State().NumPatterns, 1, this);
  patternUpDown_->setObjectName("PatternUpDown");
  patternUpDown_->setGeometry(TwipsRect(kMargin + 1080, kRowTop, 270, kRowHeight));

  patternOK_ = MakeButton(this, "PatternOK", "Ok", TwipsRect(kMargin + 1590, kRowTop - 30, 1200, kRowHeight + 60));

  patternLabel_ = MakeLabel(this, "PatternLabel",
                            "Use the control to the left to choose a pattern to present to the network.  The "
                            "results will be added to the text in the textbox below.",
                            TwipsRect(kMargin + 3000, kRowTop - 150, kInnerWidth - 3000, 675));
  patternLabel_->setWordWrap(true);
  patternLabel_->setFont(QFont("Arial", 9));

  resultsText_ = new QPlainTextEdit(this);
  resultsText_->setObjectName("ResultsText");
  resultsText_->setAccessibleName(QStringLiteral("Network responses"));
  resultsText_->setGeometry(TwipsRect(kMargin, kTextTop, kInnerWidth, kTextHeight));
  resultsText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  resultsText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultsText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const QFont font = ResultsFont();
  resultsText_->setFont(font);
  // Tab stops every eight characters, as the print-out expands them, so columns match on both.
  resultsText_->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(' '));

  printResults_ = MakeButton(this, "PrintResults", "Print The Text In The Window",
                             TwipsRect(kMargin, kButtonTop, 3600, kButtonHeight));
  clearText_ = MakeButton(this, "ClearText", "Clear The Text In The Window",
                          TwipsRect(kMargin + 3840, kButtonTop, 3600, kButtonHeight));
  command2_ = MakeButton(this, "Command2", "Close Form",
                         TwipsRect(kMargin + kInnerWidth - 1800, kButtonTop, 1800, kButtonHeight));

  connect(patternOK_, &QPushButton::clicked, this, &ProbeNetwork::PatternOKClick);
  connect(clearText_, &QPushButton::clicked, this, &ProbeNetwork::ClearTextClick);
  connect(printResults_, &QPushButton::clicked, this, &ProbeNetwork::PrintResultsClick);
  connect(command2_, &QPushButton::clicked, this, &ProbeNetwork::Command2Click);

  Frame().StartUp();
}

QString ProbeNetwork::WindowText() const {
  // The window keeps its lines as text blocks; each block boundary is one CR LF.
  QString text = resultsText_->toPlainText();
  text.replace('\n', kLineEnd);
  return text;
}

void ProbeNetwork::PatternOKClick() {
  NetworkState& state = app_.State();
  const QString typed = patternBox_->text();
  if (const std::string refusal = ReportRefusal(state); !refusal.empty()) {
    // Another pattern file was read for a new network that has not been built or trained yet.
    app_.Ui().Message(this, QString::fromStdString(refusal), "Pattern Number", MessageIcon::Exclamation,
                      MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  const std::optional<int> pattern = ReadWholeNumber(typed);
  if (!pattern || *pattern < 1 || *pattern > state.NumPatterns || !ComputeForwardPass(state, *pattern)) {
    // A number the pattern set does not have probes nothing and leaves the window as it is.
    app_.Ui().Message(this, QString("Choose a pattern number from 1 to %1.").arg(state.NumPatterns),
                      "Pattern Number", MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  // The newest block goes on top, above what the window held before.
  QTextCursor cursor(resultsText_->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.insertText(ProbeBlock(state, *pattern, typed));
  resultsText_->moveCursor(QTextCursor::Start);
  resultsText_->verticalScrollBar()->setValue(0);
  resultsText_->horizontalScrollBar()->setValue(0);
}

void ProbeNetwork::ClearTextClick() { resultsText_->clear(); }

void ProbeNetwork::PrintResultsClick() {
  const QString fileName = QString::fromStdString(app_.State().PatternFileName);
  PrintDocument document;
  document.Title = kHeading + fileName;

  auto line = [](const QString& text, const QString& family, bool bold) {
    PrintItem item;
    item.Text = text;
    item.FontFamily = family;
    item.PointSize = 10;
    item.Bold = bold;
    return item;
  };
  // An empty line in the printer's own font, the heading in bold, an empty line, then the
  // window's lines as they stand (the text ends with a line end, which starts no new line).
  document.Items.push_back(PrintItem{});
  document.Items.push_back(line(kHeading + fileName, "Courier", true));
  document.Items.push_back(line(QString(), "Courier", false));
  QStringList lines = WindowText().split(kLineEnd);
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (const QString& text : lines) document.Items.push_back(line(text, "Courier", false));

  const PrintOutcome outcome = app_.Printer().Print(this, document);
  // A cancelled job has no message and shows nothing.
  if (!outcome.Ok && !outcome.Message.isEmpty())
    app_.Ui().Message(this, outcome.Message, QString(), MessageIcon::Exclamation, MessageButtons::Ok,
                      DialogAnswer::Ok);
}

void ProbeNetwork::Command2Click() {
  if (app_.Find(PageId::ProbeNetwork) == this) {
    app_.Close(PageId::ProbeNetwork);
  } else {
    close();
  }
}

}  // namespace quorvel
