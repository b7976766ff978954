# Sourced after checks.sh: windows_imports OBJDUMP EXE fails unless every DLL the program
# imports is one of Windows' own (Windows 10 and later), so that it runs with no DLL beside it.
# It leaves the list in $imports.
windows_imports() {
    local dll
    mapfile -t imports < <("$1" -p "$2" | sed -n 's/^\s*DLL Name: //p')
    [[ ${#imports[@]} -gt 0 ]] || fail "no imports read from $2"
    for dll in "${imports[@]}"; do
        case "${dll,,}" in
            advapi32.dll | authz.dll | comdlg32.dll | d3d11.dll | d3d9.dll | dwmapi.dll | \
                dwrite.dll | dxgi.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | \
                netapi32.dll | ole32.dll | oleaut32.dll | shcore.dll | shell32.dll | \
                shlwapi.dll | user32.dll | userenv.dll | uxtheme.dll | version.dll | winmm.dll | \
                winspool.drv | ws2_32.dll | wtsapi32.dll | api-ms-win-core-*.dll) ;;
            *) fail "$(basename "$2") imports $dll" ;;
        esac
    done
}
