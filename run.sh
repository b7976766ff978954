#!/usr/bin/env bash
# Installs what is missing, builds the window, its help file, mot2hex and what an install
# takes (no tests), and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target installable
exec build/ui/talvane-rom-tool "$@"
