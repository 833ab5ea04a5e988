#pragma once
// The main of the Google Benchmark programs that measure the engine's vector loops. Besides
// Google Benchmark's own flags it takes --loops=avx512f|avx2|default, which picks the vector
// loops (the widest this processor has unless given).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

#include "engine/kernels.h"

namespace quorvel::bench {

inline int RunWithLoopsFlag(int argc, char** argv, const char* program) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, 8) != "--loops=") continue;
    if (!kernels::UseLoops(arg.substr(8))) {
      std::fprintf(stderr, "%s: no loops \"%s\" on this processor\n", program, argv[i] + 8);
      return 2;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  benchmark::AddCustomContext("loops", kernels::LoopsName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace quorvel::bench
