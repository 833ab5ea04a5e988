// Measures how fast the setup page trains compared with the engine on its own, with a printout
// every epoch on exclusive-or. Not a test of correctness and it asserts no time: it prints the
// figures, and is skipped unless QUORVEL_MEASURE=1 is set.
//
//   QUORVEL_MEASURE=1 QT_QPA_PLATFORM=offscreen ./tst_training_speed   (QUORVEL_MEASURE_EPOCHS=n: epochs per run)

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <ctime>
#include <vector>

#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_run.h"
#include "frame/dialogs.h"
#include "frame/locale_text.h"
#include "pages/app.h"
#include "pages/multilayer.h"

using namespace quorvel;

namespace {

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

// What a run costs without any window: the observer does nothing.
struct NullObserver : TrainingObserver {
  void RunStarted(bool, std::int32_t) override {}
  void EpochTick(std::int32_t) override {}
  void PrintedOut(const Printout&) override {}
  bool StopRequested() override { return false; }
  void RunEnded(const Printout&) override {}
};

// Processor time of this thread in seconds: other work on a busy machine does not count, the
// page's own drawing (on this thread) does.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void LoadXor(NetworkState& state) {
  if (!ReadPatternText(state, kXor, "xor.net")) qFatal("xor refused");
  state.PatternFileName = "xor.net";
  state.FreshStart = true;
  state.Random.SetSeedSource([] { return std::uint64_t{777}; });
}

double EngineEpochsPerSecond(const NetworkState& loaded, int epochs, int printEvery) {
  NetworkState state = loaded;
  TrainingEntries entries;
  entries.SweepsBox = std::to_string(epochs);
  entries.LRateBox = "0.50";
  entries.HiddenUnitsBox = "2";
  entries.PrintSweepsBox = std::to_string(printEvery);
  entries.MinErrorBox = "0.01";
  entries.StopAtAllHitsTicked = false;
  const double begin = ThreadSeconds();
  const ValidationResult checked = ValidateTrainingSetup(state, entries, UserSeparators());
  if (!checked) qFatal("entries refused");
  InitializeWeights(state);
  InitializeThresholds(state);
  NullObserver observer;
  RunTraining(state, observer, checked.ProgressMaximum);
  return epochs / (ThreadSeconds() - begin);
}

double PageEpochsPerSecond(int epochs, int printEvery) {
  NetworkState state;
  LoadXor(state);
  ScriptedDialogs dialogs;
  App app(state, dialogs);
  app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
  auto* page = app.Open(PageId::Multilayer);
  if (!QTest::qWaitForWindowExposed(page)) qFatal("page not shown");
  page->findChild<QLineEdit*>("SweepsBox")->setText(QString::number(epochs));
  page->findChild<QLineEdit*>("PrintSweepsBox")->setText(QString::number(printEvery));
  page->findChild<QCheckBox*>("Check1_1")->setChecked(false);
  auto* start = page->findChild<QPushButton*>("StartTraining");
  const double begin = ThreadSeconds();
  start->click();
  const double rate = epochs / (ThreadSeconds() - begin);
  if (state.EpochsDone != epochs || !dialogs.Messages.empty()) qFatal("the page's run did not complete");
  app.Close(PageId::Multilayer);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return rate;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

class TrainingSpeed : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void xorEpochsPerSecond_data() {
    QTest::addColumn<int>("printEvery");
    QTest::newRow("printout every epoch") << 1;
    QTest::newRow("printout every 100 epochs") << 100;
  }

  void xorEpochsPerSecond() {
    if (qEnvironmentVariable("QUORVEL_MEASURE") != QLatin1String("1"))
      QSKIP("measures speed only when QUORVEL_MEASURE=1 is set");
    QFETCH(int, printEvery);
    const int epochs = qEnvironmentVariableIntValue("QUORVEL_MEASURE_EPOCHS") > 0
                           ? qEnvironmentVariableIntValue("QUORVEL_MEASURE_EPOCHS")
                           : 500000;
    NetworkState loaded;
    LoadXor(loaded);
    AllocateNetwork(loaded);
    // The settings the page gives on load.
    loaded.NetworkType = "IntDev";
    loaded.RandomizeOrder = true;
    loaded.WeightStartMax = 0.1;
    loaded.WeightStartSign = "Both";
    loaded.ThresholdStartSign = "Both";
    std::vector<double> engine, page;
    for (int round = 0; round < 7; ++round) {
      engine.push_back(EngineEpochsPerSecond(loaded, epochs, printEvery));
      page.push_back(PageEpochsPerSecond(epochs, printEvery));
    }
    // Other work on the machine only ever slows a round down (caches, clock rate), so the best
    // round of each is the fairest comparison; the medians show the spread.
    const double engineBest = *std::max_element(engine.begin(), engine.end());
    const double pageBest = *std::max_element(page.begin(), page.end());
    const double engineMedian = Median(engine);
    const double pageMedian = Median(page);
    qInfo("xor, %d epochs, printout every %d, 7 rounds: engine alone best %.0f / median %.0f epochs per processor second, "
          "setup page best %.0f / median %.0f, page/engine best %.3f, median %.3f",
          epochs, printEvery, engineBest, engineMedian, pageBest, pageMedian, pageBest / engineBest,
          pageMedian / engineMedian);
  }
};

QTEST_MAIN(TrainingSpeed)
#include "tst_training_speed.moc"
