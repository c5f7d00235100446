#!/usr/bin/env bash
# run_bridge_bench.sh [--rounds N]
# Builds vornhelper and bench_bridge in build/bench and runs the bridge
# benchmark in fresh network and PID namespaces (fixed ports of its own) on
# a test desktop of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench --target bench_bridge vornhelper net general databases -j "$(nproc)"
export KV_STAGE_DIR="$PWD/build/bench/bin"
exec tests/support/isolate build/bench/bin/bench_bridge "$@"
