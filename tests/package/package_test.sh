#!/usr/bin/env bash
# package_test.sh BUILD_DIR: the package stage of scripts/test.sh. Run as
# root inside tests/support/isolate (the demo operator's fixed port, process
# lookups by name). BUILD_DIR holds a configured build of the tree; the
# packages are built from it.
#
# Builds the package and checks it (lintian without errors, the desktop
# entry and the metainfo valid), installs it, and then, as the unprivileged
# user nobody with a home of its own and the browser's sandbox on:
#   the first start of kestavar lays out the user's installation and shows
#   the launcher; a second start uses it as it is; a newer package
#   refreshes its programs and keeps res/ and resdata.s3db; an update the
#   operator offers lands in the user's installation and nothing under
#   /opt/kestavar changes; an older package leaves that installation as it
#   is. Removing the package leaves nothing behind.
# Whatever happens, the package is removed and the temporary files go.
set -euo pipefail
# The X server's socket lives in a folder of this test's own: other tests
# in other PID namespaces cannot tell that its display number is taken.
if [ -z "${KV_PACKAGE_TEST_MOUNTS:-}" ]; then
  KV_PACKAGE_TEST_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
fi
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^project(kestavar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
newer=$(awk -F. '{print $1 "." $2 "." $3 + 1}' <<<"$version")
offered=$(awk -F. '{print $1 "." $2 "." $3 + 2}' <<<"$version")
port=18480
base="http://127.0.0.1:$port"
artifacts=$build/gui-artifacts/package
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/kv-package-test.XXXXXX)
chmod 755 "$work"
home=$work/home
copy=$home/.local/share/kestavar
mkdir -p "$home"
chown 65534:65534 "$home"
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' kestavar 2>/dev/null | grep -q 'ok installed'; then
    apt-get remove -y -qq kestavar >/dev/null 2>&1 || true
  fi
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -f "$log" ] && { echo "---- $log"; tail -n 30 "$log"; }
    done
    [ -d "$copy" ] && ls -la "$copy"
    [ -d "$copy/log" ] && tail -n 20 "$copy"/log/* 2>/dev/null
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT INT TERM

fail() {
  echo "package test: FAIL: $*" >&2
  [ -z "${xvfb:-}" ] || kill -0 "$xvfb" 2>/dev/null || echo "package test: (the X server has ended)" >&2
  exit 1
}
step() { echo "== package test: $*"; }
# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
config_value() {  # cfgdata.s3db key
  "$build/bin/kv_config_value" "$1" "$2" 2>/dev/null
}
build_package() {  # version
  KV_PACKAGE_VERSION=$1 KV_PACKAGE_BUILD=$build KV_OPERATOR_BASE=$base \
    scripts/package.sh > "$work/package-$1.log" 2>&1 || fail "scripts/package.sh ($1)"
  cp "$root/build/package/kestavar_$1_amd64.deb" "$work/"
}

step "building the package $version and checking it"
build_package "$version"
deb=$work/kestavar_${version}_amd64.deb
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi
dpkg-deb -x "$deb" "$work/content"
desktop-file-validate "$work"/content/usr/share/applications/*.desktop || fail "desktop entry"
appstreamcli validate --no-net "$work"/content/usr/share/metainfo/*.metainfo.xml || fail "metainfo"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$work"/content/usr/share/applications/*.desktop)

step "installing it"
apt-get install -y -qq "$deb" > "$work/apt.log" 2>&1 || fail "apt-get install"
[ -x /usr/bin/kestavar ] && [ -x /opt/kestavar/loader ] || fail "files not installed"
opt_sums() { find /opt/kestavar -type f -exec sha256sum {} + | sort; }

# A desktop and the demo operator, with its own address filled in. The X
# server must not reset when its last client leaves: loader's own display
# check is such a client, and Qt's connection right after it would meet the
# reset.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
exec 3>&-
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
# A compositor, as on a desktop: the launcher's translucent parts show.
if command -v xcompmgr >/dev/null; then
  xcompmgr > "$work/xcompmgr.log" 2>&1 &
  pids+=($!)
fi
cp -r demo/site "$work/site"
grep -rl '@BASE@' "$work/site" | xargs sed -i "s|@BASE@|$base|g"
"$build/bin/kestavar-operator" "$work/site" "$port" > "$work/operator.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q . "$work/operator.log" || true

# The player: nobody, a home of its own, an environment like a desktop's.
# Nothing turns the browser's sandbox off.
player_start() {  # log name
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    kestavar > "$work/$1.log" 2>&1 &
  player=$!
  pids+=("$player")
}
player_window() {
  xdotool search --onlyvisible --class "$wmclass" 2>/dev/null | head -n 1
}
has_window() { [ -n "$(player_window)" ]; }
player_stop() {
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  # vornhelper ends by itself once no loader runs.
  wait_for 20 sh -c '! pgrep -x vornhelper' || fail "vornhelper did not end"
}
launcher_requests() { grep -c 'launcher.html' "$work/operator.log" || true; }
more_launcher_requests() { [ "$(launcher_requests)" -gt "$1" ]; }
copy_version_is() { [ "$(config_value "$copy/cfgdata.s3db" info_app_version)" = "$1" ]; }
show_launcher() {  # screenshot name
  local before
  before=$(launcher_requests)
  wait_for 90 has_window || fail "no window of class $wmclass appeared"
  wait_for 60 more_launcher_requests "$before" || fail "the launcher page was not loaded"
  sleep 2  # let the page paint before the picture is taken
  "$build/bin/kv_screen_grab" "$artifacts/$1.png" || true
}

step "first start as nobody: lays out the user's installation"
[ -e "$copy" ] && fail "a copy before the first start"
player_start first
show_launcher launcher-first-start
[ "$(stat -c %u "$copy/loader")" = 65534 ] || fail "the copy is not the player's"
[ "$(config_value "$copy/cfgdata.s3db" info_app_version)" = "$version" ] || fail "copy version"
[ "$(config_value "$copy/cfgdata.s3db" url_mini)" = "$base/launcher.html" ] ||
  fail "the operator's settings did not reach the copy"
classes=$(xprop -id "$(player_window)" WM_CLASS)
echo "window class: $classes"
grep -q "\"$wmclass\"" <<<"$classes" || fail "StartupWMClass does not match: $classes"
# The browser's sandbox: its renderers are forked from a zygote that runs
# in a user namespace of its own (Chromium's namespace sandbox); nothing
# runs with --no-sandbox.
loader_pid=$(pgrep -x -u 65534 loader | head -n 1)
sandboxed=0
for pid in $(pgrep -u 65534 -f QtWebEngineProcess || true); do
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- '--no-sandbox ' && fail "a browser process runs without the sandbox"
  [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink "/proc/$loader_pid/ns/user")" ] &&
    sandboxed=$((sandboxed + 1))
done
[ "$sandboxed" -gt 0 ] || fail "no browser process in a sandbox's user namespace"
echo "sandbox: $sandboxed browser process(es) in user namespaces of their own"
player_stop

step "second start: the installation is used as it is"
mkdir -p "$copy/res/kept" && echo kept > "$copy/res/kept/marker"
chown -R 65534:65534 "$copy/res"
loader_inode=$(stat -c %i "$copy/loader")
resdata_inode=$(stat -c %i "$copy/resdata.s3db")
player_start second
show_launcher launcher-second-start
[ "$(stat -c %i "$copy/loader")" = "$loader_inode" ] || fail "the second start replaced loader"
player_stop

step "a newer package ($newer) refreshes the programs and keeps the user's entries"
build_package "$newer"
apt-get install -y -qq "$work/kestavar_${newer}_amd64.deb" > "$work/apt.log" 2>&1 ||
  fail "apt-get install $newer"
player_start third
show_launcher launcher-refreshed
[ "$(stat -c %i "$copy/loader")" != "$loader_inode" ] || fail "loader was not refreshed"
cmp -s /opt/kestavar/loader "$copy/loader" || fail "the copy's loader is not the package's"
[ "$(config_value "$copy/cfgdata.s3db" info_app_version)" = "$newer" ] || fail "version not raised"
[ "$(stat -c %i "$copy/resdata.s3db")" = "$resdata_inode" ] || fail "resdata.s3db was replaced"
[ "$(cat "$copy/res/kept/marker")" = kept ] || fail "res/ was not kept"
player_stop

step "an update the operator offers ($offered) lands in the user's installation"
before=$(opt_sums)
# An update replaces files of the installation: here vornhelper, by the
# same program (the replacement shows as a new file).
mkdir -p "$work/site/update/$offered"
cp /opt/kestavar/vornhelper "$work/site/update/$offered/vornhelper"
helper_inode=$(stat -c %i "$copy/vornhelper")
printf '[Version]\nversion=%s\n\n[UpdateFiles]\n1=vornhelper\n' "$offered" \
  > "$work/site/update/update.ini"
helper_replaced() {
  [ "$(stat -c %i "$copy/vornhelper")" != "$helper_inode" ] && [ ! -e "$copy/vornhelper.update" ]
}
player_start fourth
wait_for 90 helper_replaced || fail "the update was not installed in the copy"
wait_for 30 copy_version_is "$offered" || fail "the copy does not record the update"
[ "$(stat -c %u "$copy/vornhelper")" = 65534 ] || fail "the update is not the player's"
[ -x "$copy/vornhelper" ] || fail "the updated program is not executable"
[ "$(opt_sums)" = "$before" ] || fail "the update changed /opt/kestavar"
# The updater starts loader again: its launcher shows.
wait_for 90 has_window || fail "no window after the update"
pkill -x loader || true
wait_for 20 sh -c '! pgrep -x loader && ! pgrep -x updater && ! pgrep -x vornhelper' ||
  fail "the client did not end"

step "an older package ($version) leaves the updated installation as it is"
apt-get install -y -qq --allow-downgrades "$deb" > "$work/apt.log" 2>&1 ||
  fail "apt-get install $version"
helper_inode=$(stat -c %i "$copy/vornhelper")
player_start fifth
show_launcher launcher-after-downgrade
copy_version_is "$offered" || fail "the older package took the installation back"
[ "$(stat -c %i "$copy/vornhelper")" = "$helper_inode" ] || fail "the older package replaced vornhelper"
player_stop

step "removing the package"
apt-get remove -y -qq kestavar > "$work/apt.log" 2>&1 || fail "apt-get remove"
[ -e /opt/kestavar ] && fail "/opt/kestavar is left"
[ -e /usr/bin/kestavar ] && fail "/usr/bin/kestavar is left"
[ -d "$copy" ] || fail "the user's installation went with the package"
echo "package test: passed (screenshots in $artifacts)"
