#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user gets there:
# exactly the listed files, programs that run without the build tree, a valid menu entry
# whose command and icon are installed, the S-record file type it opens, manual pages and a
# change log compressed the Debian way, manual pages that render and document every option,
# the licence in the copyright file, and the help file found by the window's own lookup.
# usage: install_tree.sh BUILD_DIR HELP_PROBE FIXTURES LICENSE   (EXPECTED_FILES: the file list)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
default_signals "$@"
build=$1 probe=$2 fixtures=$3 license=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

# Every listed file, and nothing else.
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/installed"
sort "$EXPECTED_FILES" >"$tmp/expected"
diff "$tmp/expected" "$tmp/installed" >&2 || fail "installed files differ from the list (< listed, > installed)"

for program in mot2hex talvane-rom-tool; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
    # An installed program must not lean on the build tree for its libraries.
    if readelf -d "$prefix/bin/$program" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "bin/$program keeps the build tree in its library path"
    fi
done

icons=$prefix/share/icons/hicolor
for size in 16 32 48 64; do
    kind=$(file -b "$icons/${size}x$size/apps/talvane-rom-tool.png" 2>&1)
    [[ $kind == "PNG image data, $size x $size,"* ]] || fail "${size}x$size icon is: $kind"
done
svg=$icons/scalable/apps/talvane-rom-tool.svg
if [[ $(file -b "$svg" 2>&1) != SVG* ]] || ! grep -q 'viewBox=' "$svg"; then
    fail "scalable icon is no SVG"
fi
[[ $(head -c 4 "$prefix/share/talvane-rom-tool/PELTRIX.chm" 2>/dev/null) == ITSF ]] ||
    fail "PELTRIX.chm is no compiled help file"

# The menu entry: valid, and naming what was installed.
entry=$prefix/share/applications/talvane-rom-tool.desktop
if [[ -f $entry ]]; then
    if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n $report ]]; then
        fail "desktop-file-validate: $report"
    fi
    key() { sed -n "s/^$1=//p" "$entry"; }
    [[ $(key Exec) == "talvane-rom-tool %f" ]] || fail "Exec=$(key Exec): not the program with one file"
    [[ -x $prefix/bin/$(key Exec | cut -d' ' -f1) ]] || fail "Exec=$(key Exec) is not an installed program"
    [[ -f $icons/32x32/apps/$(key Icon).png ]] || fail "Icon=$(key Icon) is not an installed icon"
    [[ $(key Categories) == "Development;Electronics;" ]] || fail "Categories=$(key Categories)"
    [[ $(key 'Name\[ja\]') == *ROM* && -n $(key 'Comment\[ja\]') && -n $(key Comment) ]] ||
        fail "Japanese name or comments missing"
    [[ $(key MimeType) == "text/x-srecord;" ]] || fail "MimeType=$(key MimeType)"
fi

# The S-record file type the entry opens: valid XML that the desktop's MIME database
# takes without complaint, with the file name patterns and the leading "S0".
mime=$prefix/share/mime/packages/talvane-rom-tool.xml
if report=$(xmllint --noout "$mime" 2>&1); then
    mkdir -p "$tmp/mime/mime/packages"
    cp "$mime" "$tmp/mime/mime/packages/"
    report=$(XDG_DATA_DIRS=$tmp/mime update-mime-database "$tmp/mime/mime" 2>&1)
    [[ -z $report ]] || fail "update-mime-database: $report"
    for glob in mot srec s19 s28; do
        grep -qxF "50:text/x-srecord:*.$glob" "$tmp/mime/mime/globs2" || fail "no *.$glob for text/x-srecord"
    done
    grep -qxF "text/x-srecord text/plain" "$tmp/mime/mime/subclasses" || fail "text/x-srecord is no text"
    grep -aq 'text/x-srecord' "$tmp/mime/mime/magic" || fail "no magic for text/x-srecord"
else
    fail "xmllint: $report"
fi

# Manual pages and the change log: gzip -9n (no name, no time stamp, best compression).
man1=$prefix/share/man/man1
doc=$prefix/share/doc/talvane-rom-tool
for gz in "$man1/mot2hex.1.gz" "$man1/talvane-rom-tool.1.gz" "$doc/changelog.gz"; do
    header=$(od -An -tx1 -N9 "$gz" 2>/dev/null | tr -d ' \n')
    [[ $header == 1f8b08000000000002 ]] || fail "$gz is not gzip -9n: header $header"
done

# render PAGE: the page as a reader sees it, without overstrikes; fails on groff warnings.
render() {
    zcat "$1" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww 2>"$tmp/page.err" |
        sed 's/.\x08//g' >"$tmp/page.txt"
    [[ ${PIPESTATUS[1]} -eq 0 ]] || fail "groff cannot render $1"
    [[ -s $tmp/page.err ]] && fail "groff warns about $1: $(cat "$tmp/page.err")"
}
# The converter's page covers every option of --help.
render "$man1/mot2hex.1.gz"
for section in NAME SYNOPSIS OPTIONS 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" "$tmp/page.txt" || fail "mot2hex.1 has no $section"
done
options=$("$prefix/bin/mot2hex" --help | grep -oE -- '--[a-z0-9]+' | sort -u)
[[ -n $options ]] || fail "mot2hex --help names no option"
for option in $options; do
    grep -qF -- "$option" "$tmp/page.txt" || fail "mot2hex.1 omits $option"
done
# The window's page names the help file where the package puts it.
render "$man1/talvane-rom-tool.1.gz"
for section in NAME SYNOPSIS DESCRIPTION FILES 'SEE ALSO'; do
    grep -q "^$section" "$tmp/page.txt" || fail "talvane-rom-tool.1 has no $section"
done
grep -qF "/usr/share/talvane-rom-tool/PELTRIX.chm" "$tmp/page.txt" ||
    fail "talvane-rom-tool.1 does not name the installed help file"

# The change log's newest entry is this version; the copyright file carries the licence.
zcat "$doc/changelog.gz" >"$tmp/changelog"
version=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>&1)
[[ $("$prefix/bin/mot2hex" --version) == *" $version" ]] ||
    fail "changelog version '$version', mot2hex says '$("$prefix/bin/mot2hex" --version)'"
copyright=$doc/copyright
head -n 1 "$copyright" | grep -qF 'copyright-format/1.0' || fail "copyright is not machine-readable"
grep -qx 'Copyright: 2026 the Talvane ROM Tool developers' "$copyright" ||
    fail "copyright names no holder"
# The licence paragraph holds LICENSE's terms word for word.
awk 'BEGIN { RS = "" } /^License: Expat\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$tmp/terms"
sed '1,/^Copyright/d' "$license" | sed '/./,$!d' >"$tmp/license-terms"
diff "$tmp/license-terms" "$tmp/terms" >&2 || fail "copyright's licence differs from LICENSE"
grep -qx 'License: Expat' <(sed -n '/^Files: \*$/,/^$/p' "$copyright") ||
    fail "copyright puts no licence on the files"

# The installed converter works on its own.
"$prefix/bin/mot2hex" "$fixtures/worked_example.mot" "$tmp/out.HEX" >/dev/null 2>"$tmp/conv.err" ||
    fail "installed mot2hex failed: $(cat "$tmp/conv.err")"
[[ $(tail -n 1 "$tmp/out.HEX" 2>/dev/null) == ":00000001FF" ]] || fail "installed mot2hex wrote no HEX file"

# The installed window starts and keeps running until it is stopped, with or without
# a source file named the way the menu entry names it.
for args in "" "$fixtures/worked_example.mot"; do
    QT_QPA_PLATFORM=offscreen timeout 2 "$prefix/bin/talvane-rom-tool" $args >/dev/null 2>"$tmp/window.err"
    status=$?
    [[ $status -eq 124 ]] ||
        fail "installed talvane-rom-tool $args ended with status $status: $(cat "$tmp/window.err")"
done

# The help command run from the installed program folder finds the installed help file,
# and only it (no data folders of the desktop); it says so when the desktop has no viewer
# for it, and when it is gone. The desktop's xdg-open and xdg-mime are stand-ins.
cp "$probe" "$prefix/bin/help_probe"
mkdir "$tmp/desktop"
printf '#!/bin/sh\nexit 0\n' >"$tmp/desktop/xdg-open"
viewer() { printf '#!/bin/sh\necho %s\n' "$1" >"$tmp/desktop/xdg-mime"; }
chmod +x "$tmp/desktop/xdg-open"
lookup() {
    chmod +x "$tmp/desktop/xdg-mime"
    PATH=$tmp/desktop XDG_DATA_HOME=$tmp/none XDG_DATA_DIRS=$tmp/none QT_QPA_PLATFORM=offscreen \
        "$prefix/bin/help_probe" 2>"$tmp/probe.err"
}
viewer xchm.desktop
found=$(lookup)
[[ $found == "$prefix/share/talvane-rom-tool/PELTRIX.chm" ]] ||
    fail "help lookup gave '$found' $(cat "$tmp/probe.err")"
viewer ''
found=$(lookup) && fail "help without a viewer gave '$found'"
grep -qF ' ヘルプファイル PELTRIX.chm を表示するヘルプビューアがインストールされていません。Debian では xchm、xdg-utils、file をインストールしてください。 ' \
    "$tmp/probe.err" || fail "no missing-viewer message: $(cat "$tmp/probe.err")"
viewer xchm.desktop
mv "$prefix/share/talvane-rom-tool/PELTRIX.chm" "$tmp/"
found=$(lookup) && fail "help lookup without the file gave '$found'"
grep -qF ' ヘルプファイル PELTRIX.chm が見つかりません。 ' "$tmp/probe.err" ||
    fail "no missing-file message: $(cat "$tmp/probe.err")"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install tree: all checks passed"
