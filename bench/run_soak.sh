#!/usr/bin/env bash
# run_soak.sh [MINUTES]   (default 10)
# An hour of play, shortened or not: the demo operator, loader and
# vornhelper on a desktop of their own (Xvfb, xcompmgr, trayer) in fresh
# network and PID namespaces, the game window showing a soak page that loads
# its resources through the client's cache (vornres:) and reloads every 2 s.
# Every 10 s it samples the resident (RSS) and proportional (PSS) memory of
# loader with its browser processes and of vornhelper, and their open
# descriptors; it prints the figures at minute 2 and at the end, and the
# growth between. Failed resource loads are counted by the page itself, which
# reports every round to the operator ("GET /soak/report?...").
# PSS divides shared pages among every process that maps them, also other
# programs on the machine using the same libraries (another browser): it
# moves with them. RSS is the figure for what these programs themselves hold.
#
# Files of a run: build/soak/ (samples.csv, operator.log, loader.log, the
# installation in build/soak/install with its log/).
#
# Environment: KV_SOAK_RESOURCES (resources per page, default 120).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=$root/build/soak

if [ "${1:-}" = "--inside" ]; then
  minutes=$2
else
  minutes=${1:-10}
  case $minutes in '' | *[!0-9]*) echo "usage: $0 [MINUTES]" >&2; exit 2 ;; esac
  [ "$minutes" -ge 4 ] || { echo "run_soak.sh: at least 4 minutes (the figures compare minute 2 with the last)" >&2; exit 2; }
  scripts/install-deps.sh bench
  build=build/bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target \
    vornhelper loader updater net general databases kestavar-fetch kv_set_config kestavar-operator
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$work/install" >/dev/null

  # The site: the demo's, plus a launcher page that opens the soak page at
  # once and a soak page whose resources are made here.
  port=18480
  base="http://127.0.0.1:$port"
  site=$work/site
  cp -r demo/site "$site"
  grep -rl '@BASE@' "$site" | xargs sed -i "s|@BASE@|$base|g"
  count=${KV_SOAK_RESOURCES:-120}
  res=$site/res/soak1
  mkdir -p "$res/img" "$res/data" "$site/soak"
  : >"$site/soak/report"
  pictures=(demo/site/res/v1/game/img/*.png)
  list=""
  for i in $(seq 0 $((count - 1))); do
    if [ $((i % 2)) -eq 0 ]; then
      # Pictures of the demo under names of their own.
      cp "${pictures[$((i / 2 % ${#pictures[@]}))]}" "$res/img/p$i.png"
      list="$list'img/p$i.png',"
    else
      # Data of 1 KB to about 120 KB, loaded with fetch().
      head -c $(((i * 7919) % 120000 + 1024)) /dev/urandom >"$res/data/d$i.bin"
      list="$list'data/d$i.bin',"
    fi
  done
  cat >"$site/soak-launcher.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><title>Kestavar soak</title></head>
<body><p>Opening the soak page...</p>
<script>location.href = 'client://loadgame|$base/soak.html';</script></body></html>
EOF
  cat >"$site/soak.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><title>soak</title></head><body>
<div id="line">loading</div>
<script>
// Loads every resource through the client's cache, reports the round to the
// operator and reloads 2 s after it started (later when the loads take
// longer). The round number goes into every URL's query so that the
// browser's memory cache of an earlier round serves nothing (the cache
// server ignores it).
const base = '$base/res/soak1/';
const names = [$list];
const round = Number(sessionStorage.getItem('round') || 0) + 1;
sessionStorage.setItem('round', round);
const started = Date.now();
let ok = 0, failed = 0;
const url = (name) => 'vornres://cache/' + encodeURIComponent(base) + '/' + name + '?round=' + round;
function one(good) {
  if (good) ++ok; else ++failed;
  if (ok + failed < names.length) return;
  document.getElementById('line').textContent = 'round ' + round + ': ' + ok + ' loaded, ' + failed + ' failed';
  document.title = 'soak ' + round + ' ' + ok + '/' + failed;
  new Image().src = '/soak/report?round=' + round + '&ok=' + ok + '&failed=' + failed +
      '&ms=' + (Date.now() - started);
  setTimeout(() => location.reload(), Math.max(0, 2000 - (Date.now() - started)));
}
for (const name of names) {
  if (name.endsWith('.png')) {
    const img = new Image();
    img.onload = () => one(true);
    img.onerror = () => one(false);
    img.src = url(name);
    document.body.appendChild(img);
  } else {
    fetch(url(name), { cache: 'no-store' })
      .then((r) => r.ok ? r.arrayBuffer() : Promise.reject(r.status))
      .then((b) => one(b.byteLength > 0), () => one(false));
  }
}
</script></body></html>
EOF

  sql() { "$root/$build/bin/kv_set_config" "$work/install/cfgdata.s3db" "$@"; }
  sql info_op_platform kestavar
  sql url_api "$base/api"
  sql url_mini "$base/soak-launcher.html"
  sql url_game "$base/soak.html"
  sql url_charge "$base/launcher.html#charge"
  sql url_call "$base/launcher.html#call"
  sql url_forum "$base/launcher.html#forum"
  cp "$build/bin/kestavar-operator" "$work/"
  echo "run_soak.sh: $minutes minutes, $count resources per page; files in $work"
  exec nice tests/support/isolate "$0" --inside "$minutes"
fi

# --- inside the namespaces ---------------------------------------------------
cd "$work"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -ac +extension Composite \
  5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run_soak.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
xcompmgr 2>/dev/null &
pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 160 --height 32 \
  --transparent false --SetDockType true 2>/dev/null &
pids+=($!)

./kestavar-operator "$work/site" 18480 >"$work/operator.log" 2>&1 &
pids+=($!)

export QT_QPA_PLATFORM=xcb
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-dev-shm-usage"
./install/loader >"$work/loader.log" 2>&1 &
loader=$!
pids+=($loader)

# The processes of one sample: loader and its descendants (the browser's
# QtWebEngineProcess), and vornhelper.
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      out[root] = 1; grew = 1
      while (grew) { grew = 0; for (p in parent) if (!(p in out) && (parent[p] in out)) { out[p] = 1; grew = 1 } }
      for (p in out) printf "%s ", p
    }'
}
# "RSS_KB PSS_KB FDS" summed over the given processes.
measure() {
  local rss=0 pss=0 fds=0 p r s
  for p in "$@"; do
    read -r r s < <(awk '/^Rss:/{r=$2} /^Pss:/{s=$2} END{print r+0, s+0}' \
      /proc/"$p"/smaps_rollup 2>/dev/null || echo "0 0")
    rss=$((rss + r))
    pss=$((pss + s))
    fds=$((fds + $(ls /proc/"$p"/fd 2>/dev/null | wc -l)))
  done
  echo "$rss $pss $fds"
}
# Rounds reported by the page so far: "ROUNDS LOADED FAILED MS" (MS: the
# rounds' load times added up).
rounds() {
  awk '/GET \/soak\/report\?/ {
         n++; split($3, q, /[?&]/)
         for (i in q) {
           split(q[i], kv, "=")
           if (kv[1] == "ok") ok += kv[2]; if (kv[1] == "failed") bad += kv[2]; if (kv[1] == "ms") ms += kv[2]
         }
       } END { print n + 0, ok + 0, bad + 0, ms + 0 }' "$work/operator.log"
}

echo "time_s,loader_procs,loader_rss_kb,loader_pss_kb,loader_fds,helper_rss_kb,helper_pss_kb,helper_fds,rounds,loaded,failed,load_ms" \
  >"$work/samples.csv"
start=$(date +%s)
end=$((start + minutes * 60))
while :; do
  now=$(date +%s)
  t=$((now - start))
  if ! kill -0 "$loader" 2>/dev/null; then
    echo "run_soak.sh: loader ended after ${t} s (see $work/loader.log)" >&2
    break
  fi
  helper=$(pgrep -x vornhelper | head -n1 || true)
  family=$(descendants "$loader")
  read -r lr lp lf < <(measure $family)
  if [ -n "$helper" ]; then read -r hr hp hf < <(measure "$helper"); else hr=0 hp=0 hf=0; fi
  read -r nr nl nf nm < <(rounds)
  set -- $family
  echo "$t,$#,$lr,$lp,$lf,$hr,$hp,$hf,$nr,$nl,$nf,$nm" >>"$work/samples.csv"
  if [ "$t" -ge 120 ] && [ "$t" -lt 130 ]; then
    echo "minute 2: loader+browser RSS ${lr} KiB PSS ${lp} KiB fds $lf;" \
      "vornhelper RSS ${hr} KiB PSS ${hp} KiB fds $hf; $nr rounds, $nl loaded, $nf failed"
  fi
  [ "$now" -ge "$end" ] && break
  sleep $((10 - ($(date +%s) - start) % 10))
done

# The figures: the minute from minute 2 against the last minute. Memory is
# the median of the minute's samples, descriptors their lowest and highest
# (a browser opens and closes many for a moment; a leak raises the lowest).
echo "run_soak.sh: end after $(($(date +%s) - start)) s; samples in $work/samples.csv"
awk -F, 'NR > 1 { n++; for (i = 1; i <= NF; i++) v[n, i] = $i }
  function median(from, to, c,   k, m, a, i, j, x) {
    m = 0
    for (k = from; k <= to; k++) a[++m] = v[k, c]
    for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function low(from, to, c,   k, r) { r = v[from, c]; for (k = from; k <= to; k++) if (v[k, c] < r) r = v[k, c]; return r }
  function high(from, to, c,   k, r) { r = v[from, c]; for (k = from; k <= to; k++) if (v[k, c] > r) r = v[k, c]; return r }
  function mem(name, c,   x, y) {
    x = median(b0, b1, c); y = median(e0, e1, c)
    printf "%-32s %14d %14d %8.1f%%\n", name, x, y, x ? 100 * (y - x) / x : 0
  }
  function fds(name, c) {
    printf "%-32s %14s %14s\n", name, low(b0, b1, c) "-" high(b0, b1, c), low(e0, e1, c) "-" high(e0, e1, c)
  }
  function rate(from, to,   r, l, f, ms) {
    r = v[to, 9] - v[from - 1, 9]; l = v[to, 10] - v[from - 1, 10]; f = v[to, 11] - v[from - 1, 11]
    ms = v[to, 12] - v[from - 1, 12]
    return sprintf("%d rounds, %d loaded, %d failed, %d ms a round", r, l, f, r ? ms / r : 0)
  }
  END {
    for (k = 1; k <= n && v[k, 1] < 120; k++) ;
    b0 = k; for (; k <= n && v[k, 1] < 180; k++) ; b1 = k - 1
    e1 = n; for (k = n; k > 1 && v[k, 1] > v[n, 1] - 60; k--) ; e0 = k + 1
    if (b0 > b1 || e0 <= b1) { print "run_soak.sh: too short for figures (samples from minute 2 to 3 and a later minute)"; exit 1 }
    printf "%-32s %14s %14s %9s\n", "", "minute 2-3", "last minute", "growth"
    mem("loader + browser RSS (KiB)", 3); mem("loader + browser PSS (KiB)", 4)
    mem("vornhelper RSS (KiB)", 6); mem("vornhelper PSS (KiB)", 7)
    fds("loader + browser descriptors", 5); fds("vornhelper descriptors", 8)
    printf "%-32s %14s %14s\n", "loader processes", low(b0, b1, 2) "-" high(b0, b1, 2), low(e0, e1, 2) "-" high(e0, e1, 2)
    printf "minute 2-3:  %s\n", rate(b0, b1)
    printf "last minute: %s\n", rate(e0, e1)
    printf "whole run:   %d rounds, %d resources loaded, %d failed\n", v[n, 9], v[n, 10], v[n, 11]
  }' "$work/samples.csv"
