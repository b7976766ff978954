#!/usr/bin/env bash
# Fails, naming them, when tests of a build have no TIMEOUT (cmake/check_test_timeouts.cmake).
# usage: scripts/check-timeouts.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
list=$(mktemp)
trap 'rm -f "$list"' EXIT
ctest --test-dir "$1" --show-only=json-v1 >"$list"
cmake -DTESTS_JSON="$list" -P "$here/../cmake/check_test_timeouts.cmake"
