# Sourced by the Windows scripts: windows_qt BUILD_DIR prints the Qt prefix for MinGW-w64 to
# build the window against, or nothing when there is none. It takes TALVANE_QT_WINDOWS (a
# prefix, or a .tar.xz of one, unpacked once into BUILD_DIR/qt6-mingw-w64), otherwise
# ${XDG_CACHE_HOME:-$HOME/.cache}/talvane/qt6-mingw-w64 (what scripts/build-qt-windows.sh makes).

windows_qt() {
    local build=$1 given=${TALVANE_QT_WINDOWS:-}
    local cache=${XDG_CACHE_HOME:-$HOME/.cache}/talvane/qt6-mingw-w64
    local config=lib/cmake/Qt6/Qt6Config.cmake
    if [[ -z $given ]]; then
        [[ -f $cache/$config ]] && realpath "$cache"
        return 0
    fi
    if [[ -f $given && $given == *.tar.xz ]]; then
        local unpacked=$build/qt6-mingw-w64
        # Unpacked again when the archive changes.
        if [[ ! -f $unpacked/$config || $given -nt $unpacked/.unpacked ]]; then
            echo "windows-qt: unpacking $given" >&2
            rm -rf "$unpacked" && mkdir -p "$unpacked" &&
                tar -xJf "$given" -C "$unpacked" --strip-components=1 &&
                touch "$unpacked/.unpacked" || return 1
        fi
        given=$unpacked
    fi
    if [[ ! -f $given/$config ]]; then
        echo "windows-qt: TALVANE_QT_WINDOWS=$TALVANE_QT_WINDOWS holds no Qt 6 ($config)" >&2
        return 1
    fi
    realpath "$given"
}
