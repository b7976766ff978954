#!/usr/bin/env bash
# Cross-builds the engine, mot2hex.exe and the engine tests for 64-bit Windows (MinGW-w64)
# and runs them, the command-line contract and the oracle under wine64, in build-windows
# (or the folder given). Wine's prefix lives in that folder too. With a Qt for MinGW
# (scripts/windows-qt.sh says where it is looked for) the window too: talvane-rom-tool.exe,
# its Qt Test suites and its keyboard walk under Xvfb.
# usage: scripts/windows-test.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-qt.sh
scripts/install-deps.sh windows
build=$(realpath -m "${1:-build-windows}")
toolchain=$PWD/cmake/mingw-w64.cmake
qt=$(windows_qt "$build")
skipped=""
if [[ -n $qt ]]; then
    window=(-DTALVANE_BUILD_UI=ON -DTALVANE_QT_WINDOWS_PREFIX="$qt")
    kind=window
else
    window=(-DTALVANE_BUILD_UI=OFF -DTALVANE_QT_WINDOWS_PREFIX=)
    kind=cli
    skipped="windows-test: the window was skipped: no Qt for MinGW-w64 (scripts/build-qt-windows.sh makes one, or set TALVANE_QT_WINDOWS to a Qt prefix or its .tar.xz)"
    echo "$skipped"
fi

# GoogleTest for the target, once, from the sources of Debian's googletest package.
gtest=$build/googletest
if [[ ! -f $gtest/install/lib/cmake/GTest/GTestConfig.cmake ]]; then
    echo "windows-test: building GoogleTest for Windows"
    mkdir -p "$gtest"
    if ! {
        cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
            -DCMAKE_INSTALL_PREFIX="$gtest/install" &&
            cmake --build "$gtest/build" -j2 &&
            cmake --install "$gtest/build"
    } >"$gtest/build.log" 2>&1; then
        cat "$gtest/build.log" >&2
        exit 1
    fi
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTALVANE_BUILD_TESTS=ON -DGTest_DIR="$gtest/install/lib/cmake/GTest" "${window[@]}"
cmake --build "$build" -j2
# Wine's first start makes its prefix in the build folder (some seconds, once).
timeout --foreground -k 30 600 "$build/wine-run" cmd /c exit 0 >/dev/null 2>&1 || {
    echo "windows-test: Wine does not start (or did not within 600 s)" >&2
    exit 1
}

status=0
scripts/check-timeouts.sh "$build" || status=1
ctest --test-dir "$build" --output-on-failure -j2 || status=$?
# The download as scripts/package.sh windows makes it, from this build.
rm -f "$build"/talvane-rom-tool-*-win64*.zip
if (cd "$build" && cpack -G ZIP >cpack.log 2>&1); then
    scripts/limit.sh 900 bash tests/install/windows_zip.sh "$build"/talvane-rom-tool-*-win64*.zip \
        "$build/wine-run" tests/fixtures x86_64-w64-mingw32-objdump "$kind" || status=1
else
    cat "$build/cpack.log" >&2
    status=1
fi
# Stop this prefix's Wine server rather than leave it lingering.
WINEPREFIX="$build/wine-prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
[[ -z $skipped ]] || echo "$skipped"
exit $status
