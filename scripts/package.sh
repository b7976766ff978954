#!/usr/bin/env bash
# Builds the Debian package (Release, in build-pkg) and prints its path.
# Install it with: sudo apt install ./build-pkg/talvane-rom-tool_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
build="build-pkg"
# What gets installed, and nothing else (cpack builds everything first).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTALVANE_BUILD_UI=ON -DTALVANE_BUILD_TESTS=OFF -DTALVANE_BUILD_BENCH=OFF \
    -DTALVANE_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
rm -f "$build"/talvane-rom-tool_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
    cat "$build/cpack.log" >&2
    exit 1
fi
realpath "$build"/talvane-rom-tool_*.deb
