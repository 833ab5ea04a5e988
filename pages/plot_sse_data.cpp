#include "pages/plot_sse_data.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "engine/network_state.h"
#include "frame/locale_text.h"
#include "frame/printing.h"
#include "frame/twips.h"
#include "pages/app.h"

namespace quorvel {
namespace {

const char* const kCaption = "Graph of SSE as a function of sweeps of training";
const char* const kLabel1Text =
    "To work with this graph electronically, return to the previous page and create an Excel spreadsheet.  The "
    "data used to create this graph is saved on one of the worksheets in the spreadsheet that is created, and can "
    "be used to create a chart that could be imported into other software packages, such as a word processor.";
const char* const kChartTitle = "Total Sum Of Squared Error As A Function Of Training Sweeps";
const char* const kNoPicture =
    "The picture of the graph could not be taken from the clipboard, so the graph was not printed.";

QPushButton* MakeButton(QWidget* page, const char* name, const QString& text, QRect where) {
  auto* button = new QPushButton(text, page);
  button->setObjectName(name);
  QFont font("Arial");
  font.setPointSizeF(12);
  font.setBold(true);
  button->setFont(font);
  button->setGeometry(where);
  return button;
}

// The bar height of one entry: the SSE goes to the chart as its general number text, so the bar
// is the value that text reads back as (15 significant digits). A text that is no number ("NaN",
// "Inf" after a run that diverged) gives no bar.
double BarValue(double sse) {
  const std::optional<double> value = ReadNumber(GeneralText(sse));
  if (!value || !std::isfinite(*value)) return 0.0;
  return *value;
}

// Categories narrower than this many pixels are drawn without gaps between the bars.
constexpr double kNarrowestParted = 3.0;

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `atLeast`: a labelled bar every so many
// bars gives round sweep numbers when the sweeps were recorded at a fixed interval.
int NiceStep(int atLeast) {
  for (int decade = 1;; decade *= 10) {
    for (int factor : {1, 2, 5}) {
      if (factor * decade >= atLeast) return factor * decade;
    }
  }
}

// The value axis' label format: as many decimals as the tick interval needs, no more.
QString LabelFormatFor(const QValueAxis& axis) {
  const int intervals = std::max(1, axis.tickCount() - 1);
  const double interval = (axis.max() - axis.min()) / intervals;
  int decimals = 0;
  if (interval > 0 && interval < 1) decimals = static_cast<int>(-std::floor(std::log10(interval) + 1e-9));
  return QString("%.%1f").arg(std::clamp(decimals, 0, 15));
}

}  // namespace

PlotSSEdata::PlotSSEdata(App& app, QWidget* parent)
    : Page("PlotSSEdata", kCaption, PageFrame::Design{kDesignWidth, kDesignHeight}, parent), app_(app) {
  // Client area: 10620 x 9195 twips.
  label1_ = new QLabel(kLabel1Text, this);
  label1_->setObjectName("Label1");
  label1_->setWordWrap(true);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label1_->setGeometry(TwipsRect(960, 240, 8655, 735));

  graph_ = new QChartView(this);
  graph_->setObjectName("SSEgraph");
  graph_->setAccessibleName(QStringLiteral("Bar chart of SSE against sweeps of training"));
  graph_->setFrameShape(QFrame::NoFrame);
  // Upright bars need no antialiasing; with it, bars narrower than a pixel blend into white.
  graph_->setRenderHint(QPainter::Antialiasing, false);
  graph_->setGeometry(TwipsRect(960, 1080, 8535, 6135));
  // The picture saves from a context menu of its own (PNG at a size asked, or SVG).
  AddSavePictureMenu(graph_, &pictures_, [this](const QString& message) {
    app_.Ui().Message(this, message, QStringLiteral("Save Picture"), MessageIcon::Exclamation);
  });

  printThisGraph_ = MakeButton(this, "PrintThisGraph", "Print The Graph", TwipsRect(1440, 7560, 2292, 732));
  closeThisForm_ = MakeButton(this, "CloseThisForm", "Exit This Page", TwipsRect(6960, 7560, 2292, 732));

  // Below the buttons, in the page's free space: shown only when some entries are no numbers.
  notNumbers_ = new QLabel(this);
  notNumbers_->setObjectName("NotNumbersLabel");
  notNumbers_->setWordWrap(true);
  notNumbers_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notNumbers_->setGeometry(TwipsRect(960, 8460, 8535, 495));
  notNumbers_->hide();

  connect(printThisGraph_, &QPushButton::clicked, this, &PlotSSEdata::PrintThisGraphClick);
  connect(closeThisForm_, &QPushButton::clicked, this, [this] { app_.Close(PageId::PlotSSEdata); });

  // Load: the chart is filled from the current history, then the frame's start-up step.
  FillChart();
  Frame().StartUp();
}

void PlotSSEdata::FillChart() {
  const NetworkState& state = app_.State();
  const int count = std::clamp<int>(state.SSEHistoryCount, 0, kMaxHistory);

  // A chart of its own defaults, with nothing carried over from an earlier filling.
  auto* chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale());

  auto* bars = new QBarSet("SSE");
  int notNumbers = 0;
  for (int k = 1; k <= count; ++k) {
    const double sse = state.SSEHistory[static_cast<std::size_t>(k)].SSE;
    if (!std::isfinite(sse)) ++notNumbers;
    bars->append(BarValue(sse));
  }
  // A run that diverged recorded entries that are no numbers: their sweeps keep their place on
  // the axis without a bar, and the page says how many there were.
  if (notNumbers > 0) {
    notNumbers_->setText(
        notNumbers == 1
            ? QString("1 of the %1 recorded values of the SSE was not a number (the training diverged) and has no bar.")
                  .arg(count)
            : QString("%1 of the %2 recorded values of the SSE were not numbers (the training diverged) and have "
                      "no bar.")
                  .arg(notNumbers)
                  .arg(count));
  }
  notNumbers_->setVisible(notNumbers > 0);
  auto* series = new QBarSeries;
  series->append(bars);
  chart->addSeries(series);
  // Colours after the series joined the chart, which would otherwise give them its theme's.
  bars->setColor(QColor(200, 200, 200));
  bars->setBorderColor(Qt::black);

  // White backdrop without border, shadow or rounded corners; no separate plot-area wall.
  chart->setBackgroundBrush(QBrush(Qt::white));
  chart->setBackgroundPen(Qt::NoPen);
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  chart->setPlotAreaBackgroundVisible(false);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setMargins(QMargins(10, 6, 10, 6));
  graph_->setBackgroundBrush(QBrush(Qt::white));

  // The title's font effect value names neither underline nor strike-through: it changes nothing.
  QFont titleFont("Arial");
  titleFont.setPointSizeF(14);
  chart->setTitleFont(titleFont);
  chart->setTitle(kChartTitle);
  // The single series' name says nothing a reader needs.
  chart->legend()->hide();

  // Sweeps along the bottom: bar k-1 sits at x = k-1, and its sweep number is a label on that
  // value, so a long history can show every n-th sweep number while keeping one bar per entry.
  auto* axisX = new QCategoryAxis;
  axisX->setTitleText("Sweeps Of Training");
  axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axisX->setGridLineVisible(false);
  axisX->setMinorGridLineVisible(false);
  axisX->setStartValue(-0.5);
  axisX->setRange(-0.5, std::max(count, 1) - 0.5);
  chart->addAxis(axisX, Qt::AlignBottom);
  series->attachAxis(axisX);

  // The SSE upwards from 0, scaled to the data with round tick values.
  double highest = 0.0;
  for (int k = 0; k < count; ++k) highest = std::max(highest, bars->at(k));
  auto* axisY = new QValueAxis;
  axisY->setTitleText("Network SSE");  // a left axis' title reads vertically
  axisY->setGridLineVisible(false);
  axisY->setMinorGridLineVisible(false);
  axisY->setRange(0.0, highest > 0.0 ? highest : 1.0);
  axisY->applyNiceNumbers();
  axisY->setMin(0.0);
  axisY->setLabelFormat(LabelFormatFor(*axisY));
  chart->addAxis(axisY, Qt::AlignLeft);
  series->attachAxis(axisY);

  // Every LabelStep-th sweep number is shown, as many as fit side by side under the plot with
  // room between them; up to 2000 labels would otherwise run into one smear.
  chart->resize(graph_->size());
  chart->layout()->activate();
  double plotWidth = chart->plotArea().width();
  if (plotWidth <= 0) plotWidth = graph_->width() * 0.8;
  // Every bar keeps its black edge, however narrow (a long history then reads as a dark profile
  // of the curve); bars narrower than the eye can part are drawn touching.
  const double categoryWidth = plotWidth / std::max(count, 1);
  if (categoryWidth < kNarrowestParted) series->setBarWidth(1.0);

  const QFontMetricsF metrics(axisX->labelsFont());
  QStringList labels;
  double widest = 0.0;
  for (int k = 1; k <= count; ++k) {
    labels << GeneralText(state.SSEHistory[static_cast<std::size_t>(k)].Epoch);
    widest = std::max(widest, metrics.horizontalAdvance(labels.back()));
  }
  const double slot = widest + 2 * metrics.horizontalAdvance(QLatin1Char('0'));
  const int fitting = std::max(1, static_cast<int>(plotWidth / slot));
  labelStep_ = NiceStep((count + fitting - 1) / fitting);
  for (int index = 0; index < count; index += labelStep_) {
    // Labels of a category axis are unique; recorded sweeps always rise, so none is dropped.
    if (!axisX->categoriesLabels().contains(labels[index])) axisX->append(labels[index], index);
  }

  QChart* old = graph_->chart();
  graph_->setChart(chart);
  delete old;
  graph_->setVisible(true);
}

void PlotSSEdata::PrintThisGraphClick() {
  // The chart's picture, at one image pixel per device-independent pixel so that "its own size"
  // on paper is the size it has on the screen.
  QImage picture = graph_->grab().toImage();
  if (!picture.isNull() && picture.devicePixelRatio() != 1.0) {
    picture = picture.scaled(graph_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(1.0);
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setImage(picture);  // replaces whatever the clipboard held

  PrintDocument document;
  document.Title = kCaption;
  PrintItem blank;  // a single blank opens the document and its first page
  blank.Text = " ";
  document.Items.push_back(blank);

  const QImage fromClipboard = clipboard->image();
  if (fromClipboard.isNull()) {
    app_.Ui().Message(this, kNoPicture, QString(), MessageIcon::Exclamation, MessageButtons::Ok, DialogAnswer::Ok);
    return;
  }
  PrintItem pictureItem;
  pictureItem.Type = PrintItem::Kind::Picture;
  pictureItem.Image = fromClipboard;
  pictureItem.Position = QPoint(0, 0);
  document.Items.push_back(pictureItem);

  const PrintOutcome outcome = app_.Printer().Print(this, document);
  // A print-out the user cancelled comes back without a message and shows nothing.
  if (!outcome.Ok && !outcome.Message.isEmpty())
    app_.Ui().Message(this, outcome.Message, QString(), MessageIcon::Exclamation, MessageButtons::Ok,
                      DialogAnswer::Ok);
}

}  // namespace quorvel
