#!/usr/bin/env bash
# mot2hex.exe as a download: it needs no DLL beside it (only the system's), and it carries
# its version information, the icon and the manifest that makes its code page UTF-8.
# usage: windows_exe.sh OBJDUMP WINDRES MOT2HEX_EXE VERSION
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
objdump=$1
windres=$2
exe=$3
version=$4

# The system's DLLs only: the C and C++ runtimes of the compiler are linked in.
mapfile -t dlls < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
[[ ${#dlls[@]} -gt 0 ]] || fail "no imports read from $exe"
for dll in "${dlls[@]}"; do
    case "${dll,,}" in
        advapi32.dll | kernel32.dll | msvcrt.dll) ;;
        *) fail "imports $dll" ;;
    esac
done

resources=$("$windres" -J coff -i "$exe" -O rc) || fail "cannot read the resources of $exe"
for value in '"FileDescription", "Motorola S-record to Intel HEX converter"' \
    "\"FileVersion\", \"$version\"" '"ProductName", "Talvane ROM Tool"' \
    "\"ProductVersion\", \"$version\"" '"OriginalFilename", "mot2hex.exe"'; do
    grep -qF "VALUE $value" <<<"$resources" || fail "no version value $value"
done
grep -q '^1 14 /\* RT_GROUP_ICON \*/' <<<"$resources" || fail "no application icon"
grep -q '^1 24 /\* RT_MANIFEST \*/' <<<"$resources" || fail "no manifest"
grep -aq '<activeCodePage[^>]*>UTF-8</activeCodePage>' "$exe" || fail "the manifest sets no UTF-8 code page"

if [[ $failures -ne 0 ]]; then
    printf '%s\n' "imports: ${dlls[*]}" >&2
    exit 1
fi
echo "windows exe: all checks passed"
