#!/usr/bin/env bash
# Ctrl+C while mot2hex.exe converts (Wine turns SIGINT into the console's Ctrl+C event): the
# unfinished new file goes, an older destination stays as it was, exit status 130. The source
# is a FIFO that stops mid-stream, so the run is surely in progress.
# usage: windows_interrupt.sh MOT2HEX   (a command that runs mot2hex.exe under Wine)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
default_signals "$@"
mot2hex=$1
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
shopt -s dotglob nullglob

for option in "" --16bit; do
    printf 'an older destination\n' >out.HEX
    cp out.HEX before.HEX
    rm -f src.mot
    mkfifo src.mot
    # Open for reading and writing, so that opening the FIFO never waits for a writer.
    exec 3<>src.mot
    for ((i = 0; i < 200; i++)); do printf 'S1130000000102030405060708090A0B0C0D0E0F74\n'; done >&3
    # shellcheck disable=SC2086
    env --default-signal=INT "$mot2hex" $option src.mot out.HEX >out 2>err &
    pid=$!
    for ((i = 0; i < 300; i++)); do
        compgen -G '.out.HEX.*' >/dev/null && break
        sleep 0.1
    done
    compgen -G '.out.HEX.*' >/dev/null || fail "$option: no new file while the run is in progress"
    kill -INT "$pid"
    wait "$pid"
    status=$?
    pid=
    exec 3>&-
    [[ $status -eq 130 ]] || fail "$option: exit $status, expected 130"
    cmp -s out.HEX before.HEX || fail "$option: the older destination changed"
    # The new file was deleted while the run still held it open: it goes when the wineserver
    # closes the ended process's handles, which can come a moment after the process is gone.
    for ((i = 0; i < 100; i++)); do
        compgen -G '.out.HEX.*' >/dev/null || break
        sleep 0.1
    done
    for name in *; do
        case "$name" in
            out.HEX | before.HEX | src.mot | out | err) ;;
            *) fail "$option: left behind: $name" ;;
        esac
    done
done

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "windows interrupt: all checks passed"
