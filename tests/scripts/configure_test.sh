#!/usr/bin/env bash
# The build scripts' configure step recovers by itself: a configure that failed, or one cut
# off after it wrote its cache, is run again by the next call, and a finished one is kept.
# Runs on a small project of its own, so it needs nothing but CMake and Ninja.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/src
source "$1/scripts/configure.sh"
mkdir -p "$root"
echo 'cmake_minimum_required(VERSION 3.20)
project(p NONE)
message(FATAL_ERROR "a package is missing")' > "$root/CMakeLists.txt"

# A failed configure says so, shows why and leaves no cache behind.
if configure_build "$work/b" 2> "$work/err"; then
  echo "a failing configure passed" >&2
  exit 1
fi
grep -q "a package is missing" "$work/err"
grep -q "the next build configures it again" "$work/err"
[[ ! -e "$work/b/CMakeCache.txt" ]]

# Once what was missing is there, the next call configures.
echo 'cmake_minimum_required(VERSION 3.20)
project(p NONE)' > "$root/CMakeLists.txt"
configure_build "$work/b"
[[ -f "$work/b/build.ninja" ]]

# A configure cut off before it wrote build.ninja is run again, over its old cache.
rm "$work/b/build.ninja"
configure_build "$work/b"
[[ -f "$work/b/build.ninja" ]]

# A finished one is left alone.
touch -d '2000-01-01' "$work/b/configure.log"
configure_build "$work/b"
[[ $(stat -c %Y "$work/b/configure.log") -lt 1000000000 ]]
echo "configure recovers"
