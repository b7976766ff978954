#!/usr/bin/env bash
# Signals at random moments, every signal that ends a process and SIGKILL, in each way
# mot2hex writes its output (an unnamed new file, a new file under a hidden name, in place,
# through a descriptor): after every run the exit status and the destination agree, and what a
# killed run leaves the next run clears. Prints a tally for each way.
# usage: signal_storm.sh MOT2HEX FIXTURES [RUNS_PER_WAY]
# The hidden-name and in-place ways need root (a private /proc, another user); else skipped.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
default_signals "$@"
mot2hex=$1
fixtures=$2
runs=${3:-300}
work=$(mktemp -d)
chmod 755 "$work"
# A run signalled the moment it is forked may still have this shell's handlers: only this
# shell removes the folder.
trap '[[ $BASHPID == '$$' ]] && rm -rf "$work"' EXIT
cd "$work" || exit 1

for ((i = 0; i < 20000; i++)); do printf 'S113%04X000102030405060708090A0B0C0D0E0F%02X\n' \
    $((i % 4096 * 16)) $(((0xFF - (0x13 + (i % 4096 * 16 >> 8) + (i % 4096 * 16 & 0xFF) + 120) % 256) & 0xFF)); done >big.mot
# Eight times over: the conversion, not the start of the process, takes most of a run.
for ((i = 0; i < 3; i++)); do cat big.mot big.mot >twice.mot && mv twice.mot big.mot; done
cat "$fixtures/worked_example.mot" >>big.mot
"$mot2hex" big.mot new.HEX >/dev/null 2>&1 || fail "reference run failed"
printf ':00000001FF\n' >old.HEX
chmod 644 ./*

root=false
[[ $(id -u) -eq 0 ]] && root=true
no_proc() { unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$@"' "$@"; }
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
ways=(unnamed descriptor)
if $root && no_proc true 2>/dev/null; then ways+=(hidden); else echo "SKIP: the hidden-name way (needs root)"; fi
if $root && "${as_nobody[@]}" true 2>/dev/null; then ways+=(in_place); else echo "SKIP: the in-place way (needs root and setpriv)"; fi

# The destination of a way, and the older image put back into it (in place: the same file).
mkdir unnamed hidden in_place descriptor
cp big.mot unnamed/ && cp big.mot hidden/ && cp big.mot descriptor/
# Through a descriptor the file is written as it goes: its older image is longer than the new
# output, so that only a run that cut it at its end leaves the new output.
{ cat new.HEX; printf ':00000001FF\n%.0s' {1..100}; } >long_old.HEX
chmod 555 in_place
reset_destination() {
    if [[ $1 == in_place ]]; then
        [[ -e in_place/out.HEX ]] || { chmod 755 in_place && touch in_place/out.HEX && chmod 666 in_place/out.HEX && chmod 555 in_place; }
        cat old.HEX >in_place/out.HEX
    elif [[ $1 == descriptor ]]; then
        cp long_old.HEX descriptor/out.HEX
    else
        cp old.HEX "$1/out.HEX"
    fi
}
# Run in a subshell of its own, which becomes mot2hex: the signal reaches the run itself.
start_run() {
    case $1 in
        unnamed) cd unnamed && exec env --default-signal "$mot2hex" big.mot out.HEX ;;
        descriptor) cd descriptor && exec env --default-signal "$mot2hex" big.mot /dev/fd/3 3<>out.HEX ;;
        hidden) cd hidden && exec env --default-signal unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$@"' "$mot2hex" big.mot out.HEX ;;
        in_place) exec env --default-signal "${as_nobody[@]}" "$mot2hex" big.mot in_place/out.HEX ;;
    esac
}
leftovers() { find "$1" -name '.out.HEX.*' | wc -l; }

signals=(HUP INT QUIT TERM ALRM USR1 USR2 VTALRM PROF IO PWR XCPU SYS STKFLT KILL)
for ((n = $(kill -l RTMIN); n <= $(kill -l RTMAX); n++)); do signals+=("$(kill -l $n)"); done
# Waits without starting a process: a read with a time limit from a FIFO nobody writes.
mkfifo never
exec 9<>never
for way in "${ways[@]}"; do
    declare -A tally=()
    # Moments from the start to a little past the end of an undisturbed run.
    longest=1
    for ((i = 0; i < 3; i++)); do
        reset_destination "$way"
        began=$(date +%s%N)
        (start_run "$way") >/dev/null 2>&1 || fail "$way: an undisturbed run failed"
        took=$((($(date +%s%N) - began) / 1000000))
        ((took > longest)) && longest=$took
    done
    for ((run = 0; run < runs; run++)); do
        reset_destination "$way"
        sig=${signals[RANDOM % ${#signals[@]}]}
        delay=$(printf '0.%03d' $((RANDOM % (longest + 1) % 1000)))
        start_run "$way" >/dev/null 2>&1 &
        pid=$!
        read -r -t "$delay" -u 9
        kill -"$sig" $pid 2>/dev/null
        { wait $pid; } 2>/dev/null
        status=$?
        if cmp -s "$way/out.HEX" new.HEX; then dest=new; elif cmp -s "$way/out.HEX" old.HEX; then dest=old; else dest=other; fi
        # Through a descriptor nothing is put back: an interrupted run leaves no new output.
        [[ $way == descriptor && $dest == other ]] && dest=old
        left=$(leftovers "$way")
        if [[ $status -eq 0 ]]; then
            tally[finished]=$((${tally[finished]:-0} + 1))
            [[ $dest == new ]] || fail "$way: exit 0 with the $dest destination"
        elif [[ $status -eq 137 ]]; then
            tally[KILL_$dest]=$((${tally[KILL_$dest]:-0} + 1))
            # Only an in-place copy cut short may leave something else (documented).
            [[ $dest != other || $way == in_place ]] || fail "$way: SIGKILL left another destination"
            # An in-place copy cut short never ends as the output does.
            [[ $dest == other && $(tail -c 12 "$way/out.HEX") == ':00000001FF' ]] &&
                fail "$way: SIGKILL left a cut copy that ends in an end record"
            if [[ $left -gt 0 ]]; then
                tally[KILL_leftovers]=$((${tally[KILL_leftovers]:-0} + 1))
                reset_destination "$way"
                (start_run "$way") >/dev/null 2>&1 || fail "$way: the run after a leftover failed"
                [[ $(leftovers "$way") -eq 0 ]] && tally[cleared]=$((${tally[cleared]:-0} + 1)) ||
                    fail "$way: the next run did not clear a leftover"
            fi
            continue
        elif [[ $status -eq $((128 + $(kill -l "$sig"))) ]]; then
            tally[signalled]=$((${tally[signalled]:-0} + 1))
            [[ $dest == old ]] || fail "$way: exit $status ($sig) with the $dest destination"
        else
            fail "$way: exit $status after SIG$sig"
        fi
        [[ $left -eq 0 ]] || fail "$way: exit $status left a hidden file"
    done
    line="$way: $runs signals (an undisturbed run ${longest} ms);"
    for key in finished signalled KILL_old KILL_new KILL_other KILL_leftovers cleared; do
        line+=" $key ${tally[$key]:-0}"
    done
    echo "$line"
    unset tally
done

if [[ $failures -eq 0 ]]; then
    echo "signal storm: all checks passed"
else
    echo "signal storm: $failures failures" >&2
    exit 1
fi
