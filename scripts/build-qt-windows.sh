#!/usr/bin/env bash
# Makes the static Qt 6 for MinGW-w64 that the window's Windows build links, from Debian's
# qt6-base source package (the version of the installed Qt, whose moc, rcc and uic the build
# uses), into ${XDG_CACHE_HOME:-$HOME/.cache}/talvane/qt6-mingw-w64 or the folder given.
# About 50 minutes on 2 cores; run by hand (test.sh does not). apt needs deb-src entries.
# usage: scripts/build-qt-windows.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows qt-windows
prefix=$(realpath -m "${1:-${XDG_CACHE_HOME:-$HOME/.cache}/talvane/qt6-mingw-w64}")
toolchain=$PWD/cmake/mingw-w64.cmake
work=$(mktemp -d "${TMPDIR:-/tmp}/qt6-mingw.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The source of the installed Qt, as Debian ships it (upstream's tarball, non-free parts removed).
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
if ! apt-get source --download-only "qt6-base=$version"; then
    echo "build-qt-windows: apt-get source found no qt6-base $version; add a deb-src entry" \
        "for your Debian release to apt's sources (Types: deb deb-src) and run apt-get update" >&2
    exit 1
fi
orig=(qt6-base_*.orig.tar.xz)
top=$(tar -tJf "${orig[0]}" | head -n 1)
top=${top%%/*}
tar -xJf "${orig[0]}"
source=$work/$top

# With OpenGL off the dynamicgl feature stays on, and the function it guards in the windows
# platform plugin names OpenGL classes that are not built: guard it by both.
window_cpp=$source/src/plugins/platforms/windows/qwindowswindow.cpp
awk '
    /^static inline bool isSoftwareGl\(\)$/ { inside = 1 }
    inside && $0 == "#if QT_CONFIG(dynamicgl)" {
        $0 = "#if QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)"; inside = 0; patched++
    }
    { print }
    END { exit patched == 1 ? 0 : 1 }
' "$window_cpp" >"$work/patched.cpp" || {
    echo "build-qt-windows: $window_cpp is not as expected (no isSoftwareGl guard to patch)" >&2
    exit 1
}
mv "$work/patched.cpp" "$window_cpp"

# Static, for MinGW-w64 with the project's toolchain; Debian's Qt supplies the host tools.
# Tablet input is off: Debian's source drops the wintab.h it needs.
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DINPUT_openssl=no \
    -DFEATURE_printsupport=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON \
    -DFEATURE_tabletevent=OFF
cmake --build "$work/build" -j"$(nproc)"
rm -rf "$prefix"
cmake --install "$work/build"

# The licence texts a program linked against it ships: Qt's, and each bundled library's.
cp -r "$source/LICENSES" "$prefix/LICENSES"
for library in "$source"/src/3rdparty/*/; do
    name=$(basename "$library")
    mkdir -p "$prefix/LICENSES/3rdparty/$name"
    find "$library" -maxdepth 1 -type f \( -iname '*licen[cs]e*' -o -iname 'copying*' \
        -o -name qt_attribution.json \) -exec cp {} "$prefix/LICENSES/3rdparty/$name/" \;
done
echo "build-qt-windows: Qt $version for MinGW-w64 is in $prefix"
