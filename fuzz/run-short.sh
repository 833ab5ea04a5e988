#!/bin/sh
# Builds the libFuzzer targets in build-fuzz and runs each for a few seconds from its seed
# corpus. Usage: fuzz/run-short.sh [seconds per target, default 15]
# Exits non-zero when a target finds a crash, a leak, a failed check or an out-of-memory input;
# the reproducing input is left in build-fuzz/fuzz-artifacts/.
set -eu

seconds=${1:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
artifacts="$build/fuzz-artifacts"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON \
  -DQUORVEL_GUI=OFF -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_pattern_file fuzz_pattern_head fuzz_number_text fuzz_network_file fuzz_merge_summaries fuzz_table_import

mkdir -p "$artifacts"
status=0
for target in fuzz_pattern_file fuzz_pattern_head fuzz_number_text fuzz_network_file fuzz_merge_summaries fuzz_table_import; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$work" "$root/fuzz/corpus/$target" 2>"$build/$target.log"; then
    echo "$target: FINDING (log: $build/$target.log)"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done ' "$build/$target.log" || true
  fi
done
exit $status
