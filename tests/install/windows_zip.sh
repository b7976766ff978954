#!/usr/bin/env bash
# The Windows download: the zip holds mot2hex.exe, the README and the licence in one folder,
# and the program converts from a folder of its own, with no DLL beside it, under Wine.
# usage: windows_zip.sh ZIP WINE_RUN FIXTURES
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
zip=$(realpath "$1")
wine_run=$(realpath "$2")
fixtures=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

top=$(basename "$zip" .zip)
expected=("$top/LICENSE.txt" "$top/README.md" "$top/mot2hex.exe")
mapfile -t listed < <(cmake -E tar tf "$zip" | grep -v '/$' | sort)
[[ "${listed[*]}" == "${expected[*]}" ]] || fail "the zip holds: ${listed[*]}"

cmake -E tar xf "$zip" || fail "cannot unpack $zip"
cp "$fixtures/worked_example.mot" "$top/"
(cd "$top" && "$wine_run" mot2hex.exe worked_example.mot out.HEX >out 2>err) ||
    fail "mot2hex.exe from the zip failed: $(cat "$top/err")"
printf '%s\r\n' ':020000020000FC' ':02000000AABB99' ':020000021000EC' ':02FFFE000102FE' \
    ':020000022000DC' ':020000000304F7' ':020002000506F1' ':020000020000FC' ':020100000708EE' \
    ':00000001FF' >expected.HEX
cmp -s expected.HEX "$top/out.HEX" || fail "mot2hex.exe from the zip converted differently"

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "windows zip: $(stat -c %s "$zip") bytes, all checks passed"
