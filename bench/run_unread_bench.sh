#!/usr/bin/env bash
# run_unread_bench.sh [bench_unread arguments: --clients N --requests N --stall-seconds N]
# Builds vornhelper and bench_unread in build/bench and runs the benchmark in
# fresh network and PID namespaces, so the server's fixed ports and the name
# "loader" are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench --target bench_unread vornhelper net general databases -j "$(nproc)"
export KV_STAGE_DIR="$PWD/build/bench/bin"
exec tests/support/isolate build/bench/bin/bench_unread "$@"
