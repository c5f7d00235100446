#!/usr/bin/env bash
# install-deps.sh [run|test|bench|package]...
# Installs the Debian 12 packages that the named jobs need, only those that
# are missing. Uses sudo when not run as root. Needs no input.
set -euo pipefail

run_pkgs=(cmake ninja-build g++ pkg-config
          libsqlite3-dev libcurl4-openssl-dev libboost-thread-dev libboost-date-time-dev
          libgtest-dev libssl-dev iproute2 util-linux procps
          qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-qpa-plugins
          libx11-dev libxcb1-dev
          fonts-noto-cjk xdg-utils file)
test_pkgs=("${run_pkgs[@]}" clang clang-format libclang-rt-14-dev lldb
           xvfb xcompmgr trayer xdotool)
bench_pkgs=("${run_pkgs[@]}" nginx-light wrk curl xvfb xcompmgr)
# Building the Debian package and checking it (scripts/package.sh).
package_pkgs=("${run_pkgs[@]}" dpkg-dev lintian desktop-file-utils appstream
              libnotify-bin)

wanted=()
[ $# -gt 0 ] || set -- run
for job in "$@"; do
  case "$job" in
    run) wanted+=("${run_pkgs[@]}") ;;
    test) wanted+=("${test_pkgs[@]}") ;;
    bench) wanted+=("${bench_pkgs[@]}") ;;
    package) wanted+=("${package_pkgs[@]}") ;;
    *) echo "install-deps.sh: unknown job '$job' (run, test, bench or package)" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
