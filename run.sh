#!/usr/bin/env bash
# Installs what is missing, builds the window, its help file, mot2hex and what an install
# takes (no tests), and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target installable
echo "run.sh: built build/ui/talvane-rom-tool (the window) and build/cli/mot2hex (the converter)"
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    echo "run.sh: no display to show the window on; build/cli/mot2hex --help shows how to convert"
    exit 0
fi
exec build/ui/talvane-rom-tool "$@"
