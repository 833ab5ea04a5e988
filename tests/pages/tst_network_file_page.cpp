// The network-file page as a user drives it: a network trained on the setup page, saved from the
// post-training menu and opened in a new session from the load-file page comes back on the setup
// page as the run left it, gives the same report and trains on to the same weights; a changed or
// missing pattern file is asked about, and a damaged network file is refused, leaving the state.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/network_file.h"
#include "engine/pattern_file.h"
#include "engine/results_report.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "frame/locale_text.h"
#include "pages/app.h"
#include "pages/network_file_page.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

using quorvel::testing::Child;
using quorvel::testing::Type;

// A radio button or check box reacts only on its indicator and label, so the centre of a wide one
// with a short text can miss. The click goes 6 pixels from the left edge at half height, which
// lands on the indicator. Other buttons take the click in their centre.
void Click(QAbstractButton* button) {
  const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// Runs the deletions that deleteLater has queued. The tests do not go back to the event loop
// between steps, so such pages would otherwise still exist when the next check looks.
void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// One session of the trainer: a state, scripted boxes and the pages.
struct Session {
  // Members are destroyed in reverse order, so Pages goes before the State and Dialogs it is built
  // on. Keep it declared last.
  NetworkState State;
  ScriptedDialogs Dialogs;
  std::unique_ptr<App> Pages;
  Session() {
    Pages = std::make_unique<App>(State, Dialogs);
    // A call to the exit handler does nothing here, so it cannot end the test process.
    Pages->ExitHandler = [] {};
    RegisterAllPages(*Pages);
  }
  // Closes every page id from 0 to kPageCount - 1, whether or not the test opened it, then runs
  // the queued deletions while State and Dialogs still exist.
  ~Session() {
    for (int id = 0; id < kPageCount; ++id) Pages->Close(static_cast<PageId>(id));
    Settle();
  }
  // The text of the latest message, or an empty string when there was none. The checks pass it to
  // QVERIFY2 so that a failure shows what the program said.
  QString Said() const { return Dialogs.Messages.empty() ? QString() : Dialogs.Messages.back().Text; }
};

// All seven flags are on, so the comparison of two reports covers every section the flags control.
const ReportSections kAll{true, true, true, true, true, true, true};

// Date and time are fixed because two reports are compared byte for byte, and the clock would make
// them differ.
ReportContext FixedContext() {
  ReportContext context;
  context.DateText = "1/2/2027";
  context.TimeText = "03:04:05";
  return context;
}

// The setup page's controls a user reads, one entry each.
QStringList SetupShows(QWidget* setup) {
  // The order of the entries matters, because a test changes one by its index: 0 to 4 are the
  // boxes, 5 to 13 the options, 14 and 15 the checks, 16 to 20 the Picture1 labels and 21 the file
  // label. An entry added before the labels shifts them.
  QStringList shown;
  for (const char* box : {"LRateBox", "MinErrorBox", "SweepsBox", "PrintSweepsBox", "HiddenUnitsBox"})
    shown << QString(box) + "=" + Child<QLineEdit>(setup, box)->text();
  for (const char* option : {"OptionDelta_0", "OptionDelta_1", "OptionDelta_2", "OptionDelta_3", "ConnectionYes",
                             "OptionRandom", "OptionFreeze", "OptionDefaultWts", "OptionDefaultBias"})
    shown << QString(option) + "=" + (Child<QRadioButton>(setup, option)->isChecked() ? "1" : "0");
  for (const char* check : {"Check1_0", "Check1_1"})
    shown << QString(check) + "=" + (Child<QCheckBox>(setup, check)->isChecked() ? "1" : "0");
  for (int i = 1; i <= 5; ++i) shown << Child<QLabel>(setup, QByteArray("Picture1_" + QByteArray::number(i)))->text();
  shown << Child<QLabel>(setup, "FileLabel")->text();
  return shown;
}

// The pattern group of a state, as text: what a refused opening must leave alone.
QString PatternsOf(const NetworkState& s) {
  // The name, the four counts and the built flag come first, so a change in any of them shows even
  // when the inputs are equal. Targets and weights are not part of this text.
  QString text = QString::fromStdString(s.PatternFileName) + QString(" %1 %2 %3 %4 %5:")
                                                                 .arg(s.NumOutputs)
                                                                 .arg(s.NumHidden)
                                                                 .arg(s.NumInputs)
                                                                 .arg(s.NumPatterns)
                                                                 .arg(s.NetworkBuiltForPatterns);
  // Patterns and inputs are counted from 1. Seventeen significant digits tell any two different
  // doubles apart, so equal text means equal values.
  for (int p = 1; p <= s.NumPatterns; ++p)
    for (int i = 1; i <= s.NumInputs; ++i) text += QString::number(s.InputPatterns(p, i), 'g', 17) + " ";
  return text;
}

}  // namespace

// Each test works in a temporary folder of its own that starts with just a copy of xor.net. Where
// a test uses two sessions, they share no state object, so what the second one knows has come
// through the files in that folder.
class NetworkFilePageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Sessions close all their windows in the middle of the run. By default Qt would take the last
    // closed window as a request to quit the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // Taken before init() first changes the current folder, so that cleanup() has a place to go
    // back to.
    home_ = QDir::currentPath();
  }
  // QTest calls this before each test function and again for each data row, so no row sees the
  // files another one saved.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QFile::copy(QString(QUORVEL_EXAMPLES) + "/xor.net", dir_->filePath("xor.net")));
    // The tests type bare names such as "trained" and expect the file in this folder, so the
    // current folder has to be set before a page is opened.
    QVERIFY(QDir::setCurrent(dir_->path()));
  }
  // The current folder is left first and deleted second, since some platforms do not remove a
  // folder that a process is working in.
  void cleanup() {
    QDir::setCurrent(home_);
    dir_.reset();
  }

  // typeOption is the object name of the radio button to click, direct adds a click on
  // ConnectionYes, and embed decides whether the pattern file goes into the network file.
  void savedAndOpenedInANewSessionItIsTheSameNetwork_data() {
    QTest::addColumn<QString>("typeOption");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("embed");
    QTest::newRow("value units, pattern file beside") << "OptionDelta_0" << false << false;
    QTest::newRow("sigmoid, direct, pattern file inside") << "OptionDelta_1" << true << true;
    QTest::newRow("hybrid, fixed order, inside") << "OptionDelta_3" << false << true;
  }

  // The first session stays alive to the end, because its setup page is used once more to train on
  // beside the second one.
  void savedAndOpenedInANewSessionItIsTheSameNetwork() {
    QFETCH(QString, typeOption);
    QFETCH(bool, direct);
    QFETCH(bool, embed);
    // Fixed order has no column of its own: it follows from the hybrid row, the only one that uses
    // OptionDelta_3.
    const bool fixedOrder = typeOption == "OptionDelta_3";

    Session first;
    Train(first, typeOption, direct, fixedOrder);
    QWidget* setup1 = first.Pages->Find(PageId::Multilayer);
    Click(Child<QPushButton>(setup1, "TestRecall"));
    QWidget* menu = first.Pages->Find(PageId::TestMultilayer);
    QVERIFY(menu);
    Click(Child<QPushButton>(menu, "NetworkFileButton"));
    QWidget* page = first.Pages->Find(PageId::NetworkFile);
    QVERIFY(page);
    QVERIFY(Child<QPushButton>(page, "SaveNetwork")->isEnabled());
    // The suggested name is that of the pattern file with the ending changed: xor.net gives
    // xor.qnet.
    QCOMPARE(Child<QLineEdit>(page, "NameBox")->text(), QString("xor.qnet"));
    if (embed) Click(Child<QCheckBox>(page, "EmbedPatterns"));
    // Typed without an ending, so the label checked below also shows that the page adds ".qnet".
    Type(Child<QLineEdit>(page, "NameBox"), "trained");
    Click(Child<QPushButton>(page, "SaveNetwork"));
    QVERIFY2(first.Dialogs.Messages.empty(), qPrintable(first.Said()));
    QCOMPARE(Child<QLabel>(page, "SavedLabel")->text(),
             QString(embed ? "Saved to \"trained.qnet\", with the pattern file." : "Saved to \"trained.qnet\"."));
    // Both snapshots are taken after Test Recall and before Continue Training, which would change
    // the weights and the figures they record.
    const std::string reportBefore = BuildResultsReport(first.State, kAll, FixedContext());
    const QStringList setupBefore = SetupShows(setup1);

    // A class gets the one file: alone in a folder of its own when the pattern file is inside.
    QString folder = dir_->path();
    if (embed) {
      QVERIFY(QDir(dir_->path()).mkdir("class"));
      folder = dir_->filePath("class");
      // The file is moved, not copied, into a folder without xor.net, so the opening can succeed
      // only with the patterns inside it. Without embed the folder stays as it was, with xor.net
      // beside the network file.
      QVERIFY(QFile::rename(dir_->filePath("trained.qnet"), folder + "/trained.qnet"));
    }

    Session second;
    QWidget* load = second.Pages->Open(PageId::LoadFile);
    QVERIFY(load);
    Click(Child<QPushButton>(load, "NetworkFileButton"));
    auto* opener = second.Pages->FindAs<NetworkFilePage>(PageId::NetworkFile);
    QVERIFY(opener);
    QVERIFY(!opener->SaveNetwork()->isEnabled());  // nothing trained in this session yet
    // The folder is set directly on both lists instead of by clicks, so that the file can then be
    // selected by name.
    opener->Dir1()->SetPath(folder);
    opener->File1()->SetPath(folder);
    QVERIFY(opener->File1()->SelectFile("trained.qnet"));
    Type(opener->NameBox(), "trained.qnet");
    Click(opener->OpenNetwork());
    QVERIFY2(second.Dialogs.Messages.empty(), qPrintable(second.Said()));
    Settle();

    // The setup page as the run left it; the load-file page and this page have closed.
    QVERIFY(!second.Pages->IsOpen(PageId::LoadFile));
    QVERIFY(!second.Pages->IsOpen(PageId::NetworkFile));
    QWidget* setup2 = second.Pages->Find(PageId::Multilayer);
    QVERIFY(setup2);
    // Train() sets FreshStart to true, so false here shows that the opened network counts as one
    // to continue.
    QVERIFY(!second.State.FreshStart);
    QCOMPARE(second.State.NetworkFileName, std::string("trained.qnet"));
    QVERIFY(Child<QPushButton>(setup2, "Continue")->isVisible());
    QVERIFY(Child<QPushButton>(setup2, "TestRecall")->isVisible());
    // The panel as the activation shows a network to continue: the run's figures, no change in SSE.
    QStringList expected = setupBefore;
    // Entry 18 is Picture1_3: 5 boxes, 9 options and 2 checks fill 0 to 15, and Picture1_1 takes
    // 16. It shows the change in SSE, which is blank after an opening, while all other entries
    // must match.
    expected[18] = QString();
    QCOMPARE(SetupShows(setup2), expected);

    // Test Recall records the responses; the report is the same, byte for byte.
    Click(Child<QPushButton>(setup2, "TestRecall"));
    QVERIFY(second.Pages->IsOpen(PageId::TestMultilayer));
    QCOMPARE(BuildResultsReport(second.State, kAll, FixedContext()), reportBefore);

    // Continue Training on both gives the same weights, bit for bit.
    for (QWidget* setup : {setup1, setup2}) {
      Type(Child<QLineEdit>(setup, "SweepsBox"), "40");
      Click(Child<QPushButton>(setup, "Continue"));
    }
    QVERIFY2(second.Dialogs.Messages.empty(), qPrintable(second.Said()));
    // The same empty record goes to both texts, so a difference between them can come only from
    // the two states.
    const PatternFileRecord none;
    QCOMPARE(second.State.EpochsDone, first.State.EpochsDone);
    QCOMPARE(NetworkFileText(second.State, none), NetworkFileText(first.State, none));
  }

  // The entry buttons sit in free space: inside the page, over no control the page places (the
  // ones still hidden included), and open the network-file page.
  void entryButtonsInFreeSpace_data() {
    // The page id travels as an int, a type QTest can store without a metatype declaration.
    QTest::addColumn<int>("page");
    QTest::newRow("load-file page") << static_cast<int>(PageId::LoadFile);
    QTest::newRow("post-training menu") << static_cast<int>(PageId::TestMultilayer);
  }
  void entryButtonsInFreeSpace() {
    QFETCH(int, page);
    Session s;
    QVERIFY(ReadPatternFile(s.State, dir_->filePath("xor.net").toStdString(), "xor.net").Ok);
    s.State.FreshStart = true;
    // The post-training menu is opened with the setup page already there, which is the page the
    // other tests reach it from.
    if (static_cast<PageId>(page) == PageId::TestMultilayer) s.Pages->Open(PageId::Multilayer);
    QWidget* host = s.Pages->Open(static_cast<PageId>(page));
    QVERIFY(host);
    auto* button = Child<QPushButton>(host, "NetworkFileButton");
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QString("Network File..."));
    QVERIFY(host->rect().contains(button->geometry()));
    // Only direct children are compared, because their geometry is in the same coordinates as the
    // button's. Hidden ones have a geometry too and are checked with the rest. Scroll bars and the
    // widget named "Corner" are left out.
    for (QWidget* other : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (other == button || qobject_cast<QScrollBar*>(other) || other->objectName() == "Corner") continue;
      QVERIFY2(!button->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
    }
    Click(button);
    QVERIFY(s.Pages->IsOpen(PageId::NetworkFile));
  }

  // The example a class gets: alone in a folder, it opens with the pattern file inside it, and
  // Test Recall finds every pattern a hit.
  void theExampleNetworkOpensAndRecallsEveryPattern() {
    // init() has put xor.net in the parent folder, so the example needs a folder where no pattern
    // file lies beside it.
    QVERIFY(QDir(dir_->path()).mkdir("alone"));
    const QString folder = dir_->filePath("alone");
    QVERIFY(QFile::copy(QString(QUORVEL_EXAMPLES) + "/xor-value.qnet", folder + "/xor-value.qnet"));
    Session s;
    Click(Child<QPushButton>(s.Pages->Open(PageId::LoadFile), "NetworkFileButton"));
    auto* page = s.Pages->FindAs<NetworkFilePage>(PageId::NetworkFile);
    page->Dir1()->SetPath(folder);
    page->File1()->SetPath(folder);
    QVERIFY(page->File1()->SelectFile("xor-value.qnet"));
    Type(page->NameBox(), "xor-value.qnet");
    Click(page->OpenNetwork());
    QVERIFY2(s.Dialogs.Messages.empty(), qPrintable(s.Said()));
    QWidget* setup = s.Pages->Find(PageId::Multilayer);
    QVERIFY(setup);
    QVERIFY(Child<QRadioButton>(setup, "OptionDelta_0")->isChecked());  // all value units
    QCOMPARE(Child<QLabel>(setup, "FileLabel")->text(), QString("Training: xor.net"));
    QCOMPARE(Child<QLabel>(setup, "Picture1_4")->text(), "  Hits: " + StandardNumberText(4));
    Click(Child<QPushButton>(setup, "TestRecall"));
    QVERIFY(s.Pages->IsOpen(PageId::TestMultilayer));
    QCOMPARE(int(s.State.Hits), 4);
    // Response and target must fall on the same side of 0.5: a response of 0.8 to a target of 1
    // passes, and so does 0.3 to a target of 0, while 0.4 to a target of 1 fails.
    for (int p = 1; p <= 4; ++p)
      QCOMPARE(s.State.OutputResponses(p, 1) > 0.5, s.State.TargetPatterns(p, 1) > 0.5);
  }

  void aChangedPatternFileIsAskedAboutAndCancelLeavesTheState() {
    {
      Session first;
      Train(first, "OptionDelta_1", false, false);
      SaveFromMenu(first, "xor-net");
    }
    {
      QFile patterns(dir_->filePath("xor.net"));
      QVERIFY(patterns.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // Still a well-formed file with 2 inputs and 4 patterns, but the targets are now 0, 1, 1, 1,
      // which is OR and not XOR. Neither the form nor the counts give the change away, so it has
      // to be found from the contents.
      patterns.write("1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n1\n");
    }
    Session second;
    // The header gives one output, one hidden unit, three inputs and one pattern. Three inputs
    // against the two of xor make it plain which file the state holds.
    QVERIFY(ReadPatternText(second.State, "1 1 3 1\n0 0 0\n1\n", "other.net").Ok);
    second.State.PatternFileName = "other.net";
    const QString before = PatternsOf(second.State);
    auto* page = qobject_cast<NetworkFilePage*>(second.Pages->Open(PageId::NetworkFile));
    QVERIFY(page);
    Type(page->NameBox(), "xor-net.qnet");
    // The answer must be queued before the click, because the question is asked and answered while
    // the click is being handled.
    second.Dialogs.MessageAnswers.push_back(DialogAnswer::Cancel);
    Click(page->OpenNetwork());
    QCOMPARE(second.Dialogs.Messages.size(), std::size_t(1));
    QVERIFY2(second.Said().contains("\"xor.net\" is not the one the network was trained on: its SHA-256 differs"),
             qPrintable(second.Said()));
    QCOMPARE(second.Dialogs.Messages.back().Buttons, MessageButtons::OkCancel);
    QCOMPARE(PatternsOf(second.State), before);
    QCOMPARE(second.State.PatternFileName, std::string("other.net"));
    // After Cancel the page stays open with the name still in its box, so the second click below
    // repeats the same opening.
    QVERIFY(second.Pages->IsOpen(PageId::NetworkFile));
    QVERIFY(!second.Pages->IsOpen(PageId::Multilayer));

    second.Dialogs.MessageAnswers.push_back(DialogAnswer::Ok);
    Click(page->OpenNetwork());
    Settle();
    QVERIFY(second.Pages->IsOpen(PageId::Multilayer));
    QCOMPARE(second.State.PatternFileName, std::string("xor.net"));
    QCOMPARE(second.State.NetworkFileName, std::string("xor-net.qnet"));
  }

  void aMissingPatternFileIsAskedFor() {
    {
      Session first;
      Train(first, "OptionDelta_0", false, false);
      SaveFromMenu(first, "xor");
    }
    // A rename keeps the bytes, so only the name is lost and the contents still match what the
    // network was trained on.
    QVERIFY(QFile::rename(dir_->filePath("xor.net"), dir_->filePath("renamed.net")));
    Session second;
    auto* page = qobject_cast<NetworkFilePage*>(second.Pages->Open(PageId::NetworkFile));
    Type(page->NameBox(), "xor.qnet");
    // An empty optional stands for a cancelled input box, which differs from an empty text that
    // was confirmed.
    second.Dialogs.InputAnswers.push_back(std::nullopt);  // cancelled: nothing happens
    Click(page->OpenNetwork());
    QCOMPARE(second.Dialogs.Inputs.size(), std::size_t(1));
    QVERIFY2(second.Dialogs.Inputs[0].Prompt.startsWith("The pattern file \"xor.net\" that the network was trained "
                                                         "on is not beside the network file."),
             qPrintable(second.Dialogs.Inputs[0].Prompt));
    QVERIFY(!second.Pages->IsOpen(PageId::Multilayer));
    QCOMPARE(second.State.NumPatterns, 0);

    second.Dialogs.InputAnswers.push_back(QString("renamed.net"));  // the same bytes under another name
    Click(page->OpenNetwork());
    Settle();
    QVERIFY2(second.Dialogs.Messages.empty(), qPrintable(second.Said()));
    QVERIFY(second.Pages->IsOpen(PageId::Multilayer));
    // The state takes the name the user gave, not the one the network was trained under.
    QCOMPARE(second.State.PatternFileName, std::string("renamed.net"));
    QCOMPARE(second.State.NumPatterns, 4);
  }

  void aDamagedNetworkFileIsRefusedWithItsLine() {
    {
      QFile bad(dir_->filePath("bad.qnet"));
      QVERIFY(bad.open(QIODevice::WriteOnly));
      bad.write("quorvel-network 1\nnetwork-type IntDev\ninputs 2\nhidden two\n");
    }
    Session second;
    QVERIFY(ReadPatternText(second.State, "1 1 3 1\n0 0 0\n1\n", "other.net").Ok);
    auto* page = qobject_cast<NetworkFilePage*>(second.Pages->Open(PageId::NetworkFile));
    Type(page->NameBox(), "bad.qnet");
    Click(page->OpenNetwork());
    QCOMPARE(second.Dialogs.Messages.size(), std::size_t(1));
    QCOMPARE(second.Said(),
             QString("The network file \"bad.qnet\", line 4: \"hidden\" \"two\" is not a whole number."));
    // Three inputs come from other.net. The damaged file had already given "inputs 2" before its
    // bad line, so a 2 here would mean that a refused file had been stored in part.
    QCOMPARE(second.State.NumInputs, 3);
    QVERIFY(second.Pages->IsOpen(PageId::NetworkFile));
  }

 private:
  // The load-file page's hand-over, then a run on the setup page from a fixed seed.
  void Train(Session& s, const QString& typeOption, bool direct, bool fixedOrder) {
    const QString path = dir_->filePath("xor.net");
    QVERIFY(ReadPatternFile(s.State, path.toStdString(), "xor.net").Ok);
    s.State.PatternFileName = "xor.net";
    // The state holds the bare file name, while the pages are given the full path separately.
    s.Pages->SetPatternFilePath(path);
    s.State.FreshStart = true;
    // The seed must be set before Start Training, so that the run draws the same numbers each time
    // the test runs.
    s.State.Random.SetFixedSeed(99);
    QWidget* setup = s.Pages->Open(PageId::Multilayer);
    QVERIFY(setup);
    Click(Child<QRadioButton>(setup, typeOption.toLatin1().constData()));
    if (direct) Click(Child<QRadioButton>(setup, "ConnectionYes"));
    if (fixedOrder) Click(Child<QRadioButton>(setup, "OptionNotRandom"));
    Type(Child<QLineEdit>(setup, "SweepsBox"), "300");
    // 300 is not a multiple of 70: four intervals end at sweep 280, and the run stops 20 sweeps
    // into the fifth.
    Type(Child<QLineEdit>(setup, "PrintSweepsBox"), "70");
    Click(Child<QCheckBox>(setup, "Check1_1"));  // train the whole 300 epochs
    Click(Child<QPushButton>(setup, "StartTraining"));
    QVERIFY2(s.Dialogs.Messages.empty(), qPrintable(s.Said()));
    QCOMPARE(s.State.EpochsDone, 300);
  }

  // Needs a session that Train() has run on, since it starts from the open setup page. The name is
  // given without its ending: "xor" must produce xor.qnet in the test's folder.
  void SaveFromMenu(Session& s, const QString& name) {
    Click(Child<QPushButton>(s.Pages->Find(PageId::Multilayer), "TestRecall"));
    Click(Child<QPushButton>(s.Pages->Find(PageId::TestMultilayer), "NetworkFileButton"));
    auto* page = s.Pages->FindAs<NetworkFilePage>(PageId::NetworkFile);
    QVERIFY(page);
    Type(page->NameBox(), name);
    Click(page->SaveNetwork());
    QVERIFY2(s.Dialogs.Messages.empty(), qPrintable(s.Said()));
    QVERIFY(QFileInfo::exists(dir_->filePath(name + ".qnet")));
  }

  QString home_;
  // Replaced for each test; destroying the object also deletes the folder and its files from the
  // disk.
  std::unique_ptr<QTemporaryDir> dir_;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(NetworkFilePageTest)
#include "tst_network_file_page.moc"
