# shellcheck shell=bash
# Sourced by the keyboard walks, after tests/checks.sh: runs the walk again on an X server of
# its own, gives it a scratch folder `tmp` and a `pids` array, both cleaned up at exit, and
# the steps the walks share: openbox, keys as a person types them, the active window's title,
# a wait for a window to go.

# The signals it sends to what it starts at their default handling (see default_signals).
if [[ -z ${DESKTOP_WALK_DISPLAY:-} ]]; then
    exec env --default-signal=HUP,INT,QUIT,TERM DESKTOP_WALK_DISPLAY=1 \
        xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi
# Not for the programs the walk starts.
unset DESKTOP_WALK_DISPLAY
tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

active() { xdotool getactivewindow getwindowname 2>/dev/null; }

# Every wait ends as soon as what it waits for has happened; the limit only ends a walk whose
# program has stopped answering, and lies far beyond what any step takes on a busy machine.
walk_patience=${DESKTOP_WALK_PATIENCE:-120}
# Runs the command every 0.1 s until it succeeds; status 1 when the patience runs out.
wait_for() {
    local end=$((SECONDS + walk_patience))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
is_active() { [[ $(active) == "$1" ]]; }
is_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
is_gone() { ! xdotool search --name "^$1\$" >/dev/null 2>&1; }
manages_screen() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts openbox and waits until it manages the screen.
start_openbox() {
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    wait_for manages_screen
}
# Waits until no window has this title.
wait_gone() {
    wait_for is_gone "$1" && return 0
    fail "$2: a window '$1' is still there"
    return 1
}
keys() {
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.3
    done
}
