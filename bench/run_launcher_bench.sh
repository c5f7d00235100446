#!/usr/bin/env bash
# run_launcher_bench.sh [--warm-runs N]
# Builds loader and launcher_startup_bench in build/bench and measures
# loader's start-up to the launcher page painted (cold and warm) and the
# memory of loader with its browser processes, beside the smallest Qt
# WebEngine program showing the same page (webengine_baseline), on a test desktop of its own
# (Xvfb, xcompmgr, trayer), in fresh network and PID namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench -j "$(nproc)" --target \
  launcher_startup_bench loader webengine_baseline update_idle_program general databases
export KV_STAGE_DIR="$PWD/build/bench/bin"
exec tests/support/isolate build/bench/bin/launcher_startup_bench "$@"
