#!/usr/bin/env bash
# package.sh: installs what is missing, builds, and makes the Debian package
# build/package/kestavar_<version>_amd64.deb: the programs, their libraries
# and the shipped databases in /opt/kestavar, the starter /usr/bin/kestavar
# (it lays out each user's own installation, see starter/), a desktop entry,
# icons and AppStream metainfo.
#
# The game operator's settings are baked into the shipped cfgdata.s3db.
# By default they point at the demo operator (scripts/run.sh, port
# KV_DEMO_PORT or 18480); an operator sets them in the environment:
#   KV_OPERATOR_BASE  base URL; the URL keys default to the demo's pages below it
#   KV_URL_API KV_URL_MINI KV_URL_GAME KV_URL_CHARGE KV_URL_CALL KV_URL_FORUM
#                     each URL key on its own (url_api, url_mini, ...)
#   KV_OP_PLATFORM    info_op_platform (default kestavar)
#   KV_UPDATE_PUB     an update.pub to ship (signed updates, see README)
#   KV_PACKAGE_VERSION the version (default: the project's)
#   KV_PACKAGE_BUILD  the build directory to use (default build/package/build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh package

out=$root/build/package
build=${KV_PACKAGE_BUILD:-$out/build}
version=${KV_PACKAGE_VERSION:-$(sed -n 's/^project(kestavar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
arch=$(dpkg --print-architecture)
base=${KV_OPERATOR_BASE:-http://127.0.0.1:${KV_DEMO_PORT:-18480}}
if [ -n "${KV_UPDATE_PUB:-}" ] && [ ! -r "$KV_UPDATE_PUB" ]; then
  echo "package.sh: cannot read KV_UPDATE_PUB '$KV_UPDATE_PUB'" >&2
  exit 2
fi

# The release date of the metainfo and changelog: the last commit's, so that
# the same tree makes the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

# A build directory of its own needs no tests; a given one is taken as it is.
tests=()
[ -n "${KV_PACKAGE_BUILD:-}" ] || tests=(-DKV_TESTS=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" \
  -DKV_PACKAGE_VERSION="$version" >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
  vornhelper loader updater net general databases kestavar kv_set_config package_icons

# The tree dpkg-shlibdeps expects: debian/control and the package's files
# under debian/kestavar (libraries found there are the package's own).
work=$out/work
stage=$work/debian/kestavar
rm -rf "$work"
mkdir -p "$stage/DEBIAN"
cmake --install "$build" --prefix "$stage/opt/kestavar" --component Unspecified --strip >/dev/null
cmake --install "$build" --prefix "$stage/usr" --component package --strip >/dev/null

# The operator's settings.
config=$stage/opt/kestavar/cfgdata.s3db
set_config() { "$build/bin/kv_set_config" "$config" "$@"; }
set_config info_app_version "$version"
set_config info_op_platform "${KV_OP_PLATFORM:-kestavar}"
set_config url_api "${KV_URL_API:-$base/api}"
set_config url_mini "${KV_URL_MINI:-$base/launcher.html}"
set_config url_game "${KV_URL_GAME:-$base/game.html}"
set_config url_charge "${KV_URL_CHARGE:-$base/launcher.html#charge}"
set_config url_call "${KV_URL_CALL:-$base/launcher.html#call}"
set_config url_forum "${KV_URL_FORUM:-$base/launcher.html#forum}"
[ -z "${KV_UPDATE_PUB:-}" ] || install -m 644 "$KV_UPDATE_PUB" "$stage/opt/kestavar/update.pub"

# Debian's changelog of a native package.
docs=$stage/usr/share/doc/kestavar
release_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
cat > "$docs/changelog" <<EOF
kestavar ($version) unstable; urgency=medium

  * Kestavar micro client $version.

 -- The Kestavar developers <developers@kestavar.org>  $release_date
EOF
gzip -9n "$docs/changelog" "$stage/usr/share/man/man1/kestavar.1"

# Dependencies from the binaries; the browser's helper process and its data
# are started, not linked, so they are named here.
cat > "$work/debian/control" <<EOF
Source: kestavar

Package: kestavar
Architecture: any
EOF
shlibs=$(cd "$work" && dpkg-shlibdeps -O -e debian/kestavar/usr/bin/kestavar \
  -e debian/kestavar/opt/kestavar/loader -e debian/kestavar/opt/kestavar/vornhelper \
  -e debian/kestavar/opt/kestavar/updater -e debian/kestavar/opt/kestavar/libgeneral.so \
  -e debian/kestavar/opt/kestavar/libnet.so 2>"$work/shlibdeps.log")
depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs")
[ -n "$depends" ] || { cat "$work/shlibdeps.log" >&2; echo "package.sh: no dependencies found" >&2; exit 1; }
case "$depends" in
  *libqt6webenginecore6-bin*) ;;
  *) depends="$depends, libqt6webenginecore6-bin" ;;
esac

chmod -R u+rwX,go+rX,go-w "$stage"
# Checksums for dpkg --verify.
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) \
  > "$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<EOF
Package: kestavar
Version: $version
Architecture: $arch
Maintainer: The Kestavar developers <developers@kestavar.org>
Installed-Size: $size
Depends: $depends
Recommends: fonts-noto-cjk, xdg-utils, libnotify-bin
Section: x11
Priority: optional
Description: client for the browser game Kestavar
 A desktop client for the browser game Kestavar. It shows the game's pages
 in windows of its own and serves the game's resources from a local cache,
 so that the game starts fast.
 .
 Every user gets an installation of their own in ~/.local/share/kestavar,
 laid out on the first start, that updates itself from the game operator.
EOF

deb=$out/kestavar_${version}_${arch}.deb
rm -f "$out"/kestavar_*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
