#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack and checks its control
# fields (name, section, run-time dependencies) and that it holds exactly the listed
# files under /usr, programs stripped and executable.
# usage: package_contents.sh BUILD_DIR   (EXPECTED_FILES: the file list)
set -uo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
debs=("$tmp"/talvane-rom-tool_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "FAIL: cpack wrote ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == talvane-rom-tool ]] || fail "Package: $(field Package)"
[[ $(field Section) == electronics ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no Maintainer or Description"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    fonts-ipafont-gothic xchm xdg-utils qt6-translations-l10n; do
    grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

# Exactly the listed files, under /usr.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$tmp/packed"
sort "$EXPECTED_FILES" >"$tmp/expected"
diff "$tmp/expected" "$tmp/packed" >&2 || fail "packed files differ from the list (< listed, > packed)"

dpkg-deb -x "$deb" "$tmp/root"
for program in mot2hex talvane-rom-tool; do
    [[ -x $tmp/root/usr/bin/$program ]] || fail "usr/bin/$program is not executable"
    [[ $(file -b "$tmp/root/usr/bin/$program") == *", stripped"* ]] || fail "usr/bin/$program is not stripped"
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
