// Pacing a run from the Explore page: a paused, stepped and resumed run with a fixed seed ends
// bit for bit as an unpaused one; a pattern step shows the network after that pattern's update
// while the run and the setup page's panel stay at the epoch; Stop Training, Escape, closing or
// hiding the page end a pause as they should.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <QListWidget>

#include "explore/explore.h"
#include "explore/explore_runs.h"
#include "explore/explore_views.h"
#include "explore/epoch_record.h"
#include "explore/pace.h"
#include "pages/multilayer.h"
#include "explore_fixture.h"
#include "page_test_support.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

const char* const kXor = "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0";
constexpr std::uint64_t kSeed = 4242;

// The setup page for a run of `epochs` epochs on the fixed seed, printing every `print` epochs,
// patterns in a new random order each epoch (so the generator's sequence matters).
Multilayer* SetUp(ExploreFixture& f, int epochs, int print) {
  auto* setup = qobject_cast<Multilayer*>(f.app.Open(PageId::Multilayer));
  Child<QRadioButton>(setup, "OptionRandom")->click();
  Type(Child<QLineEdit>(setup, "SweepsBox"), QString::number(epochs));
  Type(Child<QLineEdit>(setup, "PrintSweepsBox"), QString::number(print));
  Type(Child<QLineEdit>(setup, "MinErrorBox"), "0");  // no all-hits end: the epoch limit ends it
  f.state.Random.SetFixedSeed(kSeed);
  return setup;
}

// Each time the run waits for the user, the next action of `script` is posted (so it runs from
// the event loop, as a click would); past its end, Resume.
void Script(RunPace* pace, std::vector<std::function<void()>> script) {
  auto next = std::make_shared<std::size_t>(0);
  QObject::connect(pace, &RunPace::ShowHeld, pace, [pace, script, next] {
    const std::size_t k = (*next)++;
    QTimer::singleShot(0, pace, [pace, script, k] {
      if (k < script.size()) script[k]();
      else if (pace->Paused()) Child<QPushButton>(pace, "PauseRun")->click();
    });
  });
}

std::string UnpacedRun(int epochs, int print) {
  ExploreFixture f;
  if (!f.Load(kXor)) return "not loaded";
  Multilayer* setup = SetUp(f, epochs, print);
  if (f.OpenExplore() == nullptr) return "no page";
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  return TrainedBits(f.state);
}

QStringList PanelTexts(Multilayer* setup) {
  QStringList texts;
  for (int i = 1; i <= 5; ++i) texts << Child<QLabel>(setup, QByteArray("Picture1_" + QByteArray::number(i)))->text();
  return texts;
}

}  // namespace

class ExplorePaceTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }
  void pausedRunEndsAsUnpaused_data();
  void pausedRunEndsAsUnpaused();
  void patternStepShowsTheUpdateNotTheRun();
  void pauseEnds_data();
  void pauseEnds();
  void newProblemClearsEveryView();
  void runsOfTheOldProblemEndingAfterANewOneAreNotShown();
  void everyEpochRecorded();
};

void ExplorePaceTest::pausedRunEndsAsUnpaused_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("paused, stepped by epochs and patterns, resumed") << "steps";
  QTest::newRow("paused by the space key, resumed by it") << "keys";
  QTest::newRow("paced at 1000 epochs a second") << "paced";
}

// The run with its waits and steps trains the same network, to the last bit of every weight and
// of the SSE history, as a run nobody held up.
void ExplorePaceTest::pausedRunEndsAsUnpaused() {
  QFETCH(QString, how);
  const int epochs = 40, print = 3;
  const std::string expected = UnpacedRun(epochs, print);
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  Multilayer* setup = SetUp(f, epochs, print);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  RunPace* pace = page->Pace();
  std::vector<std::int32_t> heldAt;
  QObject::connect(pace, &RunPace::ShowHeld, page, [&] { heldAt.push_back(pace->HeldEpoch()); });
  auto stepEpoch = [pace] { Child<QPushButton>(pace, "StepEpoch")->click(); };
  auto stepPattern = [pace] { Child<QPushButton>(pace, "StepPattern")->click(); };
  // A choice of what the views show between two steps.
  auto patternThenStep = [page, stepPattern] {
    Child<QSpinBox>(page, "PatternBox")->setValue(3);
    stepPattern();
  };
  if (how == "paced") {
    pace->SetEpochsPerSecond(1000);
  } else if (how == "keys") {
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    QTest::keyClick(page, Qt::Key_Space);
    QVERIFY(pace->Paused());
    Script(pace, {[page] { QTest::keyClick(page, Qt::Key_Right); }, [page] { QTest::keyClick(page, Qt::Key_Space); }});
  } else {
    Child<QPushButton>(pace, "PauseRun")->click();
    Script(pace, {stepEpoch, stepPattern, patternThenStep, stepPattern, stepPattern, stepEpoch,
                  [pace] { Child<QPushButton>(pace, "PauseRun")->click(); }});
  }
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, epochs);
  QCOMPARE(TrainedBits(f.state), expected);
  if (how == "steps") {
    // Held after epoch 1, one epoch stepped, then four pattern steps (the fourth, the last of
    // xor's patterns, lets the run train epoch 3) and a last epoch step.
    QCOMPARE(heldAt, (std::vector<std::int32_t>{1, 2, 2, 2, 2, 3, 4}));
  } else if (how == "keys") {
    QCOMPARE(heldAt, (std::vector<std::int32_t>{1, 2}));
  } else {
    QVERIFY(heldAt.empty());
  }
}

// After a pattern step the views show the network as that one update left it: not the held
// epoch's network, not the run's next epoch, and the setup page's panel keeps its printout.
void ExplorePaceTest::patternStepShowsTheUpdateNotTheRun() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  Multilayer* setup = SetUp(f, 10, 1);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Diagram);
  RunPace* pace = page->Pace();
  Child<QPushButton>(pace, "PauseRun")->click();
  auto weights = [page] {
    std::vector<double> w;
    for (const NetworkDiagram::Connection& c : page->Diagram()->Connections()) w.push_back(c.Weight);
    return w;
  };
  std::vector<double> held, afterStep;
  std::string bitsHeld, bitsAfterStep;
  QStringList panelHeld, panelAfterStep;
  QString status;
  int stepped = 0;
  Script(pace, {[&] {
                  page->Diagram()->Layout(page->Diagram()->size());
                  held = weights();
                  bitsHeld = TrainedBits(f.state);
                  panelHeld = PanelTexts(setup);
                  Child<QPushButton>(pace, "StepPattern")->click();
                },
                [&] {
                  page->Diagram()->Layout(page->Diagram()->size());
                  afterStep = weights();
                  bitsAfterStep = TrainedBits(f.state);
                  panelAfterStep = PanelTexts(setup);
                  stepped = pace->LastSteppedPattern();
                  status = Child<QLabel>(pace, "PaceStatus")->text();
                  Child<QPushButton>(pace, "PauseRun")->click();
                }});
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, 10);
  QVERIFY(!held.empty());
  QCOMPARE(afterStep.size(), held.size());
  QVERIFY2(afterStep != held, "the diagram did not change with the pattern step");
  QCOMPARE(bitsAfterStep, bitsHeld);
  QCOMPARE(panelAfterStep, panelHeld);
  QCOMPARE(panelHeld.front(), QString("Epochs: 1"));
  QVERIFY(stepped >= 1 && stepped <= 4);
  QVERIFY2(status.contains("after pattern " + QString::number(stepped)), qPrintable(status));
}

void ExplorePaceTest::pauseEnds_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("epochs");
  QTest::newRow("Stop Training ends the run at the held epoch") << "stop" << 1;
  QTest::newRow("Escape on the Explore page ends it there") << "escape" << 1;
  QTest::newRow("closing the page resumes the run at full pace") << "close" << 200;
  QTest::newRow("hiding the page resumes it too") << "hide" << 200;
}

void ExplorePaceTest::pauseEnds() {
  QFETCH(QString, how);
  QFETCH(int, epochs);
  ExploreFixture f;
  QVERIFY(f.Load(kXor));
  Multilayer* setup = SetUp(f, 200, 10);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QPointer<Explore> alive(page);
  Child<QPushButton>(page, "PauseRun")->click();
  Script(page->Pace(), {[&] {
    if (how == "stop") QTest::mouseClick(Child<QPushButton>(setup, "StopTraining"), Qt::LeftButton);
    if (how == "escape") QTest::keyClick(Child<QSpinBox>(page, "PatternBox"), Qt::Key_Escape);
    if (how == "close") page->close();
    if (how == "hide") page->hide();
  }});
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  QCOMPARE(f.state.EpochsDone, epochs);
  // The setup page is as after any run: Start Training and Continue take clicks again.
  QVERIFY(Child<QPushButton>(setup, "Continue")->isVisible());
  QVERIFY(!Child<QPushButton>(setup, "StopTraining")->isVisible());
  if (how == "close") {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.app.IsOpen(PageId::Explore));
  }
}

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

}  // namespace

// Read xor, train, read another problem (as the load-file page counts it): no view and no file
// the page hands out shows xor's numbers; once the new problem is trained, everything is of it.
void ExplorePaceTest::newProblemClearsEveryView() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor, "xor.net"));
  ++f.state.ProblemsRead;
  Multilayer* setup = SetUp(f, 60, 7);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  f.app.Open(PageId::TestMultilayer);  // records the responses
  QApplication::processEvents();
  QTemporaryDir dir;
  const QString history = dir.filePath("h.csv"), every = dir.filePath("e.csv"), responses = dir.filePath("r.csv");
  page->ShowView(Explore::ViewId::Curve);
  QVERIFY(page->SaveHistoryTo(history) && page->SaveEveryEpochTo(every) && page->SaveResponsesTo(responses));
  QVERIFY(ReadAll(history).contains("\r\n60,"));
  QVERIFY(ReadAll(every).contains("\r\n60,"));
  QCOMPARE(ReadAll(responses).count("\r\n"), 5);
  for (Explore::ViewId v :
       {Explore::ViewId::Weights, Explore::ViewId::Fields, Explore::ViewId::Tree, Explore::ViewId::Map}) {
    page->ShowView(v);
    QApplication::processEvents();
    const QString numbers = dir.filePath(QStringLiteral("n%1.csv").arg(static_cast<int>(v)));
    QVERIFY(page->SaveNumbersTo(numbers));
    QVERIFY2(ReadAll(numbers).count("\r\n") > 1, qPrintable(numbers));
  }

  // The other problem: two inputs and one output as xor, so xor's weights would still fit it.
  f.app.Close(PageId::TestMultilayer);
  QVERIFY(f.Load("1 2 2 3  0.5 0.5  -1 1  1 -1  1 0 1", "other.net"));
  ++f.state.ProblemsRead;
  page->RefreshViews();
  for (Explore::ViewId v : {Explore::ViewId::Diagram, Explore::ViewId::Surface, Explore::ViewId::Weights,
                            Explore::ViewId::Fields, Explore::ViewId::Tree, Explore::ViewId::Map}) {
    page->ShowView(v);
    QApplication::processEvents();
    QVERIFY2(page->View(v)->Cleared(), qPrintable(QString::number(static_cast<int>(v))));
  }
  // The tables of numbers of the hidden-layer views are of the old network too: their header only.
  for (Explore::ViewId v :
       {Explore::ViewId::Weights, Explore::ViewId::Fields, Explore::ViewId::Tree, Explore::ViewId::Map}) {
    page->ShowView(v);
    QApplication::processEvents();
    const QString numbers = dir.filePath(QStringLiteral("n%1.csv").arg(static_cast<int>(v)));
    QVERIFY(page->SaveNumbersTo(numbers));
    QVERIFY2(ReadAll(numbers).count("\r\n") == 1, ReadAll(numbers).constData());
  }
  page->ShowView(Explore::ViewId::Curve);
  QVERIFY(page->Curve()->Points().empty());
  QVERIFY(page->Curve()->Record().Empty());
  QVERIFY(page->SaveHistoryTo(history) && page->SaveEveryEpochTo(every) && page->SaveResponsesTo(responses));
  QCOMPARE(ReadAll(history), QByteArray("Epoch,Total SSE\r\n"));
  QCOMPARE(ReadAll(every), QByteArray("Epoch,Total SSE\r\n"));
  QCOMPARE(ReadAll(responses).count("\r\n"), 1);

  // Trained, the new problem's run is all there is.
  Type(Child<QLineEdit>(setup, "SweepsBox"), "25");
  QTest::mouseClick(Child<QPushButton>(setup, "StartTraining"), Qt::LeftButton);
  page->RefreshViews();
  QVERIFY(!page->Diagram()->Cleared() && !page->Surface()->Cleared());
  QCOMPARE(page->Curve()->Record().FirstEpoch(), 1);
  QCOMPARE(page->Curve()->Record().LastEpoch(), 25);
  QCOMPARE(page->Curve()->Points().back().Epoch, 25.0);
}

// Repeated runs started on xor that end after another problem was read are xor's: the runs
// view and the seeds to load stay empty, as they would had the runs ended before the read.
void ExplorePaceTest::runsOfTheOldProblemEndingAfterANewOneAreNotShown() {
  ExploreFixture f;
  QVERIFY(f.Load(kXor, "xor.net"));
  ++f.state.ProblemsRead;
  SetUp(f, 150, 10);
  Explore* page = f.OpenExplore();
  QVERIFY(page);
  page->ShowView(Explore::ViewId::Runs);
  Child<QSpinBox>(page, "RunsBox")->setValue(6);
  QTest::mouseClick(Child<QPushButton>(page, "TrainRuns"), Qt::LeftButton);
  QVERIFY(page->Batch()->Running());
  // The batch reports only from the event loop, so it cannot have ended before this read.
  QVERIFY(f.Load("1 2 2 3  0.5 0.5  -1 1  1 -1  1 0 1", "other.net"));
  ++f.state.ProblemsRead;
  page->Batch()->Wait();
  QVERIFY(!page->Batch()->Running());
  QVERIFY(page->Runs()->Outcomes().empty());
  QCOMPARE(Child<QListWidget>(page, "StuckSeeds")->count(), 0);
}

// The record keeps every epoch, then folds into buckets of fixed memory that keep each span's
// lowest and highest SSE, so a single spike survives any folding; epochs are written as integers.
void ExplorePaceTest::everyEpochRecorded() {
  EpochRecord record;
  record.RunStarts(0);
  const std::int64_t epochs = EpochRecord::kEveryEpochUpTo * 2 + 12345;
  const std::int64_t spike = 1'234'567, dip = 2'000'001;
  for (std::int64_t e = 1; e <= epochs; ++e) record.Add(e, e == spike ? 50.0 : e == dip ? -1.0 : 1.0 / double(e));
  QVERIFY(record.Folded());
  QCOMPARE(record.LastEpoch(), epochs);
  QVERIFY(record.Spans().size() <= std::size_t(EpochRecord::kBuckets));
  double low = 0, high = 0;
  QVERIFY(record.Range(spike - 3, spike + 3, low, high));
  QCOMPARE(high, 50.0);
  QVERIFY(record.Range(1, epochs, low, high));
  QCOMPARE(low, -1.0);
  QCOMPARE(high, 50.0);
  QVERIFY(record.Range(epochs, epochs, low, high));
  QVERIFY(high <= 1.0 / double(epochs - record.Width()));
  const std::string csv = record.Csv();
  QVERIFY(csv.rfind("First epoch,Last epoch,Lowest total SSE,Highest total SSE\r\n1,", 0) == 0);
  QVERIFY(csv.find("e+") == std::string::npos);
  QVERIFY(csv.find("," + std::to_string(epochs) + ",") != std::string::npos);

  // Unfolded: one row per epoch; a continued run goes on, a fresh one starts again.
  EpochRecord small;
  small.RunStarts(0);
  for (int e = 1; e <= 3; ++e) small.Add(e, 0.5 * e);
  small.RunStarts(3);
  small.Add(4, 2.0);
  QCOMPARE(small.Csv(), std::string("Epoch,Total SSE\r\n1,0.5\r\n2,1\r\n3,1.5\r\n4,2\r\n"));
  small.RunStarts(0);
  QVERIFY(small.Empty());
}

QTEST_MAIN(ExplorePaceTest)
#include "tst_explore_pace.moc"
