#!/usr/bin/env bash
# A program as a download (mot2hex.exe, talvane-rom-tool.exe): it needs no DLL beside it (only
# the system's), runs in its subsystem (console or GUI), and carries its version information,
# the icon and the manifest that makes its code page UTF-8 and its windows per-monitor DPI aware.
# usage: windows_exe.sh OBJDUMP WINDRES EXE VERSION DESCRIPTION console|gui
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../install/windows_imports.sh"
objdump=$1
windres=$2
exe=$3
version=$4
description=$5
subsystem=$6

# The system's DLLs only: the C and C++ runtimes of the compiler (and Qt) are linked in.
windows_imports "$objdump" "$exe"
case "$subsystem" in
    console) want='(Windows CUI)' ;;
    gui) want='(Windows GUI)' ;;
esac
headers=$("$objdump" -p "$exe")
grep -q "^Subsystem.*$want" <<<"$headers" || fail "$(basename "$exe") is not $want"

resources=$("$windres" -J coff -i "$exe" -O rc) || fail "cannot read the resources of $exe"
for value in "\"FileDescription\", \"$description\"" \
    "\"FileVersion\", \"$version\"" '"ProductName", "Talvane ROM Tool"' \
    "\"ProductVersion\", \"$version\"" "\"OriginalFilename\", \"$(basename "$exe")\""; do
    grep -qF "VALUE $value" <<<"$resources" || fail "no version value $value"
done
grep -q '^1 14 /\* RT_GROUP_ICON \*/' <<<"$resources" || fail "no application icon"
grep -q '^1 24 /\* RT_MANIFEST \*/' <<<"$resources" || fail "no manifest"
grep -aq '<activeCodePage[^>]*>UTF-8</activeCodePage>' "$exe" || fail "the manifest sets no UTF-8 code page"
grep -aq '<dpiAwareness[^>]*>PerMonitorV2' "$exe" || fail "the manifest sets no per-monitor DPI awareness"

if [[ $failures -ne 0 ]]; then
    printf '%s\n' "imports: ${imports[*]}" >&2
    exit 1
fi
echo "windows exe: all checks passed"
