#!/usr/bin/env bash
# test.sh: installs what is missing, checks the format of the sources,
# builds, and runs every test:
#   1. the plain build and its whole test suite;
#   2. every libFuzzer target (clang) for a bounded time (KV_FUZZ_SECONDS, 20);
#   3. the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   4. the threaded tests under ThreadSanitizer;
#   5. the Debian package (tests/package/package_test.sh): built, checked,
#      installed and started as an ordinary user, then removed.
# Stages 3 and 4 leave out the tests labelled webengine (Chromium's own
# processes are outside the sanitizers' reach).
# KV_TEST_STAGES picks stages (default "plain fuzz asan tsan package").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test package

# The sources keep one format (.clang-format); a file that drifts fails
# here, before anything is built.
scripts/check-format.sh

stages=${KV_TEST_STAGES:-plain fuzz asan tsan package}
fuzz_seconds=${KV_FUZZ_SECONDS:-20}
jobs=$(nproc)

configure() {  # dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
configure_and_build() {  # dir, extra cmake arguments...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

for stage in $stages; do
  echo "==== test stage: $stage"
  case "$stage" in
    plain)
      configure_and_build build/test
      ctest --test-dir build/test --output-on-failure -j "$jobs"
      ;;
    fuzz)
      CC=clang CXX=clang++ configure build/fuzz -DKV_FUZZ=ON
      fuzzers=$(cat build/fuzz/fuzzers.txt)
      cmake --build build/fuzz -j "$jobs" --target $fuzzers
      for fuzzer in $fuzzers; do
        corpus=build/fuzz/corpus/$fuzzer
        mkdir -p "$corpus"
        echo "== fuzzing $fuzzer for ${fuzz_seconds}s"
        build/fuzz/bin/$fuzzer -max_total_time="$fuzz_seconds" -print_final_stats=1 \
          "$corpus" 2>&1 | tail -n 12
        [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzzer $fuzzer failed"; exit 1; }
      done
      ;;
    asan)
      configure_and_build build/asan -DKV_SANITIZE=address
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE 'no-asan|webengine'
      ;;
    tsan)
      configure_and_build build/tsan -DKV_SANITIZE=thread
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threaded -LE webengine
      ;;
    package)
      # Installs the package system-wide while it runs (and removes it):
      # root, in namespaces of its own for the demo operator's fixed port.
      configure build/test
      cmake --build build/test -j "$jobs" --target kestavar-operator kv_screen_grab kv_config_value
      tests/support/isolate tests/package/package_test.sh build/test
      ;;
    *) echo "unknown test stage '$stage'" >&2; exit 2 ;;
  esac
done
