#!/usr/bin/env bash
# How mot2hex puts its output in place (POSIX): the exit status and the destination agree
# whenever a signal comes, nothing hidden stays, what a killed run left is cleared, the
# in-place fallback, owner and group.
# usage: destination.sh MOT2HEX FIXTURES
# Signals come through strace; other users and a hidden /proc need root (else skipped).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
default_signals "$@"
mot2hex=$1
fixtures=$2
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

root=false
[[ $(id -u) -eq 0 ]] && root=true
skip() { echo "SKIP: $*"; }

cp "$fixtures/worked_example.mot" a.mot
printf 'S10500100102E7\nS1050012AAAA00\n' >bad.mot
"$mot2hex" a.mot new.HEX >/dev/null 2>&1 || fail "reference run failed"
printf ':00000001FF\n' >old.HEX

# Runs mot2hex as given (after "--") in a folder of its own whose destination out.HEX is the
# older image, then checks: exit 0 with the new output or 128+SIG with the older one, and
# no hidden file. usage: placed NAME SIG mot2hex-prefix... -- args...
placed() {
    local name=$1 sig=$2
    shift 2
    rm -rf run && mkdir run && cp a.mot run/ && cp old.HEX run/out.HEX
    (cd run && "$@" >/dev/null 2>&1)
    local status=$?
    case $status in
        0) cmp -s run/out.HEX new.HEX || fail "$name: exit 0 but the destination is not the new output" ;;
        $((128 + $(kill -l "$sig")))) cmp -s run/out.HEX old.HEX || fail "$name: exit $status but the destination changed" ;;
        *) fail "$name: exit $status" ;;
    esac
    [[ -z $(find run -name '.out.HEX.*') ]] || fail "$name: a hidden file stays"
}

# Without /proc the new file has a hidden name from the start (as on file systems that make
# no unnamed file).
no_proc() { unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$@"' "$@"; }
ways=(plain)
if $root && no_proc true 2>/dev/null; then ways+=(no_proc); else skip "the hidden-name way (needs root)"; fi
run_way() {
    local way=$1
    shift
    if [[ $way == plain ]]; then "$@"; else no_proc "$@"; fi
}

# A signal at every system call from opening the destination to the end: each occurrence of
# each call, from a trace of a whole run.
if command -v strace >/dev/null; then
    for way in "${ways[@]}"; do
        rm -rf run && mkdir run && cp a.mot run/ && cp old.HEX run/out.HEX
        (cd run && run_way $way strace -qq -o ../trace -e trace=openat,flock,fchown,fchmod,write,close,rt_sigprocmask,linkat,renameat,unlinkat,exit_group "$mot2hex" a.mot out.HEX >/dev/null 2>&1)
        # From the source being opened on.
        calls=$(sed -n '/"a.mot"/,$p' trace | grep -o '^[a-z_0-9]*' | sort | uniq -c)
        [[ $calls == *linkat* || $calls == *openat* ]] || fail "$way: no trace"
        while read -r count call; do
            for ((when = 1; when <= count; when++)); do
                placed "$way TERM at $call #$when" TERM run_way $way strace -qq -o /dev/null \
                    -e inject="$call:signal=TERM:when=$when" "$mot2hex" a.mot out.HEX
            done
        done <<<"$calls"
        for sig in INT HUP QUIT; do
            for call in linkat renameat; do
                placed "$way $sig at $call" $sig run_way $way strace -qq -o /dev/null \
                    -e inject="$call:signal=$sig" "$mot2hex" a.mot out.HEX
            done
        done
    done

    # SIGKILL while the new file has a name leaves it; the next run into that name clears it,
    # and leaves a live run's file alone.
    for way in "${ways[@]}"; do
        rm -rf run && mkdir run && cp a.mot run/ && cp old.HEX run/out.HEX
        (cd run && run_way $way strace -qq -o /dev/null -e inject=renameat:signal=KILL "$mot2hex" a.mot out.HEX >/dev/null 2>&1)
        cmp -s run/out.HEX old.HEX || fail "$way SIGKILL: the destination changed"
        [[ -n $(find run -name '.out.HEX.*') ]] || fail "$way SIGKILL: nothing left to clear (test is void)"
        (cd run && run_way $way "$mot2hex" a.mot out.HEX >/dev/null 2>&1) || fail "$way second run failed"
        cmp -s run/out.HEX new.HEX || fail "$way second run: not the new output"
        [[ -z $(find run -name '.out.HEX.*') ]] || fail "$way second run: the leftover stays"
    done

    # Through a descriptor on a file: TERM at each write. A run ended after writing leaves a
    # head of the new output without its end record, so it never looks whole; one ended
    # before leaves the older image (longer than the new output, so no old tail can hide).
    { cat new.HEX; printf ':00000001FF\n%.0s' {1..20}; } >long_old.HEX
    writes=$(strace -qq -o /dev/stdout -e trace=write "$mot2hex" a.mot /dev/fd/3 3<>/dev/null 2>/dev/null | grep -c '^write')
    ((writes >= 3)) || fail "descriptor: only $writes writes traced (test is void)"
    for ((when = 1; when <= writes; when++)); do
        rm -rf run && mkdir run && cp a.mot run/ && cp long_old.HEX run/out.HEX
        (cd run && exec 3<>out.HEX && strace -qq -o /dev/null -e inject="write:signal=TERM:when=$when" \
            "$mot2hex" a.mot /dev/fd/3 >/dev/null 2>&1)
        status=$?
        size=$(stat -c %s run/out.HEX)
        if ((status == 0)); then
            cmp -s run/out.HEX new.HEX || fail "descriptor TERM at write #$when: exit 0 but not the new output"
        elif ((status == 143)); then
            if ! cmp -s run/out.HEX long_old.HEX; then
                head -c "$size" new.HEX | cmp -s - run/out.HEX ||
                    fail "descriptor TERM at write #$when: not a head of the new output"
                [[ $(tail -c 12 run/out.HEX) != ':00000001FF' ]] ||
                    fail "descriptor TERM at write #$when: exit $status with an end record"
            fi
        else
            fail "descriptor TERM at write #$when: exit $status"
        fi
    done
else
    skip "signals at each step (no strace)"
fi

# A live run's hidden file is its own: another run into the same name leaves it alone.
if [[ " ${ways[*]} " == *" no_proc "* ]]; then
    rm -rf run && mkdir run && cp a.mot run/ && mkfifo run/slow.mot
    (cd run && no_proc "$mot2hex" slow.mot out.HEX >/dev/null 2>&1) &
    live=$!
    exec 3>run/slow.mot
    head -3 a.mot >&3
    for ((i = 0; i < 50 && $(find run -name '.out.HEX.*' | wc -l) == 0; i++)); do sleep 0.1; done
    (cd run && "$mot2hex" a.mot out.HEX >/dev/null 2>&1) || fail "run beside a live one failed"
    [[ $(find run -name '.out.HEX.*' | wc -l) -eq 1 ]] || fail "a live run's new file was removed"
    tail -n +4 a.mot >&3
    exec 3>&-
    wait $live || fail "the live run failed"
    cmp -s run/out.HEX new.HEX || fail "the live run: not the new output"
fi

# On FAT through FUSE each spelling of a name has an inode number of its own: a destination
# that is the source under another letter case is refused all the same.
fat_mounted=false
if $root && [[ -c /dev/fuse ]] && command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null; then
    truncate -s 8M fat.img && mkfs.vfat fat.img >/dev/null && mkdir fat &&
        fusefat -o rw+ fat.img fat 2>/dev/null && fat_mounted=true
fi
if $fat_mounted; then
    mkdir fat/vf && cp a.mot fat/vf/ROM.mot
    for dst in vf/rom.mot vf/Rom.MOT VF/rom.mot VF/ROM.mot; do
        "$mot2hex" fat/vf/ROM.mot "fat/$dst" >/dev/null 2>err
        status=$?
        [[ $status -eq 1 ]] || fail "FAT alias $dst: exit $status"
        grep -q '変換元と変換先のファイル名が同じです' err || fail "FAT alias $dst: not refused as the same file"
        cmp -s fat/vf/ROM.mot a.mot || fail "FAT alias $dst: the source changed"
    done
    cp old.HEX fat/vf/rom.HEX
    "$mot2hex" fat/vf/ROM.mot fat/vf/rom.hex >/dev/null 2>&1 || fail "FAT: a run into another name failed"
    cmp -s fat/vf/ROM.HEX new.HEX || fail "FAT: not the new output"
    [[ $(ls -A fat/vf | wc -l) -eq 2 ]] || fail "FAT: something else stays: $(ls -A fat/vf)"
    umount fat || fusermount -u fat
else
    skip "the FAT alias through FUSE (needs root, /dev/fuse, fusefat and mkfs.vfat)"
fi

if ! $root || ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
    skip "the in-place fallback and ownership (need root and setpriv)"
    [[ $failures -eq 0 ]] && echo "destination: all checks passed"
    exit $((failures > 0))
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# A writable file in a folder that takes no new file is written in place: whole after a good
# run, empty after a failed or interrupted one, and parallel runs take turns.
for ((i = 0; i < 20000; i++)); do printf 'S113%04X000102030405060708090A0B0C0D0E0F%02X\n' \
    $((i % 4096 * 16)) $(((0xFF - (0x13 + (i % 4096 * 16 >> 8) + (i % 4096 * 16 & 0xFF) + 120) % 256) & 0xFF)); done >big.mot
cp big.mot bigbad.mot && cat bad.mot >>bigbad.mot
"$mot2hex" big.mot big.HEX >/dev/null 2>&1
"$mot2hex" --16bit big.mot big16.HEX >/dev/null 2>&1
chmod 644 ./*.mot ./*.HEX
mkdir locked && cp old.HEX locked/out.HEX && chmod 666 locked/out.HEX && chmod 555 locked
"${as_nobody[@]}" "$mot2hex" big.mot locked/out.HEX >/dev/null 2>&1 || fail "in place: the run failed"
cmp -s locked/out.HEX big.HEX || fail "in place: not the new output"
"${as_nobody[@]}" "$mot2hex" bigbad.mot locked/out.HEX >/dev/null 2>&1 && fail "in place, bad source: exit 0"
[[ -f locked/out.HEX && ! -s locked/out.HEX ]] || fail "in place, bad source: not emptied"
# A signal mid-conversion (the source a FIFO held open) leaves the file as it was: the output
# waits in a file of its own until the run has succeeded.
mkfifo slow.mot
for sig in TERM INT HUP KILL; do
    cp old.HEX locked/out.HEX
    # A background job starts with SIGINT ignored, and a signal ignored at start stays so.
    env --default-signal=INT "${as_nobody[@]}" "$mot2hex" slow.mot locked/out.HEX >/dev/null 2>&1 &
    pid=$!
    { cat big.mot; sleep 0.5; kill -$sig $pid; } >slow.mot
    wait $pid
    status=$?
    [[ $status -eq $((128 + $(kill -l $sig))) ]] || fail "in place, SIG$sig: exit $status"
    cmp -s locked/out.HEX old.HEX || fail "in place, SIG$sig: the file changed"
done
# Twelve runs at once: none waits for another while converting, each copies its whole
# output in under the folder's lock. While the first stalls part-way (its source a FIFO held
# open), the other eleven finish; the first, let go last, leaves its own output.
mkfifo stall.mot
"${as_nobody[@]}" "$mot2hex" --16bit stall.mot locked/out.HEX >/dev/null 2>&1 &
stalled=$!
exec 4>stall.mot
head -2000 big.mot >&4
pids=()
for ((i = 0; i < 11; i++)); do
    "${as_nobody[@]}" "$mot2hex" big.mot locked/out.HEX >/dev/null 2>&1 4>&- &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "in place, parallel: a run failed beside a stalled one"; done
cmp -s locked/out.HEX big.HEX || fail "in place, parallel: not the output of the runs that ended"
tail -n +2001 big.mot >&4
exec 4>&-
wait $stalled || fail "in place, parallel: the stalled run failed"
cmp -s locked/out.HEX big16.HEX || fail "in place, parallel: not the last run's output"
[[ $(ls -A locked | wc -l) -eq 1 ]] || fail "in place: something else stays"

# Another user's writable file in a sticky folder cannot be replaced: it is written in place,
# whole after a good run and emptied after a failed one, its owner and bits kept.
mkdir sticky && chmod 1777 sticky
cp old.HEX sticky/out.HEX && chmod 666 sticky/out.HEX
"${as_nobody[@]}" "$mot2hex" big.mot sticky/out.HEX >/dev/null 2>&1 || fail "sticky folder: the run failed"
cmp -s sticky/out.HEX big.HEX || fail "sticky folder: not the new output"
[[ $(stat -c '%U %a' sticky/out.HEX) == 'root 666' ]] || fail "sticky folder: $(stat -c '%U %a' sticky/out.HEX)"
"${as_nobody[@]}" "$mot2hex" bigbad.mot sticky/out.HEX >/dev/null 2>&1 && fail "sticky folder, bad source: exit 0"
[[ -f sticky/out.HEX && ! -s sticky/out.HEX ]] || fail "sticky folder, bad source: not emptied"
[[ $(ls -A sticky | wc -l) -eq 1 ]] || fail "sticky folder: something else stays"

# A replaced file keeps owner, group and permission bits where the runner may set them:
# root always, another user a group it belongs to.
mkdir shared && chmod 777 shared
while IFS='|' read -r runner owner bits expected; do
    cp old.HEX shared/out.HEX && chown "$owner" shared/out.HEX && chmod "$bits" shared/out.HEX
    if [[ $runner == root ]]; then
        "$mot2hex" a.mot shared/out.HEX >/dev/null 2>&1 || fail "owner: root's run failed"
    else
        setpriv --reuid=nobody --regid=nogroup --groups=users "$mot2hex" a.mot shared/out.HEX >/dev/null 2>&1 ||
            fail "owner: nobody's run failed"
    fi
    cmp -s shared/out.HEX new.HEX || fail "owner $owner: not the new output"
    got=$(stat -c '%U:%G %a' shared/out.HEX)
    [[ $got == "$expected" ]] || fail "$runner replacing $owner $bits: $got, expected $expected"
done <<'EOF'
root|nobody:nogroup|600|nobody:nogroup 600
root|nobody:users|640|nobody:users 640
nobody|root:users|664|nobody:users 664
EOF

if [[ $failures -eq 0 ]]; then
    echo "destination: all checks passed"
else
    echo "destination: $failures failures" >&2
    exit 1
fi
