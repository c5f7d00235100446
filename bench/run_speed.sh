#!/usr/bin/env bash
# run_speed.sh: every speed figure of the client at the settings the
# installation ships, each beside its anchor with the ratio, in one run:
#   1, 2. the game's page through the bridge, cached and first load, against
#         the same page straight from nginx (500 x 20 KB and 50 x 1 MB;
#         bench_bridge, medians of 3 rounds), beside the floor (the page through
#         a scheme handler answering from memory);
#   3.    cold fill of 2,000 x 20 KB against curl --parallel --parallel-max 5
#         (bench_cache cold, median of 3 runs);
#   4, 6. cached 10 KB and 1 MB replies, 64 clients, against nginx by the same
#         client; idle wake-ups and memory; a 1 GiB reply beside 8 small
#         clients (bench_cache cached idle big);
#   5.    launcher start-up and memory against webengine_baseline
#         (launcher_startup_bench).
# The machine's load average before and after. Each benchmark runs in
# namespaces of its own; their error output goes to build/bench/run_speed.log.
#
#   run_speed.sh [--load-seconds N]
set -euo pipefail
cd "$(dirname "$0")/.."
load_seconds=5
if [[ "${1:-}" == "--load-seconds" && -n "${2:-}" ]]; then load_seconds=$2; fi

scripts/install-deps.sh bench >/dev/null
scripts/install-deps.sh test >/dev/null
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_bridge bench_cache vornhelper \
  launcher_startup_bench loader webengine_baseline update_idle_program net general \
  databases >/dev/null
export KV_STAGE_DIR="$PWD/build/bench/bin"
log=build/bench/run_speed.log
: >"$log"
run() { tests/support/isolate "$KV_STAGE_DIR/$1" "${@:2}" 2>>"$log"; }

echo "run_speed: $(date -u '+%F %T') UTC, $(nproc) cores, commit $(git rev-parse --short HEAD)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== Goals 1 and 2: the game's page through the bridge (shipped settings)"
run bench_bridge --rounds 3

echo
echo "== Goal 3: cold fill, 2,000 x 20 KB, median of 3"
ours=() curl=()
for i in 1 2 3; do
  out=$(run bench_cache --shipped-only cold)
  curl+=("$(sed -n 's/^ *curl --parallel --parallel-max 5 *\([0-9.]*\) s.*/\1/p' <<<"$out")")
  ours+=("$(sed -n 's/^ *vornhelper, shipped.*) *\([0-9.]*\) s  (.*/\1/p' <<<"$out")")
  cpu=$(sed -n 's/^ *vornhelper meanwhile, all threads *CPU \([0-9.]*\) s.*/\1/p' <<<"$out")
  echo "  run $i: vornhelper ${ours[-1]:-?} s, curl ${curl[-1]:-?} s (vornhelper's CPU ${cpu:-?} s)"
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
m_ours=$(median "${ours[@]}") m_curl=$(median "${curl[@]}")
awk -v o="$m_ours" -v c="$m_curl" 'BEGIN {
  printf "  median: vornhelper %.2f s, curl %.2f s, ratio %.2f (goal <= 1.2)\n", o, c, (c > 0 ? o / c : -1) }'

echo
echo "== Goals 4 and 6: cached replies, idle cost, a 1 GiB reply (shipped settings)"
run bench_cache --shipped-only --load-seconds "$load_seconds" --idle-seconds "$load_seconds" \
  cached idle big | grep -v '^bench_cache:'
echo "  (goal 4: 1 MB ours/nginx, same client: replies/s >= 1.0, p99 <= 1.0;"
echo "   goal 6: 10 KB replies/s >= 1.0, wake-ups 0, VmRSS < 10240 KiB, 1 GiB peak bounded)"

echo
echo "== Goal 5: launcher against the smallest WebEngine program"
run launcher_startup_bench --warm-runs 5

echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
