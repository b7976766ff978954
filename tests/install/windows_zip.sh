#!/usr/bin/env bash
# The Windows download: the zip holds the programs, the help file, the README for Windows (CR
# LF), the licence, and with the window Qt's notice and licence texts, in one folder; without
# the window it holds mot2hex.exe alone and its name ends in -win64-cli.zip. Unpacked
# into a Japanese-named folder, both programs import only Windows' own DLLs and convert from
# there under Wine (the window by keyboard, tests/ui/windows_walk.sh).
# usage: windows_zip.sh ZIP WINE_RUN FIXTURES OBJDUMP window|cli
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../checks.sh"
source "$here/windows_imports.sh"
zip=$(realpath "$1")
wine_run=$(realpath "$2")
fixtures=$(realpath "$3")
objdump=$4
kind=$5
walk=$(realpath "$here/../ui/windows_walk.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/ダウンロード"
mkdir -p "$folder" && cd "$folder" || exit 1

top=$(basename "$zip" .zip)
case $kind in
    window) [[ $top == talvane-rom-tool-*-win64 ]] ;;
    *) [[ $top == talvane-rom-tool-*-win64-cli ]] ;;
esac || fail "the $kind zip is named $top.zip"
expected=("$top/LICENSE.txt" "$top/README.txt" "$top/mot2hex.exe")
[[ $kind == window ]] && expected=("$top/LICENSE.txt" "$top/PELTRIX.chm" "$top/Qt-NOTICE.txt"
    "$top/README.txt" "$top/mot2hex.exe" "$top/talvane-rom-tool.exe")
contents=$(cmake -E tar tf "$zip")
mapfile -t listed < <(grep -v '/$' <<<"$contents" | grep -v "^$top/Qt-licenses/" | sort)
[[ "${listed[*]}" == "${expected[*]}" ]] || fail "the zip holds: ${listed[*]}"
if [[ $kind == window ]]; then
    grep -qx "$top/Qt-licenses/LGPL-3.0-only.txt" <<<"$contents" ||
        fail "the zip has no Qt-licenses/LGPL-3.0-only.txt"
fi

cmake -E tar xf "$zip" || fail "cannot unpack $zip"
grep -qv $'\r$' "$top/README.txt" && fail "README.txt has lines without CR LF"
[[ $kind == window ]] && { grep -q "Qt 6" "$top/Qt-NOTICE.txt" || fail "Qt-NOTICE.txt names no Qt"; }
for exe in "$top"/*.exe; do
    windows_imports "$objdump" "$exe"
    echo "$(basename "$exe") imports: ${imports[*]}"
done

cp "$fixtures/worked_example.mot" "$top/"
(cd "$top" && "$wine_run" mot2hex.exe worked_example.mot out.HEX >out 2>err) ||
    fail "mot2hex.exe from the zip failed: $(cat "$top/err")"
sed 's/$/\r/' "$fixtures/worked_example.8bit.hex" >expected.HEX
cmp -s expected.HEX "$top/out.HEX" || fail "mot2hex.exe from the zip converted differently"
if [[ $kind == window ]]; then
    bash "$walk" "$wine_run" "$top/talvane-rom-tool.exe" "$fixtures" ||
        fail "talvane-rom-tool.exe from the zip failed its keyboard walk"
fi

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "windows zip: $(stat -c %s "$zip") bytes, all checks passed"
