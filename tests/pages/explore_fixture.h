#pragma once
// What the Explore page's run tests share: the program's pages over one state, a network read
// from a pattern text, and the trained network's numbers as bits, for bit-for-bit comparisons.

#include <QtTest>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/pattern_file.h"
#include "frame/dialogs.h"
#include "pages/app.h"
#include "explore/explore.h"
#include "explore/picture_export.h"

namespace quorvel::testing {

struct ExploreFixture {
  NetworkState state;
  ScriptedDialogs dialogs;
  App app{state, dialogs};
  ExploreFixture() {
    RegisterAllPages(app);
    app.ExitHandler = [] {};
  }
  // Reads `text` as the pattern file and builds the network as the setup page's load does.
  bool Load(std::string_view text, const char* name = "test.net") {
    const PatternFileResult read = ReadPatternText(state, text, name);
    if (!read.Ok) return false;
    state.PatternFileName = name;
    state.FreshStart = true;
    AllocateNetwork(state);
    return true;
  }
  Explore* OpenExplore() {
    auto* page = qobject_cast<Explore*>(app.Open(PageId::Explore));
    if (page != nullptr && !QTest::qWaitForWindowExposed(page)) return nullptr;
    return page;
  }
};

// Two inputs straight to one sigmoid output (no hidden units) with the weights and the bias
// given: the activity is 0.5 on the line w1 x + w2 y + bias = 0.
inline void HandSetLine(NetworkState& s, double w1 = 10.0, double w2 = 10.0, double bias = -10.0) {
  s.NumHidden = 0;
  AllocateNetwork(s);
  AllocateHiddenLayer(s, 0);
  s.DirectConnections = true;
  AllocateDirectConnections(s);
  s.NetworkType = std::string(kIntDev);
  ApplyNetworkType(s);
  s.InputOutputWeights(1, 1) = w1;
  s.InputOutputWeights(2, 1) = w2;
  s.OutputUnits[1].Threshold = bias;
}

// The trained network to the bit: weights, thresholds, epochs, SSE and its history.
inline std::string TrainedBits(const NetworkState& s) {
  std::ostringstream out;
  auto bits = [&out](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    out << std::hex << b << ' ';
  };
  for (const Matrix* m : {&s.InputHiddenWeights, &s.HiddenOutputWeights, &s.InputOutputWeights}) {
    for (int r = 0; r <= m->LastRow(); ++r)
      for (int c = 0; c <= m->LastCol(); ++c) bits((*m)(r, c));
    out << '\n';
  }
  for (const auto* layer : {&s.HiddenUnits, &s.OutputUnits})
    for (const UnitRecord& u : *layer) bits(u.Threshold);
  out << '\n' << std::dec << s.EpochsDone << ' ' << s.Hits << ' ' << s.SSEHistoryCount << '\n';
  bits(s.TotalSSE);
  for (int k = 1; k <= s.SSEHistoryCount; ++k) {
    bits(s.SSEHistory[static_cast<std::size_t>(k)].Epoch);
    bits(s.SSEHistory[static_cast<std::size_t>(k)].SSE);
  }
  return out.str();
}

// Answers the page's Save Picture questions as a user choosing a PNG named `path` at the view's
// own size would.
inline void AnswerPicturesAsPng(Explore* page, const QString& path) {
  page->Pictures.FileName = [path](QWidget*, const QString&, const QString&, QString* filter) {
    *filter = PictureFilter().section(";;", 0, 0);
    return path;
  };
  page->Pictures.Size = [](QWidget*, const QSize& own) { return std::optional<QSize>(own); };
}

}  // namespace quorvel::testing
