// The probe page: the text block of one probe worked out by hand, newest block on top, typed
// pattern numbers and the refused ones, the spinner's bounds, clearing, closing and the print-out.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "frame/controls.h"
#include "frame/dialogs.h"
#include "frame/fonts.h"
#include "frame/printing.h"
#include "frame/twips.h"
#include "pages/app.h"
#include "pages/probe_network.h"

using namespace quorvel;

namespace {

// Two inputs, one sigmoid hidden unit, one sigmoid output, four patterns:
//   inputs (1, 0) (0, 1) (0.25, -1) (0, 0), targets 1 0 0 0.
// Weights: input 1 -> hidden ln 4, input 2 -> hidden -ln 4, hidden threshold 0;
// hidden -> output 2, output threshold ln 19 - 1.6. Worked out by hand:
//   p1: hidden 1/(1+1/4) = .8;  output net 1.6 + ln 19 - 1.6 = ln 19, a = 19/20 = .95, D-A = .05
//   p2: hidden 1/(1+4) = .2;    net ln 19 - 1.2, a = 19/(19+e^1.2) = 19/22.32 = .851, D-A = -.851
//   p3: hidden net 1.25 ln 4, h = 5.657/6.657 = .8498; net ln 19 + .0996, a = .9545, D-A = -.9545
//   p4: hidden .5;              net ln 19 - .6, a = 19/(19+1.822) = .9125, D-A = -.9125
const char* const kPatternText = "1 1 2 4   1 0  0 1  0.25 -1  0 0   1 0 0 0";

void BuildNetwork(NetworkState& s, const char* patterns = kPatternText) {
  const PatternFileResult read = ReadPatternText(s, patterns, "probe.net");
  QVERIFY2(read.Ok, read.Message.c_str());
  s.PatternFileName = "probe.net";
  s.NetworkType = std::string(kIntDev);
  AllocateNetwork(s);
  s.NetworkTrainedForPatterns = true;  // the weights set below stand for a trained network
  ApplyNetworkType(s);
  s.InputHiddenWeights(1, 1) = std::log(4.0);
  s.InputHiddenWeights(2, 1) = -std::log(4.0);
  s.HiddenOutputWeights(1, 1) = 2.0;
  s.OutputUnits[1].Threshold = std::log(19.0) - 1.6;
}

const QString kDashes = "---------------";
const QString kEquals = "=============================================";

// The hand-worked figures of each pattern as the window shows them.
struct Figures {
  const char* Inputs;    // "+1.00\t+.00\t"
  const char* Response;
  const char* Desired;
  const char* Error;
};
const Figures kByPattern[5] = {
    {},
    {"+1.00\t+.00\t", "+.95\t", "+1.00\t", "+.05\t"},
    {"+.00\t+1.00\t", "+.85\t", "+.00\t", "-.85\t"},
    {"+.25\t-1.00\t", "+.95\t", "+.00\t", "-.95\t"},
    {"+.00\t+.00\t", "+.91\t", "+.00\t", "-.91\t"},
};

QString Block(const QString& typed, int pattern) {
  const Figures& f = kByPattern[pattern];
  return "Pattern: " + typed + "\t" + f.Inputs + "\r\n" + kDashes + "\r\n" + "Response (A):\t" + f.Response +
         "\r\n" + "Desired  (D):\t" + f.Desired + "\r\n" + "Error  (D-A):\t" + f.Error + "\r\n" + kEquals +
         "\r\n";
}

const char* const kRefusal = "Choose a pattern number from 1 to 4.";

}  // namespace

class TstProbeNetwork : public QObject {
  Q_OBJECT

  std::unique_ptr<NetworkState> state_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<RecordingPrinting> printing_;
  std::unique_ptr<App> app_;

  ProbeNetwork* OpenPage() {
    auto* page = app_->FindAs<ProbeNetwork>(PageId::ProbeNetwork);
    if (page == nullptr) page = qobject_cast<ProbeNetwork*>(app_->Open(PageId::ProbeNetwork));
    if (page != nullptr && !QTest::qWaitForWindowExposed(page)) return nullptr;
    return page;
  }

  // What the user does: select the box's text and type over it.
  static void TypeIntoBox(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
  }

  static void Probe(ProbeNetwork* page, const QString& typed) {
    TypeIntoBox(page->PatternBox(), typed);
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
  }

  static void ClickArrow(ProbeNetwork* page, const char* arrow) {
    auto* button = page->PatternUpDown()->findChild<QToolButton*>(arrow);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The lines the window shows, one per text block.
  static QStringList ShownLines(QPlainTextEdit* edit) {
    QStringList lines;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
  }

  static QStringList Lines(const QString& text) {
    QStringList lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
  }

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
  }

  void init() {
    QLocale::setDefault(QLocale::c());
    state_ = std::make_unique<NetworkState>();
    BuildNetwork(*state_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    printing_ = std::make_unique<RecordingPrinting>();
    app_ = std::make_unique<App>(*state_, *dialogs_);
    app_->ExitHandler = [] {};
    app_->SetPrinting(printing_.get());
    app_->Register(PageId::ProbeNetwork, [](App& a) -> QWidget* { return new ProbeNetwork(a); });
  }

  void cleanup() {
    app_->Close(PageId::ProbeNetwork);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    QLocale::setDefault(QLocale::c());
  }

  void controlsAndCaptions() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QString("ProbeNetwork"));
    QCOMPARE(page->windowTitle(), QString("Perceptron Program -- Probe Responses To Selected Patterns"));
    QCOMPARE(page->findChild<QLabel*>("Label2")->text(),
             QString("Examine The Network's Responses To Individual Patterns"));
    QCOMPARE(page->findChild<QLabel*>("PatternLabel")->text(),
             QString("Use the control to the left to choose a pattern to present to the network.  The results "
                     "will be added to the text in the textbox below."));
    QCOMPARE(page->findChild<QPushButton*>("PatternOK")->text(), QString("Ok"));
    QCOMPARE(page->findChild<QPushButton*>("PrintResults")->text(), QString("Print The Text In The Window"));
    QCOMPARE(page->findChild<QPushButton*>("ClearText")->text(), QString("Clear The Text In The Window"));
    QCOMPARE(page->findChild<QPushButton*>("Command2")->text(), QString("Close Form"));
    QCOMPARE(page->findChild<QLineEdit*>("PatternBox")->text(), QString("1"));
    QCOMPARE(page->findChild<UpDown*>("PatternUpDown")->Buddy(), page->PatternBox());

    auto* results = page->findChild<QPlainTextEdit*>("ResultsText");
    QVERIFY(results);
    QVERIFY(results->toPlainText().isEmpty());
    QVERIFY(!results->isReadOnly());
    QCOMPARE(results->lineWrapMode(), QPlainTextEdit::NoWrap);  // long lines scroll sideways
    QCOMPARE(results->font().family(), QString("Courier"));
    QVERIFY(QFontInfo(results->font()).fixedPitch());

    // Design size: the frame's and the client area's (outer size minus the borders).
    QCOMPARE(page->Frame().DesignSize().WidthTwips, 10905);
    QCOMPARE(page->Frame().DesignSize().HeightTwips, 9480);
    QCOMPARE(page->size(), TwipsSize(10905 - kBorderWidthTwips, 9480 - kBorderHeightTwips));
    QCOMPARE(page->Frame().CurrentState(), PageFrame::State::NoBars);
  }

  // Every control lies inside the client area at the design size, no two overlap, and every
  // caption fits its place.
  void layoutIsCleanAtTheDesignSize() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    const QRect client = page->rect();
    QList<QWidget*> controls;
    for (const char* name : {"Label2", "PatternLabel", "PatternBox", "PatternUpDown", "PatternOK", "ResultsText",
                             "PrintResults", "ClearText", "Command2"}) {
      auto* w = page->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
      QVERIFY2(w, name);
      QVERIFY2(client.contains(w->geometry()), name);
      controls << w;
    }
    for (int i = 0; i < controls.size(); ++i)
      for (int j = i + 1; j < controls.size(); ++j)
        QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                 qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
    for (auto* label : page->findChildren<QLabel*>()) {
      const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      QVERIFY2(needed <= label->height(), qPrintable(label->objectName()));
      if (!label->wordWrap()) QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }
    for (auto* button : page->findChildren<QPushButton*>())
      QVERIFY2(button->sizeHint().width() <= button->width(),
               qPrintable(button->objectName() + QString(" needs %1 px").arg(button->sizeHint().width())));
  }

  void firstPatternBlock() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);  // the box holds "1" from the start
    const QString expected =
        "Pattern: 1\t+1.00\t+.00\t\r\n"
        "---------------\r\n"
        "Response (A):\t+.95\t\r\n"
        "Desired  (D):\t+1.00\t\r\n"
        "Error  (D-A):\t+.05\t\r\n"
        "=============================================\r\n";
    QCOMPARE(page->WindowText(), expected);
    // The window shows the six lines (and an empty line after the last line end).
    QCOMPARE(ShownLines(page->ResultsText()), Lines(expected) << QString());
    QVERIFY(dialogs_->Messages.empty());
    // The probe's forward pass is the one left in the network.
    QVERIFY(std::abs(state_->OutputUnits[1].Activity - 0.95) < 1e-12);
  }

  void twoProbesNewestOnTop() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "2");
    QCOMPARE(page->WindowText(), Block("2", 2));
    ClickArrow(page, "DownArrow");  // the spinner writes 1 into the box
    QCOMPARE(page->PatternBox()->text(), QString("1"));
    QTest::mouseClick(page->PatternOK(), Qt::LeftButton);
    QCOMPARE(page->WindowText(), Block("1", 1) + Block("2", 2));
    QCOMPARE(ShownLines(page->ResultsText()).first(), QString("Pattern: 1\t+1.00\t+.00\t"));
  }

  void typedNumberPicksPattern_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pattern");
    QTest::newRow("leading zero") << "03" << 3;
    QTest::newRow("last pattern") << "4" << 4;
    QTest::newRow("blanks around") << " 2 " << 2;
    QTest::newRow("plus sign") << "+2" << 2;
    QTest::newRow("half rounds to even, down") << "2.5" << 2;
    QTest::newRow("half rounds to even, up") << "3.5" << 4;
  }
  void typedNumberPicksPattern() {
    QFETCH(QString, typed);
    QFETCH(int, pattern);
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, typed);
    QVERIFY(dialogs_->Messages.empty());
    // The first line carries the box's text exactly as typed; the figures are the pattern's.
    QCOMPARE(page->WindowText(), Block(typed, pattern));
  }

  void leadingZeroBlockInFull() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "03");
    QCOMPARE(page->WindowText(), QString("Pattern: 03\t+.25\t-1.00\t\r\n"
                                         "---------------\r\n"
                                         "Response (A):\t+.95\t\r\n"
                                         "Desired  (D):\t+.00\t\r\n"
                                         "Error  (D-A):\t-.95\t\r\n"
                                         "=============================================\r\n"));
  }

  void refusedNumberChangesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << "0";
    QTest::newRow("one past the last") << "5";
    QTest::newRow("negative") << "-1";
    QTest::newRow("rounds to zero") << "0.4";
    QTest::newRow("rounds past the last") << "4.6";
    QTest::newRow("word") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("two numbers") << "1 2";
    QTest::newRow("trailing letter") << "2x";
    QTest::newRow("beyond 32 bits") << "99999999999";
    QTest::newRow("comma in the C locale") << "2,0";
  }
  void refusedNumberChangesNothing() {
    QFETCH(QString, typed);
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "2");
    const QString before = page->WindowText();
    state_->OutputUnits[1].Activity = 0.125;  // a forward pass would overwrite it

    Probe(page, typed);
    QCOMPARE(int(dialogs_->Messages.size()), 1);
    const ScriptedDialogs::Shown& shown = dialogs_->Messages.front();
    QCOMPARE(shown.Text, QString(kRefusal));
    QCOMPARE(shown.Title, QString("Pattern Number"));
    QCOMPARE(shown.Icon, MessageIcon::Exclamation);
    QCOMPARE(shown.Buttons, MessageButtons::Ok);
    QCOMPARE(page->WindowText(), before);
    QCOMPARE(page->PatternBox()->text(), typed);
    QCOMPARE(state_->OutputUnits[1].Activity, 0.125);

    // The page stays usable.
    Probe(page, "1");
    QCOMPARE(page->WindowText(), Block("1", 1) + before);
  }

  // A new training file read on the load-file page while this page stays open: until the setup
  // page builds a network for it, probing would present patterns the network has no room for.
  void newFileWithoutItsNetworkProbesNothing() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "1");
    const QString before = page->WindowText();
    const PatternFileResult read = ReadPatternText(*state_, "2 5 7 3  1 1 1 1 1 1 1  0 0 0 0 0 0 0  1 0 1 0 1 0 1  1 0 0 1 1 1", "wide.net");
    QVERIFY2(read.Ok, read.Message.c_str());
    state_->PatternFileName = "wide.net";  // as the load-file page stores it
    Probe(page, "3");
    QCOMPARE(int(dialogs_->Messages.size()), 1);
    QVERIFY(dialogs_->Messages.front().Text.contains("wide.net"));
    QCOMPARE(page->WindowText(), before);
  }

  void spinnerStaysWithinTheLoadedPatterns() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    ClickArrow(page, "DownArrow");
    QCOMPARE(page->PatternBox()->text(), QString("1"));
    for (int i = 0; i < 6; ++i) ClickArrow(page, "UpArrow");
    QCOMPARE(page->PatternBox()->text(), QString("4"));

    // A new pattern set of six patterns read while the page is open: the bound stays at four
    // until the page is loaded again.
    const PatternFileResult read =
        ReadPatternText(*state_, "1 1 2 6  1 0 0 1 0.25 -1 0 0 1 1 -1 -1  1 0 0 0 1 0", "six.net");
    QVERIFY2(read.Ok, read.Message.c_str());
    ClickArrow(page, "UpArrow");
    QCOMPARE(page->PatternBox()->text(), QString("4"));

    app_->Close(PageId::ProbeNetwork);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page = OpenPage();
    QVERIFY(page);
    for (int i = 0; i < 8; ++i) ClickArrow(page, "UpArrow");
    QCOMPARE(page->PatternBox()->text(), QString("6"));
  }

  void decimalSeparatorFollowsTheLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "3");
    const QStringList lines = Lines(page->WindowText());
    QCOMPARE(lines.value(0), QString("Pattern: 3\t+,25\t-1,00\t"));
    QCOMPARE(lines.value(2), QString("Response (A):\t+,95\t"));
  }

  void clearThenPrintGivesTheHeadingOnly() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "1");
    QTest::mouseClick(page->ClearText(), Qt::LeftButton);
    QVERIFY(page->ResultsText()->toPlainText().isEmpty());
    QTest::mouseClick(page->PrintResults(), Qt::LeftButton);
    QCOMPARE(int(printing_->Documents.size()), 1);
    const std::vector<PrintItem>& items = printing_->Documents.front().Items;
    QCOMPARE(int(items.size()), 3);
    QCOMPARE(items[0].Text, QString());
    QCOMPARE(items[1].Text, QString("Results Of Testing Distributed Memory On probe.net"));
    QCOMPARE(items[2].Text, QString());
  }

  void printItemsAndFonts() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "4");
    Probe(page, "2");
    // The user may edit the window; the print-out takes its text as it stands at the click.
    QTextCursor end(page->ResultsText()->document());
    end.movePosition(QTextCursor::End);
    page->ResultsText()->setTextCursor(end);
    QTest::keyClicks(page->ResultsText(), "my note");
    const QString shown = page->WindowText();
    QCOMPARE(shown, Block("2", 2) + Block("4", 4) + "my note");

    QTest::mouseClick(page->PrintResults(), Qt::LeftButton);
    QCOMPARE(int(printing_->Documents.size()), 1);
    const std::vector<PrintItem>& items = printing_->Documents.front().Items;
    QCOMPARE(int(items.size()), 3 + 13);
    for (const PrintItem& item : items) QCOMPARE(item.Type, PrintItem::Kind::Line);

    // An empty line in the printer's default font.
    QCOMPARE(items[0].Text, QString());
    QCOMPARE(items[0].FontFamily, QString());
    QCOMPARE(items[0].Bold, false);
    // The heading in Courier 10 bold, then an empty line with bold off.
    QCOMPARE(items[1].Text, QString("Results Of Testing Distributed Memory On probe.net"));
    QCOMPARE(items[1].FontFamily, QString("Courier"));
    QCOMPARE(items[1].PointSize, 10.0);
    QCOMPARE(items[1].Bold, true);
    QCOMPARE(items[2].Text, QString());
    QCOMPARE(items[2].FontFamily, QString("Courier"));
    QCOMPARE(items[2].Bold, false);
    // The window's lines unchanged, newest probe first, in Courier 10.
    const QStringList lines = Lines(shown);
    QCOMPARE(lines.size(), 13);
    for (int i = 0; i < lines.size(); ++i) {
      const PrintItem& item = items[static_cast<std::size_t>(3 + i)];
      QCOMPARE(item.Text, lines[i]);
      QCOMPARE(item.FontFamily, QString("Courier"));
      QCOMPARE(item.PointSize, 10.0);
      QCOMPARE(item.Bold, false);
    }
    QCOMPARE(items[3].Text, QString("Pattern: 2\t+.00\t+1.00\t"));
    QCOMPARE(items.back().Text, QString("my note"));
    // Printing leaves the window as it was.
    QCOMPARE(page->WindowText(), shown);
  }

  void printOutcome_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shown");
    QTest::newRow("printed") << true << QString() << false;
    QTest::newRow("cancelled") << false << QString() << false;
    QTest::newRow("failed") << false << QString("The printer \"Office\" could not be started.") << true;
  }
  void printOutcome() {
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(bool, shown);
    printing_->Answer = PrintOutcome{ok, message};
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "1");
    QTest::mouseClick(page->PrintResults(), Qt::LeftButton);
    QCOMPARE(int(printing_->Documents.size()), 1);
    QCOMPARE(int(dialogs_->Messages.size()), shown ? 1 : 0);
    if (shown) {
      QCOMPARE(dialogs_->Messages.front().Text, message);
      QCOMPARE(dialogs_->Messages.front().Icon, MessageIcon::Exclamation);
    }
    // The page is still usable: the text is kept and the next probe goes on top.
    QCOMPARE(page->WindowText(), Block("1", 1));
    Probe(page, "4");
    QCOMPARE(page->WindowText(), Block("4", 4) + Block("1", 1));
  }

  void closeFormUnloadsAndReopenStartsAfresh() {
    ProbeNetwork* page = OpenPage();
    QVERIFY(page);
    Probe(page, "2");
    // Opening again while open brings the same page forward with its text kept.
    QCOMPARE(app_->Open(PageId::ProbeNetwork), static_cast<QWidget*>(page));
    QCOMPARE(page->WindowText(), Block("2", 2));

    QTest::mouseClick(page->Command2(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!app_->IsOpen(PageId::ProbeNetwork));

    page = OpenPage();
    QVERIFY(page);
    QVERIFY(page->WindowText().isEmpty());
    QCOMPARE(page->PatternBox()->text(), QString("1"));
  }

  void registeredWithTheTrainer() {
    App app(*state_, *dialogs_);
    RegisterAllPages(app);
    QWidget* page = app.Open(PageId::ProbeNetwork);
    QVERIFY(qobject_cast<ProbeNetwork*>(page) != nullptr);
    app.Close(PageId::ProbeNetwork);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

QTEST_MAIN(TstProbeNetwork)
#include "tst_probe_network.moc"
