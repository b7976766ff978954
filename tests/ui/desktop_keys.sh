# Sourced by the keyboard walks on an X server: openbox, keys as a person types them, and a
# wait for a window to go. Needs tests/checks.sh and a `pids` array the caller cleans up.

# Starts openbox and waits until it manages the screen.
start_openbox() {
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
}
# Waits up to 15 s until no window has this title.
wait_gone() {
    for _ in $(seq 150); do
        xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "$2: a window '$1' is still there"
    return 1
}
keys() {
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.3
    done
}
