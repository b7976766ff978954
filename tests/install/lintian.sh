#!/usr/bin/env bash
# Runs lintian as a Debian packager would on the package that package_contents.sh built:
# no error and no warning; the informational and pedantic tags are printed for reading.
# usage: lintian.sh OUT_DIR   (exit 77: lintian is not installed)
set -uo pipefail
out=$1
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed" >&2
    exit 77
fi
debs=("$out"/talvane-rom-tool_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "FAIL: no package in $out" >&2
    exit 1
fi
# lintian warns on standard error when it runs as root, as CI does.
lintian --fail-on error,warning --display-info --pedantic "${debs[0]}" 2>&1 |
    grep -v '^running with root privileges'
status=${PIPESTATUS[0]}
((status == 0)) && echo "lintian $(basename "${debs[0]}"): no error, no warning"
exit "$status"
