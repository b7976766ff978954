#!/usr/bin/env bash
# The destination's data safety, each case a row of a table: runs that meet on one destination, shown in a
# fixed order (FIFO sources hold a run part-way, strace holds one at a named system call); the
# S-record destination refused and only Intel HEX removed; descriptors by name only; every
# signal held; the in-place copy emptied first; what the destination is, found at the start;
# ACL and extended attributes kept.
# usage: meeting_runs.sh MOT2HEX FIXTURES
# Another user, bind mounts, chattr and a small tmpfs need root (else skipped).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
mot2hex=$1
fixtures=$2
work=$(mktemp -d)
chmod 755 "$work"
trap 'exec 7>&- 8>&- 2>/dev/null; umount -q "$work"/full 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
root=false
[[ $(id -u) -eq 0 ]] && root=true
skip() { echo "SKIP: $*"; }
# Every run starts with the default disposition of every signal (a background job of a
# script would ignore INT and QUIT, and a signal ignored at the start stays ignored).
m2h() { env --default-signal "$mot2hex" "$@"; }
as_nobody=(env --default-signal setpriv --reuid=nobody --regid=nogroup --clear-groups)
nobody_ok=false
$root && "${as_nobody[@]}" true 2>/dev/null && nobody_ok=true

cp "$fixtures/worked_example.mot" a.mot
printf 'S10500100102E7\nS1050012AAAA00\n' >bad.mot
for ((i = 0; i < 20000; i++)); do printf 'S113%04X000102030405060708090A0B0C0D0E0F%02X\n' \
    $((i % 4096 * 16)) $(((0xFF - (0x13 + (i % 4096 * 16 >> 8) + (i % 4096 * 16 & 0xFF) + 120) % 256) & 0xFF)); done >big.mot
cat big.mot bad.mot >bigbad.mot
m2h a.mot new.HEX >/dev/null 2>&1 || fail "reference run failed"
m2h big.mot big.HEX >/dev/null 2>&1 || fail "reference run failed"
m2h --16bit big.mot big16.HEX >/dev/null 2>&1 || fail "reference run failed"
printf ':00000001FF\n' >old.HEX
chmod 644 ./*
# The first line of the HEX "before" a failing run's removal; tables compare whole files.
fresh() { rm -rf "$1" && mkdir -p "$1" && chmod 777 "$1"; }

# --- S-records: an S-record destination is refused before any conversion; a failing run removes
# only Intel HEX text or an empty file, and its log says when it kept one.
# older content | source | exit | destination afterwards (same: unchanged; gone) | log line
while IFS='|' read -r older src want after logline; do
    fresh srec
    printf "$older" >srec/out.HEX
    cp srec/out.HEX srec/before
    m2h "$src" srec/out.HEX >srec/log 2>srec/err
    status=$?
    name="S-records older '$older', $src"
    [[ $status -eq $want ]] || fail "$name: exit $status, expected $want"
    case $after in
        same) cmp -s srec/out.HEX srec/before || fail "$name: the older file changed" ;;
        gone) [[ -e srec/out.HEX ]] && fail "$name: the older file stays" ;;
        new) cmp -s srec/out.HEX new.HEX || fail "$name: not the new output" ;;
    esac
    [[ -z $logline ]] || grep -qF "$logline" srec/log srec/err || fail "$name: no line '$logline'"
    [[ -z $(find srec -name '.out.HEX.*') ]] || fail "$name: a hidden file stays"
done <<'EOF'
S00600004844521B\nS9030000FC\n|a.mot|1|same|変換先のファイルはＳレコードです
S1130000000102030405060708090A0B0C0D0E0F74\n|bad.mot|1|same|were SOURCE and DESTINATION given the wrong way round
\xef\xbb\xbfS00600004844521B\r\nS9030000FC\r\n|a.mot|1|same|were SOURCE and DESTINATION given the wrong way round
\n\r\n  \nS9030000FC\n|a.mot|1|same|were SOURCE and DESTINATION given the wrong way round
s1 lower case is no record\n|a.mot|0|new|
:00000001FF\n|bad.mot|1|gone|
|bad.mot|1|gone|
:00000001FF\n|a.mot|0|new|
release notes\n|bad.mot|1|same|OLDER DESTINATION KEPT (NOT INTEL HEX)
\x7fELF\x02|bad.mot|1|same|OLDER DESTINATION KEPT (NOT INTEL HEX)
EOF
# Swapped arguments: the user's S-records stay, the run converts nothing.
fresh swap && cp a.mot swap/prog.mot && printf ':00000001FF\n' >swap/prog.HEX
m2h swap/prog.HEX swap/prog.mot >swap/log 2>swap/err
[[ $? -eq 1 ]] || fail "swapped: exit is not 1"
cmp -s swap/prog.mot a.mot || fail "swapped: the S-record file changed"
[[ $(tail -n 1 swap/err) == '変換異常終了' ]] || fail "swapped: status $(tail -n 1 swap/err)"
# Through a descriptor that would write it over from its start: refused the same.
cp a.mot swap/copy.mot
m2h swap/prog.HEX /dev/fd/3 3<>swap/copy.mot >/dev/null 2>swap/err
[[ $? -eq 1 ]] || fail "swapped through a descriptor: exit is not 1"
cmp -s swap/copy.mot a.mot || fail "swapped through a descriptor: the S-record file changed"
# Also where the descriptor's offset is past the file's start: it is judged from its start.
cp a.mot swap/copy.mot
exec 5<>swap/copy.mot
dd bs=15 count=1 of=/dev/null <&5 2>/dev/null
m2h a.mot /dev/fd/5 >/dev/null 2>swap/err
status=$?
exec 5>&-
[[ $status -eq 1 ]] || fail "swapped through a descriptor at offset 15: exit $status"
cmp -s swap/copy.mot a.mot || fail "swapped through a descriptor at offset 15: the S-record file changed"
# Blank lines past the first block read, or a first record that block's end cuts: S-records still.
for blanks in 253 600; do
    { head -c $blanks /dev/zero | tr '\0' '\n' && cat a.mot; } >swap/late.mot
    cp swap/late.mot swap/late.ref
    m2h swap/prog.HEX swap/late.mot >/dev/null 2>swap/err
    [[ $? -eq 1 ]] && grep -q 'wrong way round' swap/err || fail "S-records after $blanks blank bytes: $(cat swap/err)"
    cmp -s swap/late.mot swap/late.ref || fail "S-records after $blanks blank bytes: the file changed"
done
# A write-only destination: root reads it and refuses its S-records; nobody cannot judge it and
# refuses it at once (303), whatever it holds.
cp a.mot swap/wo.mot && chmod 200 swap/wo.mot
m2h swap/prog.HEX swap/wo.mot >/dev/null 2>swap/err
[[ $? -eq 1 ]] && grep -q 'wrong way round' swap/err || fail "write-only S-records as $(id -un): $(cat swap/err)"
if $nobody_ok; then
    for older in a.mot old.HEX; do
        cp $older swap/wo.mot && chown nobody swap/wo.mot && chmod 200 swap/wo.mot
        "${as_nobody[@]}" "$mot2hex" a.mot swap/wo.mot >/dev/null 2>swap/err
        [[ $? -eq 1 ]] || fail "write-only $older as nobody: exit is not 1"
        grep -q '^\*\* 303 CANNOT OPEN FILE(swap/wo.mot)' swap/err || fail "write-only $older as nobody: $(cat swap/err)"
        cmp -s swap/wo.mot $older || fail "write-only $older as nobody: the file changed"
        [[ -z $(find swap -name '.wo.mot.*') ]] || fail "write-only $older as nobody: a hidden file stays"
        # Through a descriptor open for writing only: no more judged than by its name.
        cp $older swap/wo.mot && chown root swap/wo.mot && chmod 602 swap/wo.mot
        "${as_nobody[@]}" /usr/bin/python3 -c 'import os, sys
os.dup2(os.open(sys.argv[1], os.O_WRONLY), 5)
os.execv(sys.argv[2], sys.argv[2:])' swap/wo.mot "$mot2hex" a.mot /dev/fd/5 >/dev/null 2>swap/err
        [[ $? -eq 1 ]] || fail "write-only descriptor on $older as nobody: exit is not 1"
        grep -q '^\*\* 303 CANNOT OPEN FILE(/dev/fd/5)' swap/err || fail "write-only descriptor on $older as nobody: $(cat swap/err)"
        cmp -s swap/wo.mot $older || fail "write-only descriptor on $older as nobody: the file changed"
    done
    # An empty one holds nothing to lose: written.
    : >swap/wo.mot && chmod 602 swap/wo.mot
    "${as_nobody[@]}" /usr/bin/python3 -c 'import os, sys
os.dup2(os.open(sys.argv[1], os.O_WRONLY), 5)
os.execv(sys.argv[2], sys.argv[2:])' swap/wo.mot "$mot2hex" a.mot /dev/fd/5 >/dev/null 2>swap/err ||
        fail "write-only descriptor on an empty file as nobody: $(cat swap/err)"
    cmp -s swap/wo.mot new.HEX || fail "write-only descriptor on an empty file as nobody: not the new output"
else
    skip "a write-only destination as another user (needs root and setpriv)"
fi
# Standard error as that descriptor: the refusal's text goes to standard output, not into it.
for name in /dev/stderr /dev/fd/2; do
    cp a.mot swap/copy.mot
    m2h swap/prog.HEX $name 2<>swap/copy.mot >swap/out
    [[ $? -eq 1 ]] || fail "swapped through $name: exit is not 1"
    cmp -s swap/copy.mot a.mot || fail "swapped through $name: the S-record file changed"
    [[ $(tail -n 1 swap/out) == '変換異常終了' ]] || fail "swapped through $name: status $(cat swap/out)"
done

# Leftovers: a killed run's hidden file (Intel HEX) is swept; a file of such a name that holds
# anything else is a stranger's and stays.
fresh sweep && printf ':00000001FF\n' >sweep/out.HEX
printf ':0300000011223397\n' >sweep/.out.HEX.0000000000000000
printf ':0300000011223397\n' >sweep/.out.HEX.fedcba9876543210
printf 'precious notes\n' >sweep/.out.HEX.0123456789abcdef
m2h a.mot sweep/out.HEX >/dev/null 2>&1 || fail "sweep: the run failed"
[[ -e sweep/.out.HEX.0000000000000000 || -e sweep/.out.HEX.fedcba9876543210 ]] && fail "sweep: a run's leftover stays"
[[ $(cat sweep/.out.HEX.0123456789abcdef 2>/dev/null) == 'precious notes' ]] ||
    fail "sweep: a stranger's file was removed"

# --- Descriptors: only names that spell a descriptor are written through one; through a descriptor
# on a regular file that does not append, the file is cut at the end of what was written.
# The older file is long, so that an uncut one shows.
{ cat big.HEX; } >long.HEX
# redirect | destination | expected out.HEX
while IFS='|' read -r redirect dst expected; do
    fresh fds && cp long.HEX fds/out.HEX && cp a.mot fds/
    case $redirect in
        '3<>') (cd fds && m2h a.mot "$dst" 3<>out.HEX >log 2>err) ;;
        '1<>') (cd fds && m2h a.mot "$dst" 1<>out.HEX 2>err) ;;
        '0<>') (cd fds && m2h a.mot "$dst" 0<>out.HEX >log 2>err) ;;
        '3>>') (cd fds && m2h a.mot "$dst" 3>>out.HEX >log 2>err) ;;
    esac
    status=$?
    [[ $status -eq 0 ]] || fail "descriptors $dst $redirect out.HEX: exit $status"
    case $expected in
        new) cmp -s fds/out.HEX new.HEX || fail "descriptors $dst $redirect out.HEX: not the new output alone" ;;
        appended) cat long.HEX new.HEX | cmp -s - fds/out.HEX || fail "descriptors $dst $redirect out.HEX: not appended" ;;
    esac
done <<'EOF'
3<>|out.HEX|new
1<>|out.HEX|new
0<>|out.HEX|new
3<>|/dev/fd/3|new
3<>|/proc/self/fd/3|new
1<>|-|new
1<>|/dev/stdout|new
3>>|/dev/fd/3|appended
EOF
# A run that fails, or is ended, after writing some of its output through a descriptor cuts
# the file there: no older tail, ending in its end record, stays behind it. One that wrote
# nothing leaves the file as it was.
{ cat big.HEX big.HEX; printf ':00000001FF\n'; } >ends.HEX
cut_left() {  # NAME: out.HEX in fds/ is a head of the new output, without the older tail
    [[ $(tail -n 1 fds/out.HEX) != ':00000001FF' ]] || fail "$1: the older tail stays"
    [[ $(stat -c %s fds/out.HEX) -lt $(stat -c %s big.HEX) ]] || fail "$1: not cut"
    cmp -s fds/out.HEX big.HEX -n "$(stat -c %s fds/out.HEX)" || fail "$1: not the new output's head"
}
fresh fds && cp ends.HEX fds/out.HEX && cp big.mot bigbad.mot bad.mot fds/
(cd fds && m2h bigbad.mot /dev/fd/3 3<>out.HEX >/dev/null 2>&1)
[[ $? -eq 1 ]] || fail "descriptor, failed late: exit is not 1"
# The writer's last block is dropped with the failure: a head, shorter than the new output.
[[ $(tail -n 1 fds/out.HEX) != ':00000001FF' ]] || fail "descriptor, failed late: the older tail stays"
cmp -s fds/out.HEX big.HEX -n "$(stat -c %s fds/out.HEX)" || fail "descriptor, failed late: not the new output's head"
cp ends.HEX fds/out.HEX
(cd fds && m2h bad.mot /dev/fd/3 3<>out.HEX >/dev/null 2>&1)
cmp -s fds/out.HEX ends.HEX || fail "descriptor, failed before writing: the file changed"
if command -v strace >/dev/null; then
    # TERM as the run makes its fourth write: some of the output is written by then.
    cp ends.HEX fds/out.HEX
    (cd fds && env --default-signal strace -qq -o /dev/null -e inject=write:signal=TERM:when=4 "$mot2hex" big.mot /dev/fd/3 3<>out.HEX >/dev/null 2>&1)
    [[ $? -eq 143 ]] || fail "descriptor, TERM while writing: exit is not 143"
    cut_left "descriptor, TERM while writing"
fi
# No run lists the process's descriptors.
if command -v strace >/dev/null; then
    fresh fds && cp a.mot fds/
    (cd fds && strace -f -qq -o ../trace -e trace=openat env --default-signal "$mot2hex" a.mot out.HEX 3<>out.HEX >/dev/null 2>&1)
    grep -q '"/proc/self/fd"' trace && fail "descriptors: a run listed /proc/self/fd"
fi

# --- Signals: every signal whose default ends the process is held: at every step of the commit
# the exit status and the destination agree. XFSZ and PIPE are write failures (305).
signals=(HUP INT QUIT TERM ALRM USR1 USR2 VTALRM PROF IO PWR XCPU SYS STKFLT)
for ((n = $(kill -l RTMIN); n <= $(kill -l RTMAX); n++)); do signals+=("$(kill -l $n)"); done
# A run given a signal at a call: exit 0 with the new output, or 128+N with the older one.
agree() {
    local name=$1 sig=$2 dir=$3 status=$4
    case $status in
        0) cmp -s "$dir/out.HEX" new.HEX || fail "$name: exit 0 but not the new output" ;;
        $((128 + $(kill -l "$sig")))) cmp -s "$dir/out.HEX" old.HEX || fail "$name: exit $status but the destination changed" ;;
        *) fail "$name: exit $status" ;;
    esac
    [[ -z $(find "$dir" -name '.out.HEX.*') ]] || fail "$name: a hidden file stays"
}
if command -v strace >/dev/null; then
    for sig in "${signals[@]}"; do
        for call in openat linkat renameat close exit_group; do
            fresh sig && cp a.mot sig/ && cp old.HEX sig/out.HEX
            (cd sig && env --default-signal strace -qq -o /dev/null -e inject="$call:signal=$(kill -l "$sig"):when=3+" "$mot2hex" a.mot out.HEX >/dev/null 2>&1) 2>/dev/null
            agree "SIG$sig at $call" "$sig" sig $?
        done
    done
    # A signal ignored when the program starts stays ignored: the run ends as if none came.
    for sig in INT USR1 TERM RTMIN; do
        fresh sig && cp a.mot sig/ && cp old.HEX sig/out.HEX
        (cd sig && env --ignore-signal="$(kill -l "$sig")" strace -qq -o /dev/null -e inject="renameat:signal=$(kill -l "$sig")" "$mot2hex" a.mot out.HEX >/dev/null 2>&1)
        status=$?
        [[ $status -eq 0 ]] || fail "SIG$sig ignored at start: exit $status"
        cmp -s sig/out.HEX new.HEX || fail "SIG$sig ignored at start: not the new output"
    done
else
    skip "signals at each step (no strace)"
fi
# A file size limit below the output: a write failure (305), as after any level-2 fault, not
# an end by SIGXFSZ.
fresh sig && cp big.mot sig/ && cp old.HEX sig/out.HEX
(cd sig && ulimit -f 64 && m2h big.mot out.HEX >log 2>err)
status=$?
[[ $status -eq 1 ]] || fail "XFSZ: exit $status, expected 1"
grep -q '^\*\* 305 CANNOT WRITE FILE(out.HEX)' sig/err || fail "XFSZ: $(cat sig/err)"
[[ -z $(find sig -name '.out.HEX.*') ]] || fail "XFSZ: a hidden file stays"
# A destination pipe whose reader went away: 305, not SIGPIPE.
m2h big.mot - 2>sig/err | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
[[ $status -eq 1 ]] || fail "PIPE: exit $status, expected 1"
grep -q '^\*\* 305 CANNOT WRITE FILE(-)' sig/err || fail "PIPE: $(cat sig/err)"

# --- Meeting runs: runs that meet on one destination, in a fixed order.
# A run failing late, its source a FIFO held open until another run has committed: the
# committed output stays (it is not the file the failing run found).
fresh meet && cp old.HEX meet/out.HEX && mkfifo meet/slow.mot
m2h meet/slow.mot meet/out.HEX >/dev/null 2>&1 &
failing=$!
exec 7>meet/slow.mot
cat big.mot >&7
m2h a.mot meet/out.HEX >/dev/null 2>&1 || fail "meeting runs: the run beside a failing one failed"
cat bad.mot >&7
exec 7>&-
wait $failing && fail "meeting runs: the failing run ended 0"
cmp -s meet/out.HEX new.HEX || fail "meeting runs: a failing run removed another run's output"

# The failing run held at its removal (unlinkat delayed under the lock): a run that commits
# then waits for the lock, and its output stands after.
if command -v strace >/dev/null; then
    fresh meet && cp old.HEX meet/out.HEX
    env --default-signal strace -qq -o /dev/null -e inject=unlinkat:delay_enter=1500000 "$mot2hex" bad.mot meet/out.HEX >/dev/null 2>&1 &
    failing=$!
    folder=$(stat -c %i meet)
    for ((i = 0; i < 400; i++)); do
        grep -Eq "FLOCK +ADVISORY +WRITE .*:$folder " /proc/locks && break
        sleep 0.01
    done
    m2h a.mot meet/out.HEX >/dev/null 2>&1 || fail "meeting runs: the run waiting for the lock failed"
    wait $failing
    cmp -s meet/out.HEX new.HEX || fail "meeting runs: the run that waited for the lock lost its output"
fi

if $nobody_ok; then
    # Replace and in place see each other: root's failing run (replace) found the older file;
    # nobody's in-place run writes into it meanwhile; the failing run keeps it.
    fresh meet && cp old.HEX meet/out.HEX && chmod 666 meet/out.HEX && chmod 555 meet && mkfifo meetf.mot
    m2h meetf.mot meet/out.HEX >/dev/null 2>&1 &
    failing=$!
    exec 7>meetf.mot
    cat big.mot >&7
    "${as_nobody[@]}" "$mot2hex" a.mot meet/out.HEX >/dev/null 2>&1 || fail "meeting runs: the in-place run failed"
    cat bad.mot >&7
    exec 7>&-
    wait $failing && fail "meeting runs: the failing run ended 0"
    cmp -s meet/out.HEX new.HEX || fail "meeting runs: a failing run removed an in-place run's output"
    # The other way round: nobody's in-place run held part-way; root's run replaces the file;
    # the in-place run then writes the file under the name: its exit 0, its output there.
    chmod 777 meet && rm -f meetf.mot && cp old.HEX meet/out.HEX && chmod 666 meet/out.HEX && chmod 555 meet
    mkfifo meetf.mot && chmod 644 meetf.mot
    "${as_nobody[@]}" "$mot2hex" --16bit meetf.mot meet/out.HEX >/dev/null 2>&1 &
    inplace=$!
    exec 8>meetf.mot
    head -1000 big.mot >&8
    m2h a.mot meet/out.HEX >/dev/null 2>&1 || fail "meeting runs: root's replacing run failed"
    chmod 666 meet/out.HEX
    tail -n +1001 big.mot >&8
    exec 8>&-
    wait $inplace || fail "meeting runs: the in-place run after a replacement failed"
    cmp -s meet/out.HEX big16.HEX || fail "meeting runs: exit 0 but the in-place run's output is not there"
    chmod 777 meet
else
    skip "replace and in place meeting (needs root and setpriv)"
fi

# Concurrent runs never fail for each other's sake: 3 processes × 100 runs into one file.
fresh meet
for p in 1 2 3; do
    (for ((i = 0; i < 100; i++)); do m2h a.mot meet/out.HEX >/dev/null 2>&1 || echo x; done) >"meet/fails.$p" &
done
wait
[[ $(cat meet/fails.* | wc -l) -eq 0 ]] || fail "meeting runs: $(cat meet/fails.* | wc -l) of 300 runs into one file failed"
cmp -s meet/out.HEX new.HEX || fail "meeting runs: 300 runs: not the new output"

# --- In-place copy: an in-place copy cut by SIGKILL never ends in an end record.
if $nobody_ok && command -v strace >/dev/null; then
    fresh copy && cp old.HEX copy/out.HEX && chmod 666 copy/out.HEX && chmod 555 copy
    { "${as_nobody[@]}" strace -qq -o /dev/null -e inject=pwrite64:signal=KILL:when=1 "$mot2hex" big.mot copy/out.HEX >/dev/null 2>&1; } 2>/dev/null
    [[ $(tail -c 12 copy/out.HEX) == ':00000001FF' ]] && fail "in-place copy: a cut copy ends in an end record"
    chmod 777 copy
    # The staging file never has a name that a run ended at any moment could leave behind.
    fresh copy && cp old.HEX copy/out.HEX && chmod 666 copy/out.HEX && chmod 555 copy && fresh staging
    { TMPDIR=$PWD/staging "${as_nobody[@]}" strace -qq -o /dev/null -e inject=unlink:signal=KILL "$mot2hex" a.mot copy/out.HEX >/dev/null 2>&1; } 2>/dev/null
    [[ -z $(ls -A staging) ]] || fail "in-place staging: left $(ls -A staging)"
    chmod 777 copy
fi

# --- A folder its runner cannot read (mode 333: search and write only) cannot be locked: the
# run says so; copies in place into one file still take turns (the file's own lock). Run A's
# copy (a short output) is held at its write; run B's (a long one) must wait for it, or A's
# bytes would land over B's head.
if $nobody_ok && command -v strace >/dev/null; then
    for mode in 333 1333; do
        fresh blind && cp old.HEX blind/out.HEX && chmod 666 blind/out.HEX && chmod $mode blind
        "${as_nobody[@]}" "$mot2hex" a.mot blind/out.HEX >blind.log 2>&1 || fail "unlocked folder $mode: the run failed"
        cmp -s blind/out.HEX new.HEX || fail "unlocked folder $mode: not the new output"
        grep -qxF 'DESTINATION WRITTEN UNLOCKED (ITS FOLDER CANNOT BE LOCKED)' blind.log || fail "unlocked folder $mode: no line in $(cat blind.log)"
        [[ $(ls -A blind) == out.HEX ]] || fail "unlocked folder $mode: left $(ls -A blind)"
    done
    cp old.HEX blind/out.HEX
    "${as_nobody[@]}" strace -qq -o /dev/null -e inject=pwrite64:delay_enter=1500000:when=1 "$mot2hex" a.mot blind/out.HEX >/dev/null 2>&1 &
    first=$!
    # Held once it has cut the file to the new length, right before its first write.
    for ((i = 0; i < 400; i++)); do
        [[ $(stat -c %s blind/out.HEX) -eq $(stat -c %s new.HEX) ]] && break
        sleep 0.01
    done
    "${as_nobody[@]}" "$mot2hex" big.mot blind/out.HEX >/dev/null 2>&1 || fail "unlocked folder: the second copy failed"
    wait $first || fail "unlocked folder: the held copy failed"
    cmp -s blind/out.HEX big.HEX || fail "unlocked folder: two copies in place mixed"
    chmod 777 blind
else
    skip "a folder its runner cannot read (needs root, setpriv and strace)"
fi

# --- At the start: what the destination is, found at the start.
if $root && chattr +a old.HEX 2>/dev/null && chattr -a old.HEX; then
    for attr in a i; do
        fresh start && cp old.HEX start/out.HEX && chattr +$attr start/out.HEX
        m2h a.mot start/out.HEX >start/log 2>start/err
        status=$?
        [[ $status -eq 1 ]] || fail "at the start chattr +$attr: exit $status"
        grep -q '^\*\* 303 CANNOT OPEN FILE(start/out.HEX)' start/err || fail "at the start chattr +$attr: $(cat start/err)"
        chattr -$attr start/out.HEX
        cmp -s start/out.HEX old.HEX || fail "at the start chattr +$attr: the file changed"
    done
    # An append-only or immutable folder: no name there may change. An existing file is
    # written in place; a missing one is 303 at once. Nothing stays behind.
    for attr in a i; do
        fresh start && cp old.HEX start/out.HEX && chattr +$attr start
        m2h a.mot start/out.HEX >/dev/null 2>start.err || fail "folder chattr +$attr: $(cat start.err)"
        cmp -s start/out.HEX new.HEX || fail "folder chattr +$attr: not written in place"
        m2h a.mot start/new.HEX >/dev/null 2>start.err
        status=$?
        [[ $status -eq 1 ]] || fail "folder chattr +$attr, new name: exit $status"
        grep -q '^\*\* 303 CANNOT OPEN FILE(start/new.HEX)' start.err || fail "folder chattr +$attr, new name: $(cat start.err)"
        m2h bad.mot start/out.HEX >/dev/null 2>&1
        status=$?
        [[ $status -eq 1 && ! -s start/out.HEX ]] || fail "folder chattr +$attr, failed run: exit $status, the file not emptied"
        [[ $(ls -A start) == out.HEX ]] || fail "folder chattr +$attr: left $(ls -A start)"
        chattr -$attr start
    done
    # A file with other names that must be written in place: refused, every name as it was.
    fresh start && cp old.HEX start/out.HEX && ln start/out.HEX start/also.HEX && chattr +a start
    m2h a.mot start/out.HEX >/dev/null 2>start.err
    status=$?
    chattr -a start
    [[ $status -eq 1 ]] && grep -q '^\*\* 303 CANNOT OPEN FILE(start/out.HEX)' start.err || fail "linked file in place: exit $status, $(cat start.err)"
    cmp -s start/also.HEX old.HEX && cmp -s start/out.HEX old.HEX || fail "linked file in place: a name changed"
else
    skip "append-only and immutable files and folders (need root and chattr)"
fi
if $root && mount --bind old.HEX old.HEX 2>/dev/null && umount old.HEX; then
    fresh start && cp old.HEX start/out.HEX && cp old.HEX start/mounted.HEX && mount --bind start/mounted.HEX start/out.HEX
    m2h a.mot start/out.HEX >/dev/null 2>start/err || fail "at the start mount point: $(cat start/err)"
    cmp -s start/out.HEX new.HEX || fail "at the start mount point: not the new output"
    umount start/out.HEX
    cmp -s start/mounted.HEX new.HEX || fail "at the start mount point: not written in place"
else
    skip "a bind-mounted destination (needs root)"
fi
if $nobody_ok; then
    # In place, TMPDIR missing: 303 at once naming the staging file; the older file stays.
    fresh start && cp old.HEX start/out.HEX && chmod 666 start/out.HEX && chmod 555 start
    TMPDIR=$work/no-such-folder "${as_nobody[@]}" "$mot2hex" big.mot start/out.HEX >/dev/null 2>start/err
    [[ $? -eq 1 ]] || fail "at the start TMPDIR missing: exit is not 1"
    grep -q "^\*\* 303 CANNOT OPEN FILE($work/no-such-folder/talvane-" start/err || fail "at the start TMPDIR missing: $(cat start/err)"
    cmp -s start/out.HEX old.HEX || fail "at the start TMPDIR missing: the file changed"
    # TMPDIR full: 305 naming the staging file; the older file stays as it was.
    mkdir full && mount -t tmpfs -o size=64k none full && chmod 1777 full
    TMPDIR=$work/full "${as_nobody[@]}" "$mot2hex" big.mot start/out.HEX >/dev/null 2>start/err
    [[ $? -eq 1 ]] || fail "at the start TMPDIR full: exit is not 1"
    grep -q "^\*\* 305 CANNOT WRITE FILE($work/full/talvane-" start/err || fail "at the start TMPDIR full: $(cat start/err)"
    cmp -s start/out.HEX old.HEX || fail "at the start TMPDIR full: the file changed"
    umount full
    chmod 777 start
else
    skip "TMPDIR faults in place (need root and setpriv)"
fi

# --- Attributes: a replacement keeps the older file's ACL and extended attributes; permissions never
# get wider.
if command -v setfacl >/dev/null && command -v setfattr >/dev/null && fresh attrs &&
    cp old.HEX attrs/out.HEX && setfacl -m u:nobody:rw- attrs/out.HEX 2>/dev/null &&
    setfattr -n user.origin -v build-42 attrs/out.HEX 2>/dev/null; then
    chmod 640 attrs/out.HEX
    getfacl -cp attrs/out.HEX >attrs/acl.before 2>/dev/null
    m2h a.mot attrs/out.HEX >/dev/null 2>&1 || fail "attributes: the run failed"
    cmp -s attrs/out.HEX new.HEX || fail "attributes: not the new output"
    getfacl -cp attrs/out.HEX 2>/dev/null | cmp -s - attrs/acl.before || fail "attributes: the ACL changed: $(getfacl -cp attrs/out.HEX)"
    [[ $(getfattr --only-values -n user.origin attrs/out.HEX 2>/dev/null) == build-42 ]] || fail "attributes: user.origin lost"
else
    skip "ACL and extended attributes (need setfacl, setfattr and a file system with both)"
fi
# Set-user-ID, set-group-ID and sticky bits are never carried over, not even by root.
for mode in 6755:755 1644:644 4700:700; do
    fresh attrs && cp old.HEX attrs/out.HEX && chmod "${mode%:*}" attrs/out.HEX
    m2h a.mot attrs/out.HEX >/dev/null 2>&1 || fail "mode ${mode%:*}: the run failed"
    [[ $(stat -c %a attrs/out.HEX) == "${mode#*:}" ]] || fail "mode ${mode%:*}: $(stat -c %a attrs/out.HEX), expected ${mode#*:}"
done
if $nobody_ok; then
    # nobody replaces root's file in a folder it may write: owner and group cannot be kept;
    # the bits become an ACL in which the former owner and group keep theirs and nobody gains
    # (numeric, as getfacl -n shows it; a file system without ACLs gets bits no wider).
    if command -v getfacl >/dev/null; then
        for row in 0:0:646:644:'user::rw- user:0:rw- group::r-- group:0:r-- mask::rw- other::rw-' \
            0:0:776:666:'user::rw- user:0:rwx group::rw- group:0:rwx mask::rwx other::rw-' \
            1000:4:006:600:'user::rw- user:1000:--- group::--- group:4:--- mask::--- other::---'; do
            IFS=: read -r uid gid mode bits want <<<"$row"
            fresh attrs && cp old.HEX attrs/out.HEX && chown "$uid:$gid" attrs/out.HEX && chmod "$mode" attrs/out.HEX
            "${as_nobody[@]}" "$mot2hex" a.mot attrs/out.HEX >/dev/null 2>&1 || fail "attributes nobody $mode: the run failed"
            got=$(getfacl -cpn attrs/out.HEX 2>/dev/null | grep -v '^$' | tr '\n' ' ')
            [[ $(stat -c %U attrs/out.HEX) == nobody && ($got == "$want " || ($got != *user:[0-9]* && $(stat -c %a attrs/out.HEX) == "$bits")) ]] ||
                fail "attributes nobody $uid:$gid $mode: $(stat -c '%U:%G %a' attrs/out.HEX) $got"
        done
    fi
    # root's 0640 file that nobody may write through a named ACL entry: nobody keeps its write
    # access as the owner; root and root's group keep theirs through named entries; the mask
    # lets through no more than before.
    if command -v setfacl >/dev/null && fresh attrs && cp old.HEX attrs/out.HEX && chmod 640 attrs/out.HEX &&
        setfacl -m u:nobody:rw-,u:daemon:rwx,m::rw- attrs/out.HEX 2>/dev/null; then
        "${as_nobody[@]}" "$mot2hex" a.mot attrs/out.HEX >/dev/null 2>&1 || fail "attributes nobody ACL: the run failed"
        cmp -s attrs/out.HEX new.HEX || fail "attributes nobody ACL: not the new output"
        want=$'user::rw-\nuser:root:rw-\nuser:daemon:rw-\nuser:nobody:rw-\ngroup::---\ngroup:root:r--\nmask::rw-\nother::---'
        [[ $(getfacl -cp attrs/out.HEX 2>/dev/null | grep -v '^$') == "$want" ]] ||
            fail "attributes nobody ACL: $(getfacl -cp attrs/out.HEX 2>/dev/null)"
        [[ $(stat -c '%U %a' attrs/out.HEX) == 'nobody 660' ]] || fail "attributes nobody ACL: $(stat -c '%U:%G %a' attrs/out.HEX)"
    fi
fi

if [[ $failures -eq 0 ]]; then
    echo "meeting runs: all checks passed"
else
    echo "meeting runs: $failures failures" >&2
    exit 1
fi
