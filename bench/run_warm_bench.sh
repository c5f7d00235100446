#!/usr/bin/env bash
# run_warm_bench.sh [--files N] [--kb S] [--runs R]
# The warm start: the fill's time from start to end for N files of S KB
# (500 x 20 KB by default) against `curl --parallel --parallel-max 5` for
# the same files, and the wait of a game request issued mid-fill. Builds
# vornhelper and bench_warm in build/bench and runs R times (3 by default)
# in fresh network and PID namespaces, so the fixed ports are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
scripts/install-deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench --target bench_warm vornhelper net general databases -j "$(nproc)"
export KV_STAGE_DIR="$PWD/build/bench/bin"
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  tests/support/isolate build/bench/bin/bench_warm "${args[@]}"
done
