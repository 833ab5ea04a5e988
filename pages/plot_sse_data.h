#pragma once
// The SSE chart page: a bar chart of the network's total sum of squared error at every recorded
// training sweep, filled from the SSE history each time the page is loaded, and its print-out.

#include "frame/page.h"
#include "explore/picture_export.h"

class QChart;
class QChartView;
class QLabel;
class QPushButton;

namespace quorvel {

class App;

class PlotSSEdata : public Page {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 10740;
  static constexpr int kDesignHeight = 9600;

  explicit PlotSSEdata(App& app, QWidget* parent = nullptr);
  // How the picture's context menu asks for a file and a size; tests replace it.
  PictureQuestions* Pictures() { return &pictures_; }

  QChartView* SSEgraph() const { return graph_; }
  QPushButton* PrintThisGraph() const { return printThisGraph_; }
  QPushButton* CloseThisForm() const { return closeThisForm_; }

  // Every how many bars the horizontal axis shows a sweep number (1: every bar is labelled).
  int LabelStep() const { return labelStep_; }
  // The note under the buttons that says how many entries are no numbers; hidden when none is.
  QLabel* NotNumbersLabel() const { return notNumbers_; }

 private:
  void FillChart();
  void PrintThisGraphClick();

  App& app_;
  PictureQuestions pictures_;
  QLabel* label1_ = nullptr;
  QChartView* graph_ = nullptr;
  QPushButton* printThisGraph_ = nullptr;
  QPushButton* closeThisForm_ = nullptr;
  QLabel* notNumbers_ = nullptr;
  int labelStep_ = 1;
};

}  // namespace quorvel
