#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the engine alone with the GUI switched off (no Qt on any include path);
#   2. the engine tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. a short run of each fuzzer (skipped with QUORVEL_SKIP_FUZZ=1);
#   4. the full build (engine, pages, trainer, Python module) with ctest, Qt pages offscreen;
#      ctest runs the module's pytest tests and executes the example notebook with Debian's
#      /usr/bin/python3 (tests python_tests and python_notebook), under a German locale;
#   5. the Debian package, built and checked; then the full build's tests under the user's own
#      locale, last, so the run ends on ctest's count.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

# A German locale (decimal comma) for the run of the tests under the user's separators.
if [[ $(id -u) -eq 0 ]] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

echo "== 1/4 engine without Qt"
cmake -S "$root" -B "$root/build-engine" -G Ninja -DQUORVEL_GUI=OFF -DQUORVEL_BENCH=OFF >/dev/null
cmake --build "$root/build-engine" -j "$jobs"
if grep -q -i 'qt6' "$root/build-engine/compile_commands.json"; then
  echo "a Qt path is on an include path of the engine-only build" >&2
  exit 1
fi
ctest --test-dir "$root/build-engine" --output-on-failure -j "$jobs"
# The engine computes exp inline only where that gives the C library's bits. On a processor with
# FMA and AVX2 the library takes its form with fused multiply-adds, and so must the engine; with
# the library told to take its other form, the engine must fall back to std::exp and still match
# the plain loops bit for bit.
if grep -qw fma /proc/cpuinfo && grep -qw avx2 /proc/cpuinfo; then
  QUORVEL_EXPECT_EXP_FORM=fused "$root/build-engine/tests/exponential_test" --gtest_brief=1
  echo "-- with the C library's exp without fused multiply-adds"
  GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA QUORVEL_EXPECT_EXP_FORM=library \
    "$root/build-engine/tests/exponential_test" --gtest_brief=1
  GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA "$root/build-engine/tests/bit_identity_test" --gtest_brief=1
fi

echo "== 2/4 engine tests under the sanitizers"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DQUORVEL_GUI=OFF -DQUORVEL_BENCH=OFF \
  -DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== 3/4 fuzzers, short run"
if [[ "${QUORVEL_SKIP_FUZZ:-0}" != 1 && -x "$root/fuzz/run-short.sh" ]]; then
  "$root/fuzz/run-short.sh" "${QUORVEL_FUZZ_SECONDS:-10}"
else
  echo "skipped"
fi

echo "== 4/4 full build and tests"
cmake -S "$root" -B "$root/build" -G Ninja -DQUORVEL_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$root/build" -j "$jobs"
# The Python tests must be there: a module left out of the build would otherwise pass unseen.
for t in python_tests python_notebook; do
  if ! ctest --test-dir "$root/build" -N -R "^$t\$" | grep -q "Total Tests: 1"; then
    echo "the test $t is missing from the full build" >&2
    exit 1
  fi
done

# Runs the full build's tests, under the locale $1 when one is given (else the user's own); when
# any fails, shows their output, names the failing tests and the locale they failed under, and
# stops.
run_full_tests() {
  local locale="${1:-}" label log
  label="${locale:-${LC_ALL:-${LANG:-C}}}"
  log="$(mktemp)"
  if env ${locale:+LANG="$locale" LC_ALL="$locale"} ctest --test-dir "$root/build" --output-on-failure -j "$jobs" >"$log" 2>&1; then
    # The closing lines: the count, the tests that skipped themselves, the total time.
    sed -n '/tests passed/,$p' "$log"
    rm -f "$log"
    return 0
  fi
  cat "$log"
  echo "Tests failed under the locale $label:" >&2
  sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' >&2 || true
  rm -f "$log"
  exit 1
}

if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "-- under a German locale"
  run_full_tests de_DE.UTF-8
fi

# The Debian package, built in build-deb and checked (lintian, file list, Depends, programs start).
echo "== Debian package"
QUORVEL_JOBS="$jobs" "$root/scripts/package.sh" "$root/build-deb"

echo "-- the full build's tests under the user's locale"
run_full_tests
