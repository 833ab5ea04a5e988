// The print-outs as they come out of the printer: the probe page's and the SSE chart's
// documents rendered by the real printing code into PDF files, read back with poppler's tools
// (pdftotext, pdffonts, pdfimages, pdftoppm): pages, lines, fonts, the picture and its place.
// Then the offer to save as PDF on a machine without a printer, with its real boxes.

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "frame/printing.h"
#include "pages/app.h"
#include "pages/plot_sse_data.h"
#include "pages/probe_network.h"

using namespace quorvel;

namespace {

const char* const kPatternText = "1 1 2 4   1 0  0 1  0.25 -1  0 0   1 0 0 0";
const QString kHeading = "Results Of Testing Distributed Memory On probe.net";

void BuildNetwork(NetworkState& s) {
  QVERIFY(ReadPatternText(s, kPatternText, "probe.net"));
  s.PatternFileName = "probe.net";
  s.NetworkType = std::string(kIntDev);
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  ApplyNetworkType(s);
  s.InputHiddenWeights(1, 1) = std::log(4.0);
  s.InputHiddenWeights(2, 1) = -std::log(4.0);
  s.HiddenOutputWeights(1, 1) = 2.0;
  s.SSEHistoryCount = 4;
  for (int k = 1; k <= 4; ++k) s.SSEHistory[k] = {10.0 * (k - 1), 2.0 / k};
}

// Prints through the real rendering into one PDF file.
class PdfPrinting : public Printing {
 public:
  explicit PdfPrinting(QString path) : path_(std::move(path)) {}
  PrintOutcome Print(QWidget*, const PrintDocument& document) override {
    return QtPrinting::PrintToPdf(document, path_);
  }

 private:
  QString path_;
};

// Runs one of poppler's tools and returns what it wrote.
QString Run(const QString& tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) qFatal("%s (poppler-utils) is needed for this test", qPrintable(tool));
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    qFatal("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
  return QString::fromUtf8(process.readAllStandardOutput());
}

int PageCount(const QString& pdf) {
  const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(Run("pdfinfo", {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A printed line: its words joined by single blanks, and its top in points from the page top.
struct PrintedLine {
  QString Text;
  double Top = 0;
};

// The lines of each page, from the words' boxes that pdftotext gives, top to bottom.
QList<QList<PrintedLine>> PrintedPages(const QString& pdf) {
  const QString html = Run("pdftotext", {"-bbox", pdf, "-"});
  QList<QList<PrintedLine>> pages;
  const QRegularExpression pageStart("<page ");
  const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>");
  for (const QString& page : html.split(pageStart).mid(1)) {
    QList<PrintedLine> lines;
    for (const QRegularExpressionMatch& m : word.globalMatch(page)) {
      const double top = m.captured(2).toDouble();
      const QString text = m.captured(3).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
      if (lines.isEmpty() || std::abs(lines.last().Top - top) > 1.0)
        lines.append({text, top});
      else
        lines.last().Text += ' ' + text;
    }
    pages.append(lines);
  }
  return pages;
}

QString Words(const QString& line) { return line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).join(' '); }

// The fonts of a PDF file: name and whether pdffonts lists it as embedded.
QStringList FontNames(const QString& pdf) {
  QStringList names;
  const QStringList lines = Run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines.mid(2)) names << line.section(' ', 0, 0, QString::SectionSkipEmpty);
  return names;
}

// The bounding box of an image's non-white pixels.
QRect Ink(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 250) ink |= QRect(x, y, 1, 1);
  return ink;
}

// Answers the next modal box of type T from a timer with `act`.
template <class T>
void WhenShown(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->deleteLater();
    act(box);
  });
  timer->start();
}

}  // namespace

class TestPrinting : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<App> app_;

  ProbeNetwork* OpenProbe() {
    auto* page = qobject_cast<ProbeNetwork*>(app_->Open(PageId::ProbeNetwork));
    if (page != nullptr && !QTest::qWaitForWindowExposed(page)) return nullptr;
    return page;
  }
  // Probes patterns 1, 2, 3, 4, 1, ... `blocks` times: six window lines each.
  static void Probe(ProbeNetwork* page, int blocks) {
    for (int i = 0; i < blocks; ++i) {
      page->PatternBox()->setText(QString::number(i % 4 + 1));
      QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    }
  }
  static QStringList WindowLines(ProbeNetwork* page) {
    QStringList lines = page->findChild<QPlainTextEdit*>("ResultsText")->toPlainText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

 private slots:
  void initTestCase() {
    InstallFontSubstitutions();
    QVERIFY(dir_.isValid());
  }
  void init() {
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    RegisterAllPages(*app_);
  }
  void cleanup() {
    for (int id = 0; id < kPageCount; ++id) app_->Close(static_cast<PageId>(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  // 150 window lines: an empty line, the heading, an empty line, then every window line in
  // order, broken over pages between lines, never inside one.
  void probePrintOutOverPages() {
    const QString pdf = dir_.filePath("probe.pdf");
    PdfPrinting printing(pdf);
    app_->SetPrinting(&printing);
    ProbeNetwork* page = OpenProbe();
    QVERIFY(page != nullptr);
    Probe(page, 25);
    const QStringList window = WindowLines(page);
    QCOMPARE(window.size(), 150);
    QTest::mouseClick(page->findChild<QPushButton*>("PrintResults"), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());

    const auto pages = PrintedPages(pdf);
    QCOMPARE(pages.size(), PageCount(pdf));
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QStringList printed;
    for (const auto& lines : pages)
      for (const PrintedLine& line : lines) printed << line.Text;
    QStringList expected{Words(kHeading)};
    for (const QString& line : window) expected << Words(line);
    QCOMPARE(printed, expected);

    // Lines are one pitch apart; the heading stands one empty line below the top of the
    // printable area (where the second page's first line stands) and one above the window's
    // first line.
    const auto& first = pages[0];
    const auto& second = pages[1];
    const double pitch = second[1].Top - second[0].Top;
    QVERIFY(pitch > 8 && pitch < 16);
    for (int i = 2; i < second.size(); ++i) QVERIFY(std::abs(second[i].Top - second[i - 1].Top - pitch) < 0.5);
    QVERIFY(std::abs(first[0].Top - second[0].Top - pitch) < 0.5);
    QVERIFY(std::abs(first[1].Top - first[0].Top - 2 * pitch) < 0.5);
    // Every full page holds the same number of line places: three of the first one's went to
    // the empty lines and the heading.
    QCOMPARE(first.size() + 2, second.size());
    for (int i = 1; i + 1 < pages.size(); ++i) QCOMPARE(pages[i].size(), second.size());
    QVERIFY(pages.last().size() <= second.size());
  }

  // The heading is bold and the window's lines are not, both in the font Courier resolves to;
  // a cleared window prints the heading alone, in bold.
  void probePrintOutFonts() {
    const QString pdf = dir_.filePath("fonts.pdf");
    PdfPrinting printing(pdf);
    app_->SetPrinting(&printing);
    ProbeNetwork* page = OpenProbe();
    QVERIFY(page != nullptr);
    Probe(page, 2);
    QTest::mouseClick(page->findChild<QPushButton*>("PrintResults"), Qt::LeftButton);
    const QString family = QFontInfo(QFont("Courier")).family().remove(' ');
    QStringList fonts = FontNames(pdf);
    QCOMPARE(fonts.size(), 2);
    for (const QString& name : fonts) QVERIFY2(name.contains(family, Qt::CaseInsensitive), qPrintable(name));
    QCOMPARE(fonts.filter("Bold").size(), 1);

    QTest::mouseClick(page->findChild<QPushButton*>("ClearText"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton*>("PrintResults"), Qt::LeftButton);
    fonts = FontNames(pdf);
    QCOMPARE(fonts.size(), 1);
    QVERIFY2(fonts.first().contains("Bold") && fonts.first().contains(family, Qt::CaseInsensitive),
             qPrintable(fonts.first()));
    const auto pages = PrintedPages(pdf);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].size(), 1);
    QCOMPARE(pages[0][0].Text, Words(kHeading));
  }

  // The chart: one page holding the chart's picture, lossless, at its on-screen size (96 pixels
  // to the inch) with its top left corner at the top left corner of the printable area.
  void chartPrintOut() {
    const QString pdf = dir_.filePath("chart.pdf");
    PdfPrinting printing(pdf);
    app_->SetPrinting(&printing);
    auto* page = qobject_cast<PlotSSEdata*>(app_->Open(PageId::PlotSSEdata));
    QVERIFY(page != nullptr && QTest::qWaitForWindowExposed(page));
    const QSize chart = page->SSEgraph()->size();
    QTest::mouseClick(page->findChild<QPushButton*>("PrintThisGraph"), Qt::LeftButton);
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(PageCount(pdf), 1);

    const QStringList images = Run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QCOMPARE(images.size(), 1);
    const QStringList f = images.first().split(' ', Qt::SkipEmptyParts);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    QCOMPARE(f[3].toInt(), chart.width());
    QCOMPARE(f[4].toInt(), chart.height());
    QCOMPARE(f[8], QString("image"));
    QCOMPARE(f[12].toInt(), 96);
    QCOMPARE(f[13].toInt(), 96);

    // Where it stands: rendered at 96 dpi, the non-white pixels begin at the printable area.
    const QString stem = dir_.filePath("chart-page");
    Run("pdftoppm", {"-r", "96", "-png", "-singlefile", pdf, stem});
    const QImage rendered(stem + ".png");
    QVERIFY(!rendered.isNull());
    const QRect onPaper = Ink(rendered);
    const QRect inPicture = Ink(page->SSEgraph()->grab().toImage());
    QPrinter pdfPrinter(QPrinter::HighResolution);
    pdfPrinter.setOutputFormat(QPrinter::PdfFormat);
    const QRect area = pdfPrinter.pageLayout().paintRectPixels(96);
    const QPoint offset = onPaper.topLeft() - inPicture.topLeft();
    QVERIFY2((offset - area.topLeft()).manhattanLength() <= 3,
             qPrintable(QString("picture at %1,%2, printable area at %3,%4")
                            .arg(offset.x()).arg(offset.y()).arg(area.left()).arg(area.top())));
    QVERIFY(std::abs(onPaper.width() - inPicture.width()) <= 2);
    QVERIFY(std::abs(onPaper.height() - inPicture.height()) <= 2);
  }

  // No printer: the real question box offers a PDF file; Yes and a chosen file write it, No or
  // a cancelled file dialog print nothing and say nothing more.
  void noPrinterOffersPdf_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("chooseFile");
    QTest::newRow("Yes, file chosen") << true << true;
    QTest::newRow("Yes, file dialog cancelled") << true << false;
    QTest::newRow("No") << false << false;
  }
  void noPrinterOffersPdf() {
    QFETCH(bool, yes);
    QFETCH(bool, chooseFile);
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("this machine has a printer; the offer is for machines without");
    const QString pdf = dir_.filePath(QString("offered-%1-%2.pdf").arg(yes).arg(chooseFile));
    ProbeNetwork* page = OpenProbe();
    QVERIFY(page != nullptr);
    Probe(page, 1);

    QString question, title;
    QMessageBox::StandardButtons buttons;
    bool dialogShown = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      question = box->text();
      title = box->windowTitle();
      buttons = box->standardButtons();
      if (yes) {
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
          dialogShown = true;
          if (chooseFile) {
            // As a user does: go to the folder, type the file's name into the name box and
            // save. The name box holds the answer at once, whether or not the dialog has listed
            // the folder yet. (A whole path typed there selects each folder it passes through
            // in the listing once that is loaded, and Save then opens that folder instead.)
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* answers = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QPushButton* save = answers != nullptr ? answers->button(QDialogButtonBox::Save) : nullptr;
            if (name == nullptr || save == nullptr) {
              dialog->reject();  // a failure, not a test left waiting on the dialog
              QFAIL("the file dialog has no name box or Save button");
            }
            dialog->setDirectory(QFileInfo(pdf).absolutePath());
            name->selectAll();
            QTest::keyClicks(name, QFileInfo(pdf).fileName());
            save->click();
            if (dialog->isVisible()) {
              dialog->reject();
              QFAIL("Save left the file dialog open");
            }
          } else {
            dialog->reject();
          }
        });
      }
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // What the file dialog remembers goes to the test's own configuration folder.
    const QFileInfo userHistory(QDir::homePath() + "/.config/QtProject.conf");
    const QDateTime historyBefore = userHistory.exists() ? userHistory.lastModified() : QDateTime();
    QTest::mouseClick(page->findChild<QPushButton*>("PrintResults"), Qt::LeftButton);
    QCOMPARE(QFileInfo(userHistory.filePath()).exists(), historyBefore.isValid());
    if (historyBefore.isValid()) QCOMPARE(QFileInfo(userHistory.filePath()).lastModified(), historyBefore);
    QCOMPARE(question, QString("No printer is available on this computer.\nSave the print-out as a PDF file instead?"));
    QCOMPARE(title, QString("Print"));
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(dialogShown, yes);
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(QFile::exists(pdf), chooseFile);
    if (chooseFile) {
      const auto pages = PrintedPages(pdf);
      QCOMPARE(pages.size(), 1);
      QCOMPARE(pages[0].first().Text, Words(kHeading));
      QCOMPARE(pages[0].size(), 7);
    }
  }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
