#include "engine/small_network.h"

namespace quorvel::small {
namespace {

// Each pass is compiled once per network shape and form of exp. A pass of the fused form is
// compiled for AVX2 and FMA, so that its multiply-adds are single instructions and four
// exponentials share a vector; the network's loops are always inlined into it, so they are
// compiled for them too. Those passes run only where ExpForm() found the fused form and the
// processor has AVX2.
template <class Body>
struct Pass {
  template <class Net, class... Args>
  static auto Run(NetworkState& state, Args... args) {
    if constexpr (Net::kExpForm == Form::Fused) {
      return RunFused<Net>(state, args...);
    } else {
      return Body::template Run<Net>(state, args...);
    }
  }
  template <class Net, class... Args>
  __attribute__((target("avx2,fma"), noinline)) static auto RunFused(NetworkState& state, Args... args) {
    return Body::template Run<Net>(state, args...);
  }
};

// The patterns in state.PatternOrder, each presented and trained on.
template <class Net>
__attribute__((always_inline)) inline void TrainPatterns(NetworkState& state, Net& net) {
  const double eta = state.LearningRate;
  const bool freeze = state.FreezeThresholds;
  const int n = state.NumPatterns;
  for (int k = 1; k <= n; ++k) {
    net.Forward(state, state.PatternOrder[k]);
    net.Train(eta, freeze);
  }
}

template <class Net>
__attribute__((always_inline)) inline Measurement MeasureAll(NetworkState& state, Net& net) {
  Measurement m;
  if constexpr (Net::kExpForm == Form::Fused) {
    MeasureFourFused(state, net, m);
  } else {
    MeasurePatterns(state, net, m);
  }
  return m;
}

struct TrainBody {
  template <class Net>
  __attribute__((always_inline)) static void Run(NetworkState& state) {
    Net net(state);
    TrainPatterns(state, net);
    net.StoreTrained(state);
  }
};

struct MeasureBody {
  template <class Net>
  __attribute__((always_inline)) static Measurement Run(NetworkState& state) {
    Net net(state);
    const Measurement m = MeasureAll(state, net);
    net.StoreForward(state);
    return m;
  }
};

// Both in one pass: the measuring pass reads what training left in `net` (the weights in
// registers, the activities of units that keep theirs) instead of loading it back from the
// state, and changes only the forward pass's fields, so storing once at the end writes what the
// two passes one after the other write.
struct TrainMeasureBody {
  template <class Net>
  __attribute__((always_inline)) static Measurement Run(NetworkState& state) {
    Net net(state);
    TrainPatterns(state, net);
    const Measurement m = MeasureAll(state, net);
    net.StoreTrained(state);
    return m;
  }
};

struct ForwardBody {
  template <class Net>
  __attribute__((always_inline)) static void Run(NetworkState& state, int p) {
    Net net(state);
    net.Forward(state, p);
    net.StoreForward(state);
  }
};

bool FindFused() {
  __builtin_cpu_init();
  return exponential::ExpForm() == Form::Fused && __builtin_cpu_supports("avx2");
}

bool UseFused() {
  static const bool fused = FindFused();
  return fused;
}

}  // namespace

void TrainEpoch(NetworkState& state) {
  if (UseFused())
    WithSmallNetwork<Form::Fused, Pass<TrainBody>>(state);
  else
    WithSmallNetwork<Form::Library, Pass<TrainBody>>(state);
}

Measurement TrainEpochAndMeasure(NetworkState& state) {
  if (UseFused()) return WithSmallNetwork<Form::Fused, Pass<TrainMeasureBody>>(state);
  return WithSmallNetwork<Form::Library, Pass<TrainMeasureBody>>(state);
}

Measurement Measure(NetworkState& state) {
  return UseFused() ? WithSmallNetwork<Form::Fused, Pass<MeasureBody>>(state)
                    : WithSmallNetwork<Form::Library, Pass<MeasureBody>>(state);
}

// One pattern at a time (testing, probing) is not worth a pass per shape.
void ForwardPass(NetworkState& state, int p) { ForwardBody::Run<SmallNetwork<Form::Library>>(state, p); }

}  // namespace quorvel::small
