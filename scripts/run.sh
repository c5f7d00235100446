#!/usr/bin/env bash
# run.sh: installs what is missing, builds, lays out an installation in
# ./install and runs the client there against the embedded local demo site
# (demo/site, served on 127.0.0.1:${KV_DEMO_PORT:-18480}).
# Runs for as long as a loader of ./install runs (also the one updater starts
# after an update) and then ends, the demo operator with it. Ctrl-C ends it
# at any time.
set -euo pipefail
cd "$(dirname "$0")/.."
# The physical path: running programs are recognised by their executable's.
root=$(pwd -P)
scripts/install-deps.sh run

build=build/run
prefix=$root/install
port=${KV_DEMO_PORT:-18480}
base="http://127.0.0.1:$port"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
  vornhelper loader updater net general databases kestavar-fetch kv_set_config kestavar-operator \
  kestavar-sign kestavar-publish
sql() { "$root/$build/bin/kv_set_config" "$prefix/cfgdata.s3db" "$@"; }
# What an earlier run leaves stays: the cache, whose versions live in
# resdata.s3db, and the client version an update recorded in cfgdata.s3db.
# The installation step would put back the shipped empty cache and the
# shipped version, and the next start would apply the same update again.
kept=$(mktemp -d)
[ -f "$prefix/resdata.s3db" ] && cp "$prefix/resdata.s3db" "$kept/"
version=""
[ -f "$prefix/cfgdata.s3db" ] && version=$(sql info_app_version 2>/dev/null || true)
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$kept/resdata.s3db" ] && cp "$kept/resdata.s3db" "$prefix/"
rm -rf "$kept"
# A build that ships a newer version than the recorded one keeps its own.
if [ -n "$version" ] &&
  [ "$(printf '%s\n' "$version" "$(sql info_app_version)" | sort -V | tail -n1)" = "$version" ]; then
  sql info_app_version "$version"
fi
mkdir -p "$prefix/log"
echo "installed into $prefix (client version $(sql info_app_version))"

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
# A signed description vouches for its files only through their checksums:
# the offered version's files that lie in its directory get theirs, unless
# the description has a [Checksums] section of its own.
ini=$site/update/update.ini
offered=$(sed -n 's/^[[:space:]]*version[[:space:]]*=[[:space:]]*\([0-9.]*\).*/\1/p' "$ini" | head -n1)
if [ -n "$offered" ] && ! grep -q '^\[Checksums\]' "$ini"; then
  sums=""
  for file in $(sed -n '/^\[UpdateFiles\]/,/^\[/s/^[^;[][^=]*=[[:space:]]*\([^[:space:];]*\).*/\1/p' "$ini"); do
    if [ -f "$site/update/$offered/$file" ]; then
      sums="$sums$file=$(sha256sum "$site/update/$offered/$file" | cut -d' ' -f1)\n"
    fi
  done
  if [ -n "$sums" ]; then printf '\n[Checksums]\n%b' "$sums" >>"$ini"; fi
fi
"$root/$build/bin/kestavar-sign" sign "$key" "$ini" >/dev/null

# Point the installation's configuration at the demo site.
sql info_op_platform kestavar
sql url_api "$base/api"
sql url_mini "$base/launcher.html"
sql url_game "$base/game.html"
sql url_charge "$base/launcher.html#charge"
sql url_call "$base/launcher.html#call"
sql url_forum "$base/launcher.html#forum"

# The processes of this installation's client: every loader whose program
# is ./install/loader, and updater between the loader it ends and the one it
# starts.
clients() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    # A program replaced by an update runs on as "<path> (deleted)".
    case ${exe% (deleted)} in "$prefix/loader" | "$prefix/updater") echo "${p#/proc/}" ;; esac
  done
}

# The demo's game operator; it logs every request it gets, so a second
# start shows that the game's resources came from the client's cache.
"$root/$build/bin/kestavar-operator" "$site" "$port" &
server=$!
cleanup() {
  trap - EXIT INT TERM
  local left
  left=$(clients)
  # shellcheck disable=SC2086 # one word per process
  [ -n "$left" ] && kill $left 2>/dev/null
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  echo "run.sh: the demo has ended"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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

# The error output of loader and its browser engine's processes (which
# inherit it; the programs loader starts write to /dev/null) is kept whole
# in install/log/console.log. The terminal shows it without the browser
# engine's own chatter: its start-up report, Chromium's log lines (the
# session bus, the GPU) and Qt's category messages.
console_log=$prefix/log/console.log
quiet_browser() {
  # Ctrl-C is for the programs; this filter ends when the last of them has
  # closed its error output, so nothing they write is lost.
  trap '' INT
  local line report=""
  local chromium='^\[[0-9]+:[0-9]+:[0-9]+/[0-9.]+:[A-Z0-9]+:'
  local category='^qt\.[A-Za-z0-9_.]+: '
  local chatter='^(QStandardPaths|QDBus[A-Za-z]*|QSocketNotifier|QObject::[A-Za-z]*|QXcb[A-Za-z]*): |^Sandboxing disabled by user|^js: |^ALSA lib |^Fontconfig |^libva |^MESA|^Xlib: '
  local in_report='^$|^  \*  |^[A-Z][A-Za-z ]*:'
  exec 3>"$console_log"
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >&3
    if [ -n "$report" ]; then
      [[ $line =~ $in_report ]] && continue
      report=""
    fi
    if [[ $line == qt.webenginecontext:* ]]; then
      report=yes
      continue
    fi
    [[ $line =~ $chromium || $line =~ $category || $line =~ $chatter ]] && continue
    printf '%s\n' "$line" >&2
  done
}
echo "run.sh: the browser engine's messages go to $console_log"

echo "starting the client: $prefix/loader"
"$prefix/loader" 2> >(quiet_browser) &
client=$!
# Watched below like any client of the installation; an update ends it with
# SIGKILL, which is no news for the terminal.
disown "$client"

if [ -z "$desktop" ]; then
  echo "the client runs without windows (pid $client); its logs are in $prefix/log. Ctrl-C ends the demo."
  # No game page without windows: ask the cache server for a demo resource
  # the way the game page does.
  for _ in $(seq 50); do
    if "$prefix/kestavar-fetch" ui/main.txt "$base/res/v1/" 2>/dev/null; then break; fi
    sleep 0.2
  done
else
  echo "the client runs (pid $client); its logs are in $prefix/log. Closing the launcher ends the demo (Ctrl-C here too)."
fi

# Wait for the last client of this installation. An update ends the loader
# started here: updater installs the files and starts another, which the
# demo then serves on.
known=" $client "
absent=0
while [ "$absent" -lt 2 ]; do
  sleep 0.5
  running=$(clients)
  if [ -z "$running" ]; then
    absent=$((absent + 1))
    continue
  fi
  absent=0
  for p in $running; do
    case $known in *" $p "*) continue ;; esac
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$prefix/loader" ] || continue
    known="$known$p "
    # Programs the client starts write nowhere: this one's messages are in
    # its logs only.
    echo "run.sh: the client was started again after an update (pid $p); its messages are in $prefix/log"
  done
done
