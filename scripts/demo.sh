#!/usr/bin/env bash
# Sets up the machine, builds, and converts sample PICT pictures into a folder it prints.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build=${TESSARO_BUILD_DIR:-$root/build}
"$build/src/tessaro"
