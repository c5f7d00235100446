#!/usr/bin/env bash
# run.sh: installs what is missing, builds, lays out an installation in
# ./install and runs the client there against the embedded local demo site
# (demo/site, served on 127.0.0.1:${KV_DEMO_PORT:-18480}).
# Ends when the client ends (Ctrl-C ends it here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh run

build=build/run
prefix=$root/install
port=${KV_DEMO_PORT:-18480}
base="http://127.0.0.1:$port"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
  vornhelper loader updater net general databases kestavar-fetch kv_set_config kestavar-operator \
  kestavar-sign kestavar-publish
# The cache of an earlier run stays: its versions live in resdata.s3db,
# which the installation step would replace by the shipped empty one.
kept=$(mktemp -d)
[ -f "$prefix/resdata.s3db" ] && cp "$prefix/resdata.s3db" "$kept/"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$kept/resdata.s3db" ] && cp "$kept/resdata.s3db" "$prefix/"
rm -rf "$kept"
echo "installed into $prefix"

# The demo site, with its own address filled in.
site=$root/$build/demo-site
rm -rf "$site"
cp -r demo/site "$site"
grep -rl '@BASE@' "$site" | xargs sed -i "s|@BASE@|$base|g"

# The operator's key (made once, kept with the build) and the installation's
# update.pub: the game's resource manifest and update.ini are signed with
# it, and loader takes only what the key verifies. While the launcher
# shows, loader fills the cache from the manifest (the operator's log shows
# the resources fetched then, and none when the game starts).
key=$root/$build/demo-publisher.pem
[ -f "$key" ] || "$root/$build/bin/kestavar-sign" keygen "$key" "$root/$build/demo-update.pub" >/dev/null
cp "$root/$build/demo-update.pub" "$prefix/update.pub"
"$root/$build/bin/kestavar-publish" "$site/res/v1" "$base/res/v1/" "$site/res/v1.manifest" "$key"
"$root/$build/bin/kestavar-sign" sign "$key" "$site/update/update.ini" >/dev/null

# Point the installation's configuration at the demo site.
sql() { "$root/$build/bin/kv_set_config" "$prefix/cfgdata.s3db" "$@"; }
sql info_op_platform kestavar
sql url_api "$base/api"
sql url_mini "$base/launcher.html"
sql url_game "$base/game.html"
sql url_charge "$base/launcher.html#charge"
sql url_call "$base/launcher.html#call"
sql url_forum "$base/launcher.html#forum"

# The demo's game operator; it logs every request it gets, so a second
# start shows that the game's resources came from the client's cache.
"$root/$build/bin/kestavar-operator" "$site" "$port" &
server=$!
cleanup() { kill "$server" "${client:-}" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

desktop=yes
if [ -z "${DISPLAY:-}" ]; then
  desktop=""
  echo "run.sh: no desktop session (DISPLAY is not set): the launcher needs one to show" >&2
  echo "run.sh: its windows; the client runs without them and prints the launcher's address." >&2
elif command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  desktop=""
  echo "run.sh: no desktop session (cannot open display \"$DISPLAY\"): the launcher needs one" >&2
  echo "run.sh: to show its windows; the client runs without them and prints the launcher's address." >&2
fi
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  # Chromium refuses to run its sandbox as root; a demo run as root goes
  # without it. As an ordinary user the browser keeps its sandbox.
  echo "run.sh: running as root: the embedded browser's sandbox is off for this run" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
echo "starting the client: $prefix/loader"
"$prefix/loader" &
client=$!

if [ -z "$desktop" ]; then
  # No game page without windows: ask the cache server for a demo resource
  # the way the game page does.
  for _ in $(seq 50); do
    if "$prefix/kestavar-fetch" ui/main.txt "$base/res/v1/" 2>/dev/null; then break; fi
    sleep 0.2
  done
fi
echo "the client runs (pid $client); logs in $prefix/log. Closing the launcher ends the demo."
wait "$client" || true
