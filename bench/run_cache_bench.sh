#!/usr/bin/env bash
# run_cache_bench.sh [bench_cache arguments: --load-seconds N --idle-seconds N cached cold idle big verified]
# Installs the benchmark's tools (nginx, wrk, curl), builds vornhelper and
# bench_cache in build/bench and runs the benchmark in fresh network and PID
# namespaces, so the server's fixed ports and the name "loader" are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench --target bench_cache vornhelper net general databases -j "$(nproc)"
export KV_STAGE_DIR="$PWD/build/bench/bin"
exec tests/support/isolate build/bench/bin/bench_cache "$@"
