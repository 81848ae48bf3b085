#!/usr/bin/env bash
# Configures (once) and builds the program and its tests into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARO_BUILD_DIR:-$root/build}
# Lets checkouts in different folders share compiled objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
source "$root/scripts/configure.sh"
require_packages
configure_build "$build"
cmake --build "$build" -- -j"$(nproc)"
