#!/usr/bin/env bash
# Builds the Debian package (Release, in build-pkg) and prints its path.
# Install it with: sudo apt install ./build-pkg/talvane-rom-tool_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
build="build-pkg"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTALVANE_BUILD_UI=ON >/dev/null
cmake --build "$build" -j2 --target mot2hex talvane-rom-tool help_chm >/dev/null
rm -f "$build"/talvane-rom-tool_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
realpath "$build"/talvane-rom-tool_*.deb
