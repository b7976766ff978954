#!/usr/bin/env bash
# Builds the engine, mot2hex and the engine tests with ThreadSanitizer (build-tsan, or the
# folder given) and runs the engine tests under it; any report of a data race fails the run.
# The suites run in one process each: ThreadSanitizer's start costs seconds a process.
# usage: scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_SANITIZE_THREAD=ON \
    -DTALVANE_BUILD_UI=OFF -DTALVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target engine_tests hex_codec_tests mot2hex
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
echo "tsan: engine tests under ThreadSanitizer"
# Each under a limit far beyond what it takes on a busy machine; both run whatever the first gives.
status=0
scripts/limit.sh 900 "$build/tests/engine/engine_tests" || status=1
scripts/limit.sh 120 "$build/tests/engine/hex_codec_tests" || status=1
exit $status
