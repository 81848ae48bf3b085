#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit, command-line and format checks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build=${TESSARO_BUILD_DIR:-$root/build}
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

# The PICT decoder again, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer:
# its tests, and a bounded libFuzzer run seeded with the corpus (at most two minutes).
sanitize=${TESSARO_SANITIZE_BUILD_DIR:-$root/build-sanitize}
source "$root/scripts/configure.sh"
CC=clang CXX=clang++ configure_build "$sanitize" \
  -DTESSARO_PICT_ONLY=ON -DTESSARO_SANITIZE=ON -DTESSARO_FUZZ=ON
cmake --build "$sanitize" -- -j"$(nproc)"
(cd "$sanitize" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
# What the fuzzing run did.
grep -h -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
  "$sanitize/Testing/Temporary/LastTest.log" || true

# The batch worker's tests again, built by clang with ThreadSanitizer (only the engine's test
# binary is built here): several workers convert at once and must share nothing unguarded.
# Tests that cap a child's address space or kill a forked run are left out: ThreadSanitizer's
# shadow memory cannot live under such a cap, and they test no sharing between threads.
tsan=${TESSARO_TSAN_BUILD_DIR:-$root/build-tsan}
CC=clang CXX=clang++ configure_build "$tsan" -DTESSARO_TSAN=ON
cmake --build "$tsan" --target engine_tests tessaro-pictload -- -j"$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/engine/tsan.supp" \
  "$tsan/tests/engine/engine_tests" --gtest_filter='BatchWorkerTest.*:ParallelBatch.*:HeldWorkers.*:-*AFailedAllocation*:*WorkersThatCannotStart*:*AKilledRun*'
