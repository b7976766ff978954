#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are present.
# usage: scripts/install-deps.sh [build|run|bench|fuzz|windows|qt-windows|icons|all]...
#        (default: build)
set -euo pipefail

# faketime and locales (localedef) serve the test that builds each package twice
# (tests/install/reproducible.sh); cups and printer-driver-cups-pdf the print walks;
# dosfstools and fusefat: a FAT file system through FUSE, for the letter-case alias test;
# bindfs: a second view of a folder that shares no lock with the first (FUSE);
# dbus-daemon, dbus-bin, at-spi2-core and python3-pyatspi: the windows read as a screen reader
# reads them (Qt's accessibility bridge is built into Debian's Qt).
# libacl1-dev: a replacement reads and writes ACLs through libacl; acl and attr (setfacl,
# getfacl, setfattr, getfattr): the test of a replacement keeping ACLs and extended attributes.
build=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libqt6printsupport6 libgl-dev
       qt6-translations-l10n libgtest-dev zlib1g-dev srecord binutils fp-utils poppler-utils
       desktop-file-utils libxml2-utils shared-mime-info dpkg-dev file groff-base
       xvfb xauth openbox xdotool x11-utils xdg-utils lintian strace libchm-bin
       faketime locales fonts-ipafont-gothic cups printer-driver-cups-pdf dosfstools fusefat
       bindfs dbus-daemon dbus-bin at-spi2-core python3-pyatspi libacl1-dev acl attr)
run=(fonts-ipafont-gothic xchm qt6-translations-l10n xdg-utils file)
bench=(libbenchmark-dev hyperfine time valgrind)
fuzz=(clang libclang-rt-14-dev)
# Cross-building for Windows and running the result (scripts/windows-test.sh); GoogleTest is
# built for the target from the sources in /usr/src/googletest. The window takes Qt's tools
# (moc, rcc, uic) and its Japanese translation from Debian's Qt, and is walked by keyboard
# under Xvfb with the IPA Gothic faces standing in for Windows' Japanese fonts; its viewer prints
# to a CUPS server of the test's own with a PDF printer, read back with poppler's tools.
# Info-ZIP's zip writes the download (cmake/windows_zip.cmake).
windows=(cmake make g++-mingw-w64-x86-64-posix wine64 googletest libz-mingw-w64-dev srecord
         binutils xz-utils qt6-base-dev qt6-translations-l10n fp-utils xvfb xauth openbox xdotool x11-utils
         imagemagick fonts-ipafont-gothic zip cups printer-driver-cups-pdf poppler-utils)
# Building that Qt from Debian's source (scripts/build-qt-windows.sh).
qt_windows=(dpkg-dev ninja-build xz-utils g++-mingw-w64-x86-64-posix qt6-base-dev)
# Drawing the icons again (scripts/draw_icons.py, scripts/app_icon_sizes.py).
icons=(python3 python3-pil)

wanted=()
for group in "${@:-build}"; do
    case "$group" in
        build) wanted+=("${build[@]}") ;;
        run) wanted+=("${build[@]}" "${run[@]}") ;;
        bench) wanted+=("${build[@]}" "${bench[@]}") ;;
        fuzz) wanted+=("${fuzz[@]}") ;;
        windows) wanted+=("${windows[@]}") ;;
        qt-windows) wanted+=("${qt_windows[@]}") ;;
        icons) wanted+=("${icons[@]}") ;;
        all) wanted+=("${build[@]}" "${run[@]}" "${bench[@]}" "${fuzz[@]}" "${windows[@]}"
                      "${qt_windows[@]}" "${icons[@]}") ;;
        *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
