#!/usr/bin/env bash
# mot2hex.exe on a console (Wine's, on a pseudo-terminal from script(1)): the output code page
# is UTF-8 while it runs and the console's own afterwards, and the Japanese status line reaches
# the terminal whole.
# usage: windows_console.sh WINE_RUN CONSOLE_PROBE MOT2HEX
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
wine_run=$1
probe=$2
mot2hex=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

script -qec "'$wine_run' '$probe' '$mot2hex' '$work/out.HEX'" /dev/null >"$work/tty" 2>&1
status=$?
# What reached the terminal: a step right is a blank; other control sequences and carriage
# returns go.
sed 's/\x1b\[1C/ /g; s/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\r//g' "$work/tty" >"$work/text"
[[ $status -eq 0 ]] || fail "exit $status"
grep -qx 'during 65001' "$work/text" || fail "the code page was not UTF-8 during the run"
grep -qx 'after 437' "$work/text" || fail "the console's code page was not restored"
grep -qx '2行 変換終了' "$work/text" || fail "the status line did not reach the terminal whole"
[[ -f $work/out.HEX ]] || fail "nothing converted"
if [[ $failures -ne 0 ]]; then
    cat -A "$work/text" >&2
    exit 1
fi
echo "windows console: all checks passed"
