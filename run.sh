#!/usr/bin/env bash
# Installs what is missing, builds, and converts a sample file (the window comes later).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
out=$(mktemp -d)
build/cli/mot2hex tests/fixtures/worked_example.mot "$out/worked_example.HEX"
cat "$out/worked_example.HEX"
