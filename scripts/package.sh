#!/usr/bin/env bash
# Builds a package and prints its SHA-256 and path, as sha256sum does. Two builds of one
# commit give the same bytes, wherever the folder and whatever the clock, time zone, locale
# and umask: every time in the package is SOURCE_DATE_EPOCH, which is, unless it is set, the
# time of the last commit (outside a git checkout, that of the change log's first entry).
#   scripts/package.sh [deb]    the Debian package (Release, in build-pkg); install it with
#                               sudo apt install ./build-pkg/talvane-rom-tool_*.deb
#   scripts/package.sh windows  talvane-rom-tool-<version>-win64.zip: talvane-rom-tool.exe,
#                               mot2hex.exe, the help, README.txt and the licences (cross-built
#                               with MinGW-w64 in build-pkg-windows); without a Qt for MinGW
#                               (see scripts/windows-qt.sh) talvane-rom-tool-<version>-win64-cli.zip,
#                               mot2hex.exe alone
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-deb}
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -1)" +%s)
    fi
fi
export SOURCE_DATE_EPOCH
case "$kind" in
    deb)
        scripts/install-deps.sh build
        build="build-pkg"
        generator=DEB
        package="talvane-rom-tool_*.deb"
        # What gets installed, and nothing else (cpack builds everything first).
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
            -DTALVANE_BUILD_UI=ON -DTALVANE_BUILD_TESTS=OFF -DTALVANE_BUILD_BENCH=OFF \
            -DTALVANE_BUILD_FUZZ=OFF >/dev/null
        ;;
    windows)
        scripts/install-deps.sh windows
        build="build-pkg-windows"
        generator=ZIP
        source scripts/windows-qt.sh
        qt=$(windows_qt "$build")
        package="talvane-rom-tool-*-win64.zip"
        [[ -n $qt ]] || {
            package="talvane-rom-tool-*-win64-cli.zip"
            echo "package: no Qt for MinGW-w64, so the zip has no window (-cli.zip);" \
                "scripts/build-qt-windows.sh makes one, or set TALVANE_QT_WINDOWS" >&2
        }
        rm -f "$build"/talvane-rom-tool-*-win64*.zip
        cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DTALVANE_BUILD_UI="$([[ -n $qt ]] && echo ON || echo OFF)" \
            -DTALVANE_QT_WINDOWS_PREFIX="$qt" -DTALVANE_BUILD_TESTS=OFF \
            -DTALVANE_BUILD_BENCH=OFF -DTALVANE_BUILD_FUZZ=OFF >/dev/null
        ;;
    *)
        echo "usage: scripts/package.sh [deb|windows]" >&2
        exit 2
        ;;
esac
# A folder last built with another date is cleaned first: rcc and the help file's step put the
# date into what they make, and would not run again.
stamp="$build/source-date-epoch"
if [[ -f $stamp && $(<"$stamp") != "$SOURCE_DATE_EPOCH" ]]; then
    cmake --build "$build" --target clean >/dev/null
fi
echo "$SOURCE_DATE_EPOCH" >"$stamp"
cmake --build "$build" -j2 >/dev/null
# $package is a pattern.
# shellcheck disable=SC2086
rm -f "$build"/$package
# umask 022: cpack writes the .deb's own members (debian-binary, control.tar.gz, data.tar.gz)
# to files first, and packs them with the modes those files get.
if ! (umask 022 && cd "$build" && cpack -G "$generator" >cpack.log 2>&1); then
    cat "$build/cpack.log" >&2
    exit 1
fi
# shellcheck disable=SC2086
sha256sum "$(realpath "$build"/$package)"
