#!/usr/bin/env bash
# Builds the Debian package: a release build for /usr in build-package/ (tests left out), then
# `cpack -G DEB`, which computes the dependencies with dpkg-shlibdeps. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARO_PACKAGE_BUILD_DIR:-$root/build-package}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
source "$root/scripts/configure.sh"
require_packages
configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTESSARO_BUILD_TESTS=OFF
cmake --build "$build" -- -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tessaro_*.deb
