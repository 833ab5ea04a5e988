// The Explore page's costs: the decision surface of a 2-40-1 network (128 x 128 cells), a live
// redraw of the error curve of a long run and of the diagram of a large network, and training
// xor with a printout every epoch through the setup page with the Explore page closed and open
// on each of its views, side by side in one run; spirals 2-40-1 and 64-100-10 on 1797 patterns
// with the page closed and open on each view of the hidden layer.
//
//   QT_QPA_PLATFORM=offscreen taskset -c 2 ./build/bench/explore_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "bench/bench_networks.h"
#include "engine/network_view.h"
#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "explore/explore.h"
#include "explore/explore_views.h"
#include "pages/multilayer.h"

namespace quorvel {
namespace {

// The spirals example with 40 sigmoid hidden units and start weights in -1..1.
void BuildSpirals(NetworkState& s) {
  const PatternFileResult read = ReadPatternFile(s, QUORVEL_EXAMPLES "/spirals.net");
  if (!read.Ok) std::abort();
  s.NumHidden = 40;
  AllocateNetwork(s);
  s.NetworkType = std::string(kIntDev);
  ApplyNetworkType(s);
  s.WeightStartMin = 0.0;
  s.WeightStartMax = 1.0;
  s.WeightStartSign = std::string(kSignBoth);
  s.ThresholdStartMin = 0.0;
  s.ThresholdStartMax = 0.5;
  s.ThresholdStartSign = std::string(kSignBoth);
  s.Random.SetFixedSeed(7);
  InitializeWeights(s);
  InitializeThresholds(s);
}

// The engine's part: 128 x 128 forward passes into the view's buffers.
void BM_Surface_2_40_1_Engine(benchmark::State& bench) {
  NetworkState s;
  BuildSpirals(s);
  NetworkView view;
  SurfaceRequest request;
  request.HeldInputs.assign(3, 0.0);
  request.XMin = request.YMin = -1.1;
  request.XMax = request.YMax = 1.1;
  std::vector<double> cells;
  for (auto _ : bench) {
    view.Prepare(s);
    view.ComputeSurface(s, request, cells);
    benchmark::DoNotOptimize(cells.data());
  }
  bench.SetItemsProcessed(bench.iterations() * 128 * 128);
}
BENCHMARK(BM_Surface_2_40_1_Engine)->Unit(benchmark::kMillisecond);

// What a live redraw computes: the surface, its colour map and the pattern dots.
void BM_Surface_2_40_1_View(benchmark::State& bench) {
  NetworkState s;
  BuildSpirals(s);
  NetworkView view;
  DecisionSurface surface;
  surface.resize(640, 560);
  for (auto _ : bench) surface.Refresh(s, view, Layer::Output, 1, 1, 2, 1);
}
BENCHMARK(BM_Surface_2_40_1_View)->Unit(benchmark::kMillisecond);

// What a live redraw of the error curve draws 200000 printouts into: the live points (thinned
// to at most ErrorCurve::kMostLivePoints), one column at a time, on an image the page's size.
void BM_CurveRedraw(benchmark::State& bench) {
  ErrorCurve curve;
  curve.resize(640, 560);
  curve.RunStarted();
  for (int epoch = 1; epoch <= 200000; ++epoch) curve.AddPrintout(epoch, 1.0 / (1.0 + 1e-3 * epoch) + 1e-3 * (epoch % 7));
  QImage image(curve.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : bench) {
    image.fill(Qt::white);
    QPainter painter(&image);
    curve.Render(painter, curve.size());
  }
}
BENCHMARK(BM_CurveRedraw)->Unit(benchmark::kMillisecond);

// One live redraw of the network diagram of 784-100-10 (79,400 connections, of which the 3000
// widest are drawn), on an image the page's size. Argument: 0 takes the network in (Refresh), 1
// paints what was taken in, 2 does both, as a live redraw does.
void BM_DiagramRefresh_784_100_10(benchmark::State& bench) {
  const auto s = bench::MakeBenchNetwork(bench::kImages, kIntDev);
  // The response tables a pattern file brings, which the view asks for.
  s->OutputResponses.Allocate(s->NumPatterns, s->NumOutputs);
  s->HiddenResponses.Allocate(s->NumPatterns, s->NumHidden);
  NetworkView view;
  NetworkDiagram diagram;
  diagram.resize(640, 560);
  QImage image(diagram.size(), QImage::Format_ARGB32_Premultiplied);
  diagram.Refresh(*s, view, 1);
  for (auto _ : bench) {
    if (bench.range(0) != 1) diagram.Refresh(*s, view, 1);
    if (bench.range(0) == 0) continue;
    image.fill(Qt::white);
    QPainter painter(&image);
    diagram.Render(painter, diagram.size());
  }
  if (diagram.Connections().size() != NetworkDiagram::kMostConnections)
    bench.SkipWithError("the diagram did not take the network in");
}
BENCHMARK(BM_DiagramRefresh_784_100_10)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Epochs of the xor run: long enough (about 1.5 s on a Zen 5) that an open page redraws its
// view at least 20 times at its shortest interval, so live redraws are measured, not one.
constexpr int kXorEpochs = 6'000'000;

// kXorEpochs epochs of xor (2 sigmoid hidden units, rate 0.5, a printout every epoch, only the
// epoch limit) started on the setup page, the Explore page closed (-1) or open on view 0..2 at
// full pace; "redraws" counts the views computed during a run.
void BM_TrainXorPrintEveryEpoch(benchmark::State& bench) {
  NetworkState s;
  ScriptedDialogs dialogs;
  App app(s, dialogs);
  RegisterAllPages(app);
  if (!ReadPatternText(s, "1 2 2 4  0 0 0 1 1 0 1 1  0 1 1 0", "xor.net").Ok) std::abort();
  s.PatternFileName = "xor.net";
  s.FreshStart = true;
  auto* setup = qobject_cast<Multilayer*>(app.Open(PageId::Multilayer));
  setup->findChild<QLineEdit*>("SweepsBox")->setText(QString::number(kXorEpochs));
  setup->findChild<QLineEdit*>("PrintSweepsBox")->setText("1");
  setup->findChild<QCheckBox*>("Check1_1")->setChecked(false);
  const int view = static_cast<int>(bench.range(0));
  Explore* explore = nullptr;
  if (view >= 0) {
    explore = qobject_cast<Explore*>(app.Open(PageId::Explore));
    explore->ShowView(static_cast<Explore::ViewId>(view));
  }
  QApplication::processEvents();
  auto* start = setup->findChild<QPushButton*>("StartTraining");
  s.Random.SetFixedSeed(11);
  const int computedBefore = explore != nullptr ? explore->ComputeCount() : 0;
  for (auto _ : bench) {
    start->click();
    if (s.EpochsDone != kXorEpochs) bench.SkipWithError("the run did not train every epoch");
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(kXorEpochs));
  if (explore != nullptr)
    bench.counters["redraws"] = benchmark::Counter(explore->ComputeCount() - computedBefore, benchmark::Counter::kAvgIterations);
  app.Close(PageId::Explore);
  app.Close(PageId::Multilayer);
  QApplication::processEvents();
}
BENCHMARK(BM_TrainXorPrintEveryEpoch)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pattern text of `patterns` patterns of `inputs` inputs in 0..1 and one-of-`classes` targets,
// from a fixed generator (the digits table's shape without the table).
std::string OneOfNPatterns(int inputs, int classes, int patterns) {
  std::string text = std::to_string(classes) + " 2 " + std::to_string(inputs) + " " + std::to_string(patterns) + "\n";
  std::uint32_t x = 2463534242u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int p = 0; p < patterns; ++p) {
    for (int i = 0; i < inputs; ++i) text += std::to_string(next() % 17 / 16.0).substr(0, 6) + ' ';
    text += '\n';
  }
  for (int p = 0; p < patterns; ++p) {
    for (int c = 0; c < classes; ++c) text += c == p % classes ? "1 " : "0 ";
    text += '\n';
  }
  return text;
}

// Training through the setup page with a printout every epoch, the Explore page closed (-1) or
// open on one view (its ViewId): arguments view, then 0 for spirals 2-40-1 (20000 epochs) or 1
// for 64-100-10 on 1797 patterns (400 epochs). The cost of a view is its time over the closed one's.
void BM_TrainWithHiddenViews(benchmark::State& bench) {
  NetworkState s;
  ScriptedDialogs dialogs;
  App app(s, dialogs);
  RegisterAllPages(app);
  const bool digits = bench.range(1) == 1;
  if (digits) {
    if (!ReadPatternText(s, OneOfNPatterns(64, 10, 1797), "digits.net").Ok) std::abort();
  } else if (!ReadPatternFile(s, QUORVEL_EXAMPLES "/spirals.net").Ok) {
    std::abort();
  }
  s.PatternFileName = digits ? "digits.net" : "spirals.net";
  s.FreshStart = true;
  AllocateNetwork(s);
  auto* setup = qobject_cast<Multilayer*>(app.Open(PageId::Multilayer));
  const int epochs = digits ? 400 : 20000;
  setup->findChild<QRadioButton*>("OptionDelta_1")->click();
  setup->findChild<QLineEdit*>("HiddenUnitsBox")->setText(digits ? "100" : "40");
  setup->findChild<QLineEdit*>("SweepsBox")->setText(QString::number(epochs));
  setup->findChild<QLineEdit*>("PrintSweepsBox")->setText("1");
  setup->findChild<QCheckBox*>("Check1_1")->setChecked(false);
  const int view = static_cast<int>(bench.range(0));
  if (view >= 0) {
    auto* explore = qobject_cast<Explore*>(app.Open(PageId::Explore));
    explore->resize(1280, 780);
    explore->ShowView(static_cast<Explore::ViewId>(view));
  }
  QApplication::processEvents();
  auto* start = setup->findChild<QPushButton*>("StartTraining");
  for (auto _ : bench) {
    s.Random.SetFixedSeed(11);
    s.FreshStart = true;
    start->click();
    if (s.EpochsDone != epochs) bench.SkipWithError("the run did not train every epoch");
  }
  bench.SetItemsProcessed(bench.iterations() * epochs);
  app.Close(PageId::Explore);
  app.Close(PageId::Multilayer);
  QApplication::processEvents();
}
BENCHMARK(BM_TrainWithHiddenViews)
    ->ArgsProduct({{-1, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
