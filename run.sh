#!/usr/bin/env bash
# Installs what is missing, builds the window and its help file (no tests), and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target talvane-rom-tool help_chm
exec build/ui/talvane-rom-tool "$@"
