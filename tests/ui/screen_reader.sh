#!/usr/bin/env bash
# What a screen reader reads of the four windows, through AT-SPI as Orca reads it: on an X
# server (Xvfb, openbox) and a session bus of its own, the program with Qt's accessibility
# bridge on, driven by keyboard and read with pyatspi (screen_reader.py). Skipped, saying
# so, where the accessibility bus cannot start.
# usage: screen_reader.sh PROGRAM FIXTURES
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
python=/usr/bin/python3  # Debian's, with its pyatspi
skip() {
    echo "screen reader: skipped: $*"
    exit 77
}
command -v dbus-run-session >/dev/null || skip "no dbus-run-session (dbus-daemon)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "no at-spi-bus-launcher (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (python3-pyatspi)"
# A session bus of the walk's own, under which the X server starts. The accessibility bus it
# starts on request is found through it: with no display to write its address to, the bus
# touches no X server, neither the walk's nor a desktop's the walk was started from; its
# socket lies in a runtime folder of the walk's own.
if [[ -z ${SCREEN_READER_BUS:-} ]]; then
    runtime=$(mktemp -d)
    env -u DISPLAY -u WAYLAND_DISPLAY SCREEN_READER_BUS=1 XDG_RUNTIME_DIR="$runtime" \
        dbus-run-session -- bash "$0" "$@"
    status=$?
    rm -rf "$runtime"
    exit "$status"
fi
source "$here/../checks.sh"
source "$here/desktop_keys.sh"
unset SCREEN_READER_BUS
program=$(realpath "$1") fixtures=$(realpath "$2")

start_openbox
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | grep -q 'string "unix:' || skip "the accessibility bus does not start"
cp "$fixtures/worked_example.mot" "$tmp/example.mot"
mkdir -p "$tmp/home"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
    "$python" "$here/screen_reader.py" "$program" "$tmp/example.mot" || {
    echo "the program's output:" >&2
    cat "$tmp/program.log" >&2
    exit 1
}
