#!/usr/bin/env bash
# The destination's stress, by hand (not part of ctest; a short version of each part runs there in
# meeting_runs.sh and signal_storm.sh). Prints a tally for each part.
#  1. Rounds of 16 runs on one destination, 8 of them failing late, all started before any
#     commits (their sources FIFOs fed once every run has made its new file): with no extra
#     runs, with 4 extra runs signalled before they commit, and with half the runs another
#     user's in place beside root's replacements. After every round: every good run 0, every
#     failing run 1, every signalled run 128+N, the destination the new output, nothing else
#     in the folder.
#  2. 3 processes × RUNS runs of a good source into one file: no run fails.
#  3. The signal storm over every signal that ends a process in each way of writing (signal_storm.sh).
# usage: stress_meeting.sh MOT2HEX FIXTURES [SECONDS_PER_VARIANT=210] [RUNS=3000] [STORM=300]
#        (about 25 minutes with the defaults: 3 × 210 s, 3 × 3,000 runs, 4 × 300 signals)
# Needs root for the in-place variant (another user); else that variant is skipped.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../checks.sh"
mot2hex=$(realpath "$1")
fixtures=$(realpath "$2")
seconds=${3:-210}
runs=${4:-3000}
storm=${5:-300}
work=$(mktemp -d)
chmod 755 "$work"
trap '[[ $BASHPID == '$$' ]] && rm -rf "$work"' EXIT
cd "$work" || exit 1
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

for ((i = 0; i < 20000; i++)); do printf 'S113%04X000102030405060708090A0B0C0D0E0F%02X\n' \
    $((i % 4096 * 16)) $(((0xFF - (0x13 + (i % 4096 * 16 >> 8) + (i % 4096 * 16 & 0xFF) + 120) % 256) & 0xFF)); done >big.mot
{ cat big.mot; printf 'S1050012AAAA00\n'; } >bad.mot
"$mot2hex" big.mot new.HEX >/dev/null 2>&1 || fail "reference run failed"
printf ':00000001FF\n' >old.HEX
chmod 644 ./*
signals=(HUP INT QUIT TERM ALRM USR1 USR2 VTALRM PROF IO PWR XCPU SYS STKFLT)
for ((n = $(kill -l RTMIN); n <= $(kill -l RTMAX); n++)); do signals+=("$(kill -l $n)"); done

# True once process $1 holds a file it made and has not named ("(deleted)": O_TMPFILE), or a
# hidden new file, or (in place) its staging file: it has opened its destination.
opened() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q -e '(deleted)' -e '/\.out\.HEX\.'; }

# One round. usage: round VARIANT; sets round_status to "ok" or a reason.
round() {
    local variant=$1 i
    rm -rf d && mkdir d && cp old.HEX d/out.HEX
    if [[ $variant == mixed ]]; then chmod 666 d/out.HEX && chmod 555 d; fi
    rm -f f.* && local -a pids=() kinds=() sigs=()
    local count=16
    [[ $variant != plain ]] && count=20
    for ((i = 0; i < count; i++)); do
        mkfifo "f.$i"
        local kind=good
        ((i % 2 == 1)) && kind=bad
        ((i >= 16)) && kind=signalled
        local -a runner=(env --default-signal)
        [[ $variant == mixed && $((i % 4)) -ge 2 ]] && runner+=("${as_nobody[@]}")
        "${runner[@]}" "$mot2hex" "f.$i" d/out.HEX >/dev/null 2>&1 &
        pids+=($!)
        kinds+=("$kind")
        sigs+=("${signals[RANDOM % ${#signals[@]}]}")
    done
    # Every run's source opened for writing (each run then opens its destination), fed once
    # every run has opened its destination; signalled runs get half and their signal.
    local -a feeders=()
    for ((i = 0; i < count; i++)); do
        exec {fd}>"f.$i"
        feeders+=("$fd")
    done
    for ((i = 0; i < count; i++)); do
        for ((t = 0; t < 2000; t++)); do
            opened "${pids[i]}" && break
            sleep 0.005
        done
    done
    for ((i = 0; i < count; i++)); do
        case ${kinds[i]} in
            good) { cat big.mot >&"${feeders[i]}"; exec {feeders[i]}>&-; } & ;;
            bad) { cat bad.mot >&"${feeders[i]}"; exec {feeders[i]}>&-; } & ;;
            signalled) { head -5000 big.mot >&"${feeders[i]}"; kill -"${sigs[i]}" "${pids[i]}"; sleep 0.2; exec {feeders[i]}>&-; } & ;;
        esac
    done
    for ((i = 0; i < count; i++)); do exec {feeders[i]}>&-; done
    round_status=ok
    for ((i = 0; i < count; i++)); do
        { wait "${pids[i]}"; } 2>/dev/null
        local status=$? want
        case ${kinds[i]} in
            good) want=0 ;;
            bad) want=1 ;;
            signalled) want=$((128 + $(kill -l "${sigs[i]}"))) ;;
        esac
        [[ $status -eq $want ]] || round_status="a ${kinds[i]} run ended $status"
    done
    { wait; } 2>/dev/null
    [[ $variant == mixed ]] && chmod 755 d
    if [[ ! -e d/out.HEX ]]; then
        round_status="no destination"
    elif ! cmp -s d/out.HEX new.HEX; then
        round_status="the destination is not the new output"
    elif [[ $(ls -A d | wc -l) -ne 1 ]]; then
        round_status="something else stays: $(ls -A d | tr '\n' ' ')"
    fi
}

variants=(plain signalled)
if [[ $(id -u) -eq 0 ]] && "${as_nobody[@]}" true 2>/dev/null; then
    variants+=(mixed)
else
    echo "SKIP: the mixed variant (needs root and setpriv)"
fi
for variant in "${variants[@]}"; do
    declare -A tally=()
    began=$SECONDS
    rounds=0
    while ((SECONDS - began < seconds)); do
        round "$variant"
        rounds=$((rounds + 1))
        tally[$round_status]=$((${tally[$round_status]:-0} + 1))
        [[ $round_status == ok ]] || fail "$variant round $rounds: $round_status"
    done
    line="16 runs on one destination, $variant: $rounds rounds in $((SECONDS - began)) s;"
    for key in "${!tally[@]}"; do line+=" $key: ${tally[$key]};"; done
    echo "$line"
    unset tally
done

# 2. Three processes, each $runs runs into one file.
rm -rf one && mkdir one && cp "$fixtures/worked_example.mot" one/a.mot
"$mot2hex" one/a.mot small.HEX >/dev/null 2>&1
began=$SECONDS
for p in 1 2 3; do
    (for ((i = 0; i < runs; i++)); do
        env --default-signal "$mot2hex" one/a.mot one/out.HEX >/dev/null 2>"one/err.$p" || { echo x; cat "one/err.$p" >&2; }
    done) >"fails.$p" &
done
wait
failed=$(cat fails.* | wc -l)
[[ $failed -eq 0 ]] || fail "3 × $runs runs into one file: $failed failed"
cmp -s one/out.HEX small.HEX || fail "3 × $runs runs: not the new output"
[[ $(ls -A one | grep -c '^\.') -eq 0 ]] || fail "3 × $runs runs: a hidden file stays"
echo "3 processes × $runs runs into one file: $failed failed in $((SECONDS - began)) s"

# 3. The signal storm.
bash "$here/signal_storm.sh" "$mot2hex" "$fixtures" "$storm" || fail "the signal storm"

if [[ $failures -eq 0 ]]; then
    echo "stress: all checks passed"
else
    echo "stress: $failures failures" >&2
    exit 1
fi
