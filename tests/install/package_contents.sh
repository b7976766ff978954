#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack into OUT_DIR and checks its
# control fields (name, section, run-time dependencies and recommendations), that it
# holds exactly the listed files under /usr, and that its programs are stripped, hardened
# (PIE, dynamically linked, stack protector, fortified calls, read-only relocations,
# immediate binding) and executable. The package stays in OUT_DIR for lintian.
# usage: package_contents.sh BUILD_DIR OUT_DIR   (EXPECTED_FILES: the file list)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
build=$1 out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
debs=("$out"/talvane-rom-tool_*.deb)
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
# names FIELD: the packages the field names, one a line, alternatives on the same line.
names() { field "$1" | tr ',' '\n' | sed 's/([^)]*)//g; s/ //g'; }
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    'fonts-ipafont-gothic|fonts-japanese-gothic' qt6-translations-l10n; do
    names Depends | grep -qxF "$package" || fail "Depends lacks $package: $(field Depends)"
done
# The help viewer and xdg-open are recommended, not required: the window runs without them.
for package in xchm xdg-utils; do
    names Recommends | grep -qxF "$package" || fail "Recommends lacks $package: $(field Recommends)"
    names Depends | grep -qxF "$package" && fail "Depends names $package"
done
[[ -z $(field Homepage) ]] || fail "Homepage: $(field Homepage)"

# Exactly the listed files, under /usr.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$tmp/packed"
sort "$EXPECTED_FILES" >"$tmp/expected"
diff "$tmp/expected" "$tmp/packed" >&2 || fail "packed files differ from the list (< listed, > packed)"

dpkg-deb -x "$deb" "$tmp/root"
for program in mot2hex talvane-rom-tool; do
    [[ -x $tmp/root/usr/bin/$program ]] || fail "usr/bin/$program is not executable"
    kind=$(file -b "$tmp/root/usr/bin/$program")
    for mark in "pie executable" "dynamically linked" ", stripped"; do
        [[ $kind == *"$mark"* ]] || fail "usr/bin/$program is not $mark: $kind"
    done
    dynamic=$(readelf -d "$tmp/root/usr/bin/$program")
    grep -qE 'FLAGS_1.* PIE' <<<"$dynamic" || fail "usr/bin/$program has no PIE flag"
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "usr/bin/$program binds lazily"
    readelf -lW "$tmp/root/usr/bin/$program" | grep -q GNU_RELRO ||
        fail "usr/bin/$program has no read-only relocations"
    symbols=$(readelf --dyn-syms -W "$tmp/root/usr/bin/$program")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "usr/bin/$program has no stack protector"
    grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "usr/bin/$program calls no fortified function"
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
