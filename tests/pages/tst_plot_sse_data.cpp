// The SSE chart page: the bars, labels and looks filled from the SSE history, a fresh chart on
// every opening, readable sweep numbers on long histories, and the print-out through the clipboard.

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <limits>

#include "engine/network_state.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "frame/locale_text.h"
#include "frame/printing.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "pages/plot_sse_data.h"

using namespace quorvel;

namespace {

struct Entry {
  double Epoch;
  double SSE;
};

void SetHistory(NetworkState& s, const std::vector<Entry>& entries) {
  s.SSEHistory = {};
  s.SSEHistoryCount = static_cast<std::int16_t>(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) s.SSEHistory[k + 1] = {entries[k].Epoch, entries[k].SSE};
}

// A history recorded every `interval` epochs with a falling error.
std::vector<Entry> FallingHistory(int count, int interval) {
  std::vector<Entry> entries;
  for (int k = 0; k < count; ++k) entries.push_back({double(k) * interval, 4.0 / (1.0 + 0.01 * k)});
  return entries;
}

QBarSeries* Series(PlotSSEdata* page) {
  const auto series = page->SSEgraph()->chart()->series();
  return series.size() == 1 ? qobject_cast<QBarSeries*>(series.front()) : nullptr;
}
QBarSet* Bars(PlotSSEdata* page) {
  QBarSeries* series = Series(page);
  return series && series->count() == 1 ? series->barSets().front() : nullptr;
}
QCategoryAxis* AxisX(PlotSSEdata* page) {
  const auto axes = page->SSEgraph()->chart()->axes(Qt::Horizontal);
  return axes.size() == 1 ? qobject_cast<QCategoryAxis*>(axes.front()) : nullptr;
}
QValueAxis* AxisY(PlotSSEdata* page) {
  const auto axes = page->SSEgraph()->chart()->axes(Qt::Vertical);
  return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes.front()) : nullptr;
}

// Where a point of the chart's data lands in the chart view's own pixels.
QPoint ViewPixel(PlotSSEdata* page, QPointF value) {
  QChart* chart = page->SSEgraph()->chart();
  return page->SSEgraph()->mapFromScene(chart->mapToScene(chart->mapToPosition(value, Series(page))));
}

int Darkness(QRgb pixel) { return 255 - qGray(pixel); }

// The sweep-number labels drawn under the plot, left to right, as the user sees them.
std::vector<QGraphicsTextItem*> DrawnXLabels(PlotSSEdata* page) {
  QChart* chart = page->SSEgraph()->chart();
  const double plotBottom = chart->plotArea().bottom();
  std::vector<QGraphicsTextItem*> drawn;
  for (QGraphicsItem* item : page->SSEgraph()->scene()->items()) {
    auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible() || text->toPlainText().isEmpty()) continue;
    const QRectF where = chart->mapFromScene(text->sceneBoundingRect()).boundingRect();
    if (where.top() < plotBottom) continue;  // the value axis' labels and the title
    if (text->toPlainText() == "Sweeps Of Training") continue;
    drawn.push_back(text);
  }
  std::sort(drawn.begin(), drawn.end(),
            [](auto* a, auto* b) { return a->sceneBoundingRect().left() < b->sceneBoundingRect().left(); });
  return drawn;
}

}  // namespace

class TstPlotSSEdata : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
  }

  void init() {
    state_ = std::make_unique<NetworkState>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    printing_ = std::make_unique<RecordingPrinting>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->SetPrinting(printing_.get());
    app_->Register(PageId::PlotSSEdata, [](App& a) -> QWidget* { return new PlotSSEdata(a); });
  }

  void cleanup() {
    app_->Close(PageId::PlotSSEdata);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QLocale::setDefault(QLocale::c());
  }

  // The page's controls at their places with their captions; buttons in Arial bold 12.
  void controlsAndCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Label1") << "Label1"
                            << "To work with this graph electronically, return to the previous page and create an "
                               "Excel spreadsheet.  The data used to create this graph is saved on one of the "
                               "worksheets in the spreadsheet that is created, and can be used to create a chart "
                               "that could be imported into other software packages, such as a word processor."
                            << TwipsRect(960, 240, 8655, 735);
    QTest::newRow("SSEgraph") << "SSEgraph" << QString() << TwipsRect(960, 1080, 8535, 6135);
    QTest::newRow("PrintThisGraph") << "PrintThisGraph" << "Print The Graph" << TwipsRect(1440, 7560, 2292, 732);
    QTest::newRow("CloseThisForm") << "CloseThisForm" << "Exit This Page" << TwipsRect(6960, 7560, 2292, 732);
  }
  void controlsAndCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    SetHistory(*state_, {{0, 1.0}});
    PlotSSEdata* page = OpenPage();
    QCOMPARE(page->objectName(), QString("PlotSSEdata"));
    QCOMPARE(page->windowTitle(), QString("Graph of SSE as a function of sweeps of training"));
    QCOMPARE(page->size(), TwipsSize(10620, 9195));
    QWidget* control = page->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), page);
    QCOMPARE(control->geometry(), place);
    QVERIFY(control->isVisible());
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QCOMPARE(button->text(), text);
      QCOMPARE(button->font().family(), QString("Arial"));
      QCOMPARE(button->font().pointSizeF(), 12.0);
      QVERIFY(button->font().bold());
    }
  }

  // Entries at epochs 0, 10, 20 and 30: four light grey bars with black edges, labelled with the
  // sweep numbers, as high as the recorded totals, on white, with no grid lines.
  void fourEntriesAsRecorded() {
    SetHistory(*state_, {{0, 2.5}, {10, 1.25}, {20, 0.75}, {30, 0.5}});
    PlotSSEdata* page = OpenPage();
    QChart* chart = page->SSEgraph()->chart();
    QBarSet* bars = Bars(page);
    QCategoryAxis* axisX = AxisX(page);
    QValueAxis* axisY = AxisY(page);
    QVERIFY(bars && axisX && axisY);

    QCOMPARE(bars->count(), 4);
    const double heights[] = {2.5, 1.25, 0.75, 0.5};
    for (int i = 0; i < 4; ++i) QCOMPARE(bars->at(i), heights[i]);
    QCOMPARE(axisX->categoriesLabels(), QStringList({"0", "10", "20", "30"}));
    for (int i = 0; i < 4; ++i) QCOMPARE(axisX->endValue(axisX->categoriesLabels()[i]), double(i));
    QCOMPARE(page->LabelStep(), 1);

    QCOMPARE(bars->color(), QColor(200, 200, 200));
    QCOMPARE(bars->borderColor(), QColor(Qt::black));
    QVERIFY(!axisX->isGridLineVisible() && !axisX->isMinorGridLineVisible());
    QVERIFY(!axisY->isGridLineVisible() && !axisY->isMinorGridLineVisible());
    QCOMPARE(chart->backgroundBrush().color(), QColor(Qt::white));
    QVERIFY(!chart->legend()->isVisible());
    QCOMPARE(chart->animationOptions(), QChart::NoAnimation);
    QCOMPARE(chart->title(), QString("Total Sum Of Squared Error As A Function Of Training Sweeps"));
    QCOMPARE(chart->titleFont().family(), QString("Arial"));
    QCOMPARE(chart->titleFont().pointSizeF(), 14.0);
    QCOMPARE(axisX->titleText(), QString("Sweeps Of Training"));
    QCOMPARE(axisY->titleText(), QString("Network SSE"));
    QCOMPARE(axisY->min(), 0.0);
    QVERIFY2(axisY->max() >= 2.5 && axisY->max() <= 5.0, qPrintable(QString::number(axisY->max())));

    // What is drawn: grey bar insides, a dark edge at each side of the tallest bar, white between
    // the bars and above them (no grid line crosses the plot), a white backdrop.
    const QImage shot = page->SSEgraph()->grab().toImage();
    SaveShot(shot, "sse-chart-4.png");
    for (int i = 0; i < 4; ++i) {
      const QPoint inside = ViewPixel(page, {double(i), heights[i] / 2});
      QCOMPARE(QColor(shot.pixel(inside)), QColor(200, 200, 200));
    }
    const int middleY = ViewPixel(page, {0, 1.25}).y();
    int darkEdges = 0;
    for (int x = ViewPixel(page, {-0.5, 0}).x() + 2; x < ViewPixel(page, {0.5, 0}).x() - 2; ++x)
      if (Darkness(shot.pixel(x, middleY)) > 150) ++darkEdges;
    QVERIFY2(darkEdges >= 2, qPrintable(QString::number(darkEdges)));
    const QRect plot = page->SSEgraph()->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
    for (double level : {0.6, 1.0, 2.0, 2.45}) {
      const int y = ViewPixel(page, {0, level}).y();
      for (int x = plot.left() + 3; x < plot.right() - 3; ++x) {
        const double at = chart->mapToValue(chart->mapFromScene(page->SSEgraph()->mapToScene(QPoint(x, y))),
                                            Series(page)).x();
        const int bar = static_cast<int>(std::lround(at));
        if (std::abs(at - bar) < 0.35 && level < heights[std::clamp(bar, 0, 3)] + 0.05) continue;  // a bar
        QVERIFY2(shot.pixel(x, y) == qRgb(255, 255, 255),
                 qPrintable(QString("not white at %1,%2 (level %3)").arg(x).arg(y).arg(level)));
      }
    }
    QCOMPARE(shot.pixel(2, 2), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(shot.width() - 3, shot.height() - 3), qRgb(255, 255, 255));
  }

  // The bar is what the general number text of the SSE reads back as (15 significant digits, the
  // locale's separator); the label is the epoch's general text.
  void barsAndLabelsFollowTheGeneralText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("epoch");
    QTest::addColumn<double>("sse");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("bar");
    const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany);
    QTest::newRow("third") << c << 150.0 << 1.0 / 3.0 << "150" << 0.333333333333333;
    QTest::newRow("two thirds, de") << de << 150.0 << 2.0 / 3.0 << "150" << 0.666666666666667;
    QTest::newRow("many digits") << c << 7.0 << 123456.7890123456 << "7" << 123456.789012346;
    QTest::newRow("large epoch, de") << de << 2147483647.0 << 12.5 << "2147483647" << 12.5;
    QTest::newRow("tiny") << c << 1.0 << 1.5e-05 << "1" << 1.5e-05;
    QTest::newRow("tiny, de") << de << 3.0 << 2.0 / 3.0 * 1e-07 << "3" << 6.66666666666667e-08;
    QTest::newRow("diverged") << c << 40.0 << std::numeric_limits<double>::quiet_NaN() << "40" << 0.0;
    QTest::newRow("overflowed") << c << 40.0 << std::numeric_limits<double>::infinity() << "40" << 0.0;
  }
  void barsAndLabelsFollowTheGeneralText() {
    QFETCH(QLocale, locale);
    QFETCH(double, epoch);
    QFETCH(double, sse);
    QFETCH(QString, label);
    QFETCH(double, bar);
    QLocale::setDefault(locale);
    SetHistory(*state_, {{0, 1.0}, {epoch, sse}});
    PlotSSEdata* page = OpenPage();
    QBarSet* bars = Bars(page);
    QCategoryAxis* axisX = AxisX(page);
    QValueAxis* axisY = AxisY(page);
    QVERIFY(bars && axisX && axisY);
    QCOMPARE(bars->count(), 2);
    QCOMPARE(bars->at(1), bar);  // exact: the value of the text, not of the double behind it
    QCOMPARE(axisX->categoriesLabels(), QStringList({"0", label}));
    QCOMPARE(axisY->min(), 0.0);
    QVERIFY(axisY->max() >= std::max(1.0, bar));
    QVERIFY(std::isfinite(axisY->max()));
  }

  // A history of nothing but zeros still gets a usable value axis from 0 upwards.
  void allZeroHistory() {
    SetHistory(*state_, {{0, 0.0}, {10, 0.0}});
    PlotSSEdata* page = OpenPage();
    QValueAxis* axisY = AxisY(page);
    QVERIFY(axisY);
    QCOMPARE(axisY->min(), 0.0);
    QVERIFY(axisY->max() > 0.0);
    QCOMPARE(Bars(page)->count(), 2);
  }

  // "Exit This Page" unloads the page; opening it after further training shows the longer history.
  void reopenedAfterTrainingShowsLongerHistory() {
    SetHistory(*state_, {{0, 3.0}, {10, 2.0}, {20, 1.0}});
    QPointer<PlotSSEdata> first = OpenPage();
    QCOMPARE(Bars(first)->count(), 3);

    QTest::mouseClick(first->CloseThisForm(), Qt::LeftButton);
    QVERIFY(!app_->IsOpen(PageId::PlotSSEdata));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    SetHistory(*state_, {{0, 3.0}, {10, 2.0}, {20, 1.0}, {30, 0.8}, {40, 0.4}, {45, 0.25}});
    PlotSSEdata* second = OpenPage();
    QBarSet* bars = Bars(second);
    QVERIFY(bars);
    QCOMPARE(bars->count(), 6);
    QCOMPARE(bars->at(5), 0.25);
    QCOMPARE(AxisX(second)->categoriesLabels(), QStringList({"0", "10", "20", "30", "40", "45"}));
    QVERIFY(AxisY(second)->max() >= 3.0);
  }

  // Long histories keep one bar per entry and show every n-th sweep number, as many as fit
  // side by side: the drawn labels never overlap and are the right sweeps at the right bars.
  void longHistoryLabelsStayReadable_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("interval");
    QTest::newRow("30") << 30 << 1;
    QTest::newRow("120") << 120 << 10;
    QTest::newRow("777") << 777 << 100;
    QTest::newRow("2000") << 2000 << 1000;  // sweep numbers up to 1999000
  }
  void longHistoryLabelsStayReadable() {
    QFETCH(int, count);
    QFETCH(int, interval);
    const std::vector<Entry> entries = FallingHistory(count, interval);
    SetHistory(*state_, entries);
    PlotSSEdata* page = OpenPage();
    QBarSet* bars = Bars(page);
    QCategoryAxis* axisX = AxisX(page);
    QVERIFY(bars && axisX);
    QCOMPARE(bars->count(), count);
    // The last bar: the recorded value to the 15 significant digits of its text.
    const double last = entries.back().SSE;
    QVERIFY2(std::abs(bars->at(count - 1) - last) <= 1e-14 * last, qPrintable(QString::number(bars->at(count - 1), 'g', 17)));

    const int step = page->LabelStep();
    const QStringList labels = axisX->categoriesLabels();
    QCOMPARE(labels.size(), (count + step - 1) / step);
    for (int i = 0; i < labels.size(); ++i) {
      QCOMPARE(labels[i], GeneralText(entries[std::size_t(i) * step].Epoch));
      QCOMPARE(axisX->endValue(labels[i]), double(i * step));
    }
    QVERIFY2(labels.size() >= 4, qPrintable(QString::number(labels.size())));

    const std::vector<QGraphicsTextItem*> drawn = DrawnXLabels(page);
    QCOMPARE(int(drawn.size()), labels.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      QCOMPARE(drawn[i]->toPlainText(), labels[int(i)]);
      if (i == 0) continue;
      const QRectF left = drawn[i - 1]->sceneBoundingRect(), right = drawn[i]->sceneBoundingRect();
      QVERIFY2(left.right() < right.left(), qPrintable(QString("%1 runs into %2").arg(labels[int(i - 1)], labels[int(i)])));
    }

    // Every bar has its black edge, however many there are; a bar wide enough to show more than
    // its edges shows its grey fill in the middle, halfway up.
    QCOMPARE(bars->pen().style(), Qt::SolidLine);
    QCOMPARE(bars->pen().color(), QColor(Qt::black));
    QCOMPARE(bars->borderColor(), QColor(Qt::black));
    const QImage shot = page->SSEgraph()->grab().toImage();
    for (int index : {count / 3, count / 2, count - 2}) {
      const QPoint middle = ViewPixel(page, {double(index), bars->at(index) / 2});
      const int left = ViewPixel(page, {index - 0.5, 0.0}).x(), right = ViewPixel(page, {index + 0.5, 0.0}).x();
      int dark = 0;
      for (int x = left; x <= right; ++x) dark += qGray(shot.pixel(x, middle.y())) < 100;
      QVERIFY2(dark >= 1, qPrintable(QString("bar %1 has no dark edge").arg(index)));
      if (right - left >= 10)
        QVERIFY2(std::abs(qGray(shot.pixel(middle)) - 200) <= 12,
                 qPrintable(QString("bar %1 shows grey %2").arg(index).arg(qGray(shot.pixel(middle)))));
    }
    SaveShot(page->grab().toImage(), QString("sse-page-%1.png").arg(count));
  }

  // Printing puts the chart's picture on the clipboard and prints one blank line, then that
  // picture at the top left corner at its own size.
  void printCopiesToClipboardAndPrints() {
    SetHistory(*state_, {{0, 2.5}, {10, 1.25}, {20, 0.75}, {30, 0.5}});
    PlotSSEdata* page = OpenPage();
    QGuiApplication::clipboard()->setText("held before");

    QTest::mouseClick(page->PrintThisGraph(), Qt::LeftButton);

    const QImage onClipboard = QGuiApplication::clipboard()->image();
    QVERIFY(!onClipboard.isNull());
    QCOMPARE(onClipboard.size(), page->SSEgraph()->size());
    const QImage chart = page->SSEgraph()->grab().toImage().convertToFormat(onClipboard.format());
    QCOMPARE(onClipboard, chart);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    QCOMPARE(int(printing_->Documents.size()), 1);
    const PrintDocument& document = printing_->Documents.front();
    QCOMPARE(int(document.Items.size()), 2);
    QCOMPARE(document.Items[0].Type, PrintItem::Kind::Line);
    QCOMPARE(document.Items[0].Text, QString(" "));
    QCOMPARE(document.Items[1].Type, PrintItem::Kind::Picture);
    QCOMPARE(document.Items[1].Position, QPoint(0, 0));
    QCOMPARE(document.Items[1].Image.convertToFormat(onClipboard.format()), onClipboard);
    QVERIFY(dialogs_->Messages.empty());

    const QByteArray folder = qgetenv("QUORVEL_SHOTS");
    if (!folder.isEmpty()) {
      const PrintOutcome pdf = QtPrinting::PrintToPdf(document, QString::fromLocal8Bit(folder) + "/sse-print.pdf");
      QVERIFY2(pdf.Ok, qPrintable(pdf.Message));
    }
  }

  // A print-out that fails says why with an exclamation and leaves the page usable; one that the
  // user cancelled says nothing; a picture the clipboard cannot give back is not printed.
  void printFailures_data() {
    QTest::addColumn<bool>("noPicture");
    QTest::addColumn<QString>("printerMessage");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no printer") << false << "The printer \"Office\" could not be started." << 1
                                << "The printer \"Office\" could not be started.";
    QTest::newRow("cancelled") << false << QString() << 1 << QString();
    QTest::newRow("no picture") << true << QString() << 0
                                << "The picture of the graph could not be taken from the clipboard, so the graph "
                                   "was not printed.";
  }
  void printFailures() {
    QFETCH(bool, noPicture);
    QFETCH(QString, printerMessage);
    QFETCH(int, documents);
    QFETCH(QString, shown);
    SetHistory(*state_, {{0, 2.5}, {10, 1.25}});
    PlotSSEdata* page = OpenPage();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QMetaObject::Connection takeOver;
    if (noPicture) {
      // Another program takes the clipboard over between the copy and the print-out.
      takeOver = connect(clipboard, &QClipboard::dataChanged, this, [&] {
        disconnect(takeOver);
        clipboard->clear();
      });
    }
    printing_->Answer = {false, printerMessage};

    QTest::mouseClick(page->PrintThisGraph(), Qt::LeftButton);
    disconnect(takeOver);

    QCOMPARE(int(printing_->Documents.size()), documents);
    if (shown.isEmpty()) {
      QVERIFY(dialogs_->Messages.empty());
    } else {
      QCOMPARE(int(dialogs_->Messages.size()), 1);
      QCOMPARE(dialogs_->Messages[0].Text, shown);
      QCOMPARE(dialogs_->Messages[0].Icon, MessageIcon::Exclamation);
      QCOMPARE(dialogs_->Messages[0].Buttons, MessageButtons::Ok);
    }

    // Still open and printing once the printer answers again.
    QVERIFY(app_->IsOpen(PageId::PlotSSEdata));
    printing_->Answer = {true, {}};
    QTest::mouseClick(page->PrintThisGraph(), Qt::LeftButton);
    QCOMPARE(int(printing_->Documents.size()), documents + 1);
    QCOMPARE(int(printing_->Documents.back().Items.size()), 2);
    QCOMPARE(int(dialogs_->Messages.size()), shown.isEmpty() ? 0 : 1);
  }

 private:
  PlotSSEdata* OpenPage() {
    auto* page = qobject_cast<PlotSSEdata*>(app_->Open(PageId::PlotSSEdata));
    if (page == nullptr) return nullptr;
    if (!QTest::qWaitForWindowExposed(page)) return nullptr;
    QCoreApplication::processEvents();
    return page;
  }

  // With QUORVEL_SHOTS set to a folder, the chart's pictures are kept there to be looked at.
  static void SaveShot(const QImage& image, const QString& name) {
    const QByteArray folder = qgetenv("QUORVEL_SHOTS");
    if (!folder.isEmpty()) image.save(QString::fromLocal8Bit(folder) + "/" + name);
  }

  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<RecordingPrinting> printing_;
  std::unique_ptr<App> app_;
};

QTEST_MAIN(TstPlotSSEdata)
#include "tst_plot_sse_data.moc"
