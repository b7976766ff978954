#!/usr/bin/env bash
# The command-line contract of mot2hex: standard output is the converter's log, the last
# line of standard error is the status, exit status 0 / 1 / 2, same-file refusal.
# usage: contract.sh MOT2HEX FIXTURES [posix|windows]
# windows: every line ends in CR LF, and names that differ only in letter case are one file.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
default_signals "$@"
mot2hex=$1
fixtures=$2
platform=${3:-posix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# same_bytes NAME FILE EXPECTED_TEXT (printf format)
same_bytes() {
    local name=$1 file=$2
    shift 2
    # shellcheck disable=SC2059
    printf "$@" >"$work/expected"
    [[ $platform == windows ]] && sed -i 's/$/\r/' "$work/expected"
    cmp -s "$work/expected" "$file" || {
        fail "$name: $file differs"
        diff <(od -c "$work/expected") <(od -c "$file") | head -20 >&2
    }
}

# run EXPECTED_STATUS ARGS...: output in out, err
run() {
    local want=$1
    shift
    "$mot2hex" "$@" >out 2>err
    local status=$?
    [[ $status -eq $want ]] || fail "mot2hex $*: exit $status, expected $want"
}

banner8='\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n\n'
banner16='\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n (16BIT VERSION)\n\n'
same=' 変換元と変換先のファイル名が同じです。正しく指定してください。 '
# The line mot2hex adds after it, saying why.
same_why='mot2hex: SOURCE and DESTINATION are the same file: nothing was written; name another DESTINATION'
stream_why='mot2hex: standard output or standard error is redirected onto SOURCE: nothing was written; redirect it elsewhere'

# The worked examples, byte for byte.
cp "$fixtures/worked_example.mot" a.mot
run 0 a.mot a.HEX
same_bytes "8BIT log" out "${banner8}OBJECT CONVERTER COMPLETED\n"
same_bytes "8BIT status" err '5行 変換終了\n'
same_bytes "8BIT HEX" a.HEX '%s\n' ':020000020000FC' ':02000000AABB99' ':020000021000EC' \
    ':02FFFE000102FE' ':020000022000DC' ':020000000304F7' ':020002000506F1' ':020000020000FC' \
    ':020100000708EE' ':00000001FF'

run 0 --16bit a.mot b.HEX
same_bytes "16BIT log" out "${banner16}OBJECT CONVERTER COMPLETED\n"
same_bytes "16BIT status" err '5行 変換終了\n'
same_bytes "16BIT HEX" b.HEX '%s\n' ':02000000BBAA99' ':020000021000EC' ':02FFFE000201FE' \
    ':020000022000DC' ':020000000403F7' ':020002000605F1' ':020000020000FC' ':020100000807EE' \
    ':00000001FF'

# Failures: the log on stdout, the message, its cause and then the status on stderr, nothing
# left (hints.sh shows each cause).
printf 'S10500100102E7\nS1050012AAAA00\nS9030000FC\n' >bad.mot
run 1 bad.mot bad.HEX
msg='** 310 CHECK SUM ERROR(0012)'
same_bytes "310 log" out "${banner8}${msg}\n\nOBJECT CONVERTER ABORT\n"
same_bytes "310 status" err '%s\n%s\n%s\n' "$msg" \
    "mot2hex: line 2: the record's last two digits do not match its bytes" '2行 変換異常終了'
[[ -e bad.HEX ]] && fail "310 left bad.HEX"

run 1 --16bit missing.mot c.HEX
msg="** 302 FILE NOT FOUND(missing.mot)"
same_bytes "302 log" out "${banner16}${msg}\n\nOBJECT CONVERTER ABORT\n"
same_bytes "302 status" err '%s\n%s\n%s\n' "$msg" \
    "mot2hex: cannot open 'missing.mot': No such file or directory" '0行 変換異常終了'
[[ -e c.HEX ]] && fail "302 created c.HEX"

printf 'S0030000FC\nS30500000000FA\n' >s3.mot
run 1 --16bit s3.mot s3.HEX
why308='mot2hex: line 2: an S3 record, of a 32-bit address: addresses up to 0xFFFFFF fit S2 records, which srec_cat IN -o OUT.mot -address-length=3 writes'
same_bytes "308 status" err '%s\n%s\n%s\n' '** 308 NO SUPPORT TYPE FORMAT(S3)' "$why308" '1行 変換異常終了'
run 1 s3.mot s3.HEX
same_bytes "308 8BIT status" err '%s\n%s\n%s\n' '** 308 NO SUPPORT FILE FORMAT(S3)' "$why308" \
    '1行 変換異常終了'

# Data past 0xFFFFF are refused.
printf 'S2080FFFFE01020304E1\n' >far.mot
run 1 far.mot far.HEX
same_bytes "311 status" err '%s\n%s\n%s\n' '** 311 ADDRESS RANGE ERROR(0FFFFE)' \
    'mot2hex: line 1: its data pass 0xFFFFF, the highest address Intel HEX segments reach' \
    '1行 変換異常終了'
[[ -e far.HEX ]] && fail "311 left far.HEX"

# 16BIT refuses a data record at an odd address; 8BIT converts it.
printf 'S106010011223392\nS1060103445566F6\n' >odd.mot
run 1 --16bit odd.mot odd.HEX
same_bytes "312 status" err '%s\n%s\n%s\n' '** 312 ODD ADDRESS ERROR(0103)' \
    'mot2hex: line 2: in 16BIT mode a data record starts at an even address' '2行 変換異常終了'
[[ -e odd.HEX ]] && fail "312 left odd.HEX"
run 0 odd.mot odd.HEX

# A lone CR ends a line: the same output as with LF.
tr '\n' '\r' <a.mot >cr.mot
run 0 cr.mot cr.HEX
cmp -s cr.HEX a.HEX || fail "CR-only source converted differently"
same_bytes "CR-only status" err '5行 変換終了\n'

# A device as destination: the records follow the banner on stdout (Windows: NUL takes them).
if [[ $platform == windows ]]; then
    run 0 a.mot NUL
    same_bytes "NUL" out "${banner8}OBJECT CONVERTER COMPLETED\n"
    run 1 bad.mot NUL
    same_bytes "NUL 310 status" err '%s\n%s\n%s\n' '** 310 CHECK SUM ERROR(0012)' \
        "mot2hex: line 2: the record's last two digits do not match its bytes" '2行 変換異常終了'
fi

# Standard output as destination, however it is named: written through descriptor 1, never
# replaced or deleted; the log then goes to standard error with the status after it.
hex8=':020000020000FC\n:02000000AABB99\n:020000021000EC\n:02FFFE000102FE\n:020000022000DC\n:020000000304F7\n:020002000506F1\n:020000020000FC\n:020100000708EE\n:00000001FF\n'
names=(-)
[[ $platform == posix ]] && names+=(/dev/stdout /dev/fd/1 /proc/self/fd/1)
for dst in "${names[@]}"; do
    "$mot2hex" a.mot $dst 2>err | cat >out
    same_bytes "HEX into $dst" out "$hex8"
    same_bytes "log beside $dst" err "${banner8}OBJECT CONVERTER COMPLETED\n5行 変換終了\n"
done
# "-" as source, and both ways at once.
"$mot2hex" - stdin.HEX <a.mot >out 2>err || fail "- as source: the run failed"
cmp -s stdin.HEX a.HEX || fail "- as source: another HEX"
"$mot2hex" - - <a.mot 2>err | cat >out
same_bytes "- into -" out "$hex8"
# The same file, found only once both are open: refused, nothing touched.
cp a.HEX keep.HEX
"$mot2hex" - a.HEX <a.HEX >out 2>err
[[ $? -eq 1 ]] || fail "a.HEX as standard input into a.HEX: not refused"
same_bytes "standard input is the destination" err '%s\n%s\n%s\n' "$same" "$same_why" '変換異常終了'
cmp -s a.HEX keep.HEX || fail "standard input is the destination: a.HEX changed"

# Names up to 255 bytes replace an older file; one byte more cannot be made: 303 at once.
mkdir long
for name in "$(printf 'a%.0s' {1..251}).HEX" "$(printf 'ロ%.0s' {1..83}).HEX"; do
    printf ':00000001FF\n' >"long/$name"  # an older HEX (an S-record file would be refused)
    run 0 a.mot "long/$name"
    cmp -s "long/$name" a.HEX || fail "$(printf %s "$name" | wc -c)-byte name: not the new output"
done
name=$(printf 'a%.0s' {1..252}).HEX
run 1 a.mot "long/$name"
same_bytes "256-byte name" err '%s\n%s\n%s\n' "** 303 CANNOT OPEN FILE(long/$name)" \
    "mot2hex: cannot write 'long/$name': check that its folder exists and that you may write there" \
    '0行 変換異常終了'
[[ $(ls -A long | wc -l) -eq 2 ]] || fail "long names: something else stays"

# A hidden file a killed run left is removed by the next run into that name; others stay.
mkdir left
touch left/.out.HEX.0000000000000000 left/.out.HEX.kept left/.other.HEX.0123456789abcdef
run 0 a.mot left/out.HEX
[[ $(cd left && echo .?*.*) == '.other.HEX.0123456789abcdef .out.HEX.kept' ]] ||
    fail "leftovers: $(cd left && echo .?*.*)"

if [[ $platform == posix ]]; then
    # Appended to a log, by a name that spells its descriptor; a failed run leaves the log's lines.
    for dst in /dev/stdout; do
        printf 'earlier line\n' >build.log
        "$mot2hex" a.mot $dst >>build.log 2>err || fail ">> build.log as $dst: the run failed"
        same_bytes ">> build.log as $dst" build.log "earlier line\n$hex8"
        printf 'earlier line\n' >build.log
        "$mot2hex" bad.mot $dst >>build.log 2>err && fail ">> build.log as $dst, bad source: exit 0"
        same_bytes ">> build.log as $dst, bad source" build.log 'earlier line\n'
    done
    # Any descriptor the run was handed, by a name that spells it: appended to, never replaced. With
    # standard error the destination, the log and the status go to standard output.
    while IFS='|' read -r dst fd; do
        for src in a.mot bad.mot; do
            printf 'earlier line\n' >build.log
            if [[ $fd == 2 ]]; then
                "$mot2hex" $src "$dst" 2>>build.log >out
            else
                "$mot2hex" $src "$dst" 3>>build.log >out 2>err
            fi
            status=$?
            if [[ $src == a.mot ]]; then
                [[ $status -eq 0 ]] || fail "$dst $fd>>build.log: exit $status"
                same_bytes "$dst $fd>>build.log" build.log "earlier line\n$hex8"
                [[ $fd == 2 ]] && same_bytes "log beside $dst" out "${banner8}OBJECT CONVERTER COMPLETED\n5行 変換終了\n"
            else
                [[ $status -eq 1 ]] || fail "$dst $fd>>build.log, bad source: exit $status"
                same_bytes "$dst $fd>>build.log, bad source" build.log 'earlier line\n'
            fi
        done
    done <<'EOF'
/dev/stderr|2
/dev/fd/2|2
/dev/fd/3|3
/proc/self/fd/3|3
EOF
    # A plain path is a file of the model whatever descriptors the run holds: replaced
    # by a good run; after a failed one an older file that is not Intel HEX stays.
    for redirect in '>>' '2>>' '3>>'; do
        for src in a.mot bad.mot; do
            printf 'earlier line\n' >build.log
            case $redirect in
                '>>') "$mot2hex" $src build.log >>build.log 2>err ;;
                '2>>') "$mot2hex" $src build.log 2>>build.log >out ;;
                '3>>') "$mot2hex" $src build.log 3>>build.log >out 2>err ;;
            esac
            status=$?
            if [[ $src == a.mot ]]; then
                [[ $status -eq 0 ]] || fail "build.log $redirect build.log: exit $status"
                same_bytes "build.log $redirect build.log" build.log "$hex8"
            else
                [[ $status -eq 1 ]] || fail "build.log $redirect build.log, bad source: exit $status"
                [[ $(head -n 1 build.log) == 'earlier line' ]] ||
                    fail "build.log $redirect build.log, bad source: the older file went"
                grep -q '^:' build.log && fail "build.log $redirect build.log, bad source: records in it"
            fi
        done
    done
    # A standard stream that is the source is never written: refused before any byte, the
    # message on a stream that is not the source.
    while IFS='|' read -r args redirect told; do
        cp a.mot src.mot
        rm -f src.HEX
        # shellcheck disable=SC2086
        case $redirect in
            '>>') "$mot2hex" $args >>src.mot 2>err ;;
            '2>>') "$mot2hex" $args 2>>src.mot >out ;;
            '<>>') "$mot2hex" $args <src.mot >>src.mot 2>err ;;
        esac
        status=$?
        [[ $status -eq 1 ]] || fail "$args $redirect src.mot: exit $status"
        cmp -s src.mot a.mot || fail "$args $redirect src.mot: the source changed"
        same_bytes "$args $redirect src.mot: message" "$told" '%s\n%s\n%s\n' "$same" "$stream_why" \
            '変換異常終了'
        [[ -e src.HEX ]] && fail "$args $redirect src.mot: src.HEX made"
    done <<'EOF'
src.mot src.HEX|>>|err
--16bit src.mot src.HEX|>>|err
src.mot src.HEX|2>>|out
src.mot -|2>>|out
- src.HEX|<>>|err
EOF
    # Closed standard streams: the source is never what /dev/stdout names.
    for src in a.mot bad.mot; do
        cp $src keep.mot
        "$mot2hex" $src /dev/stdout >&- 2>err
        status=$?
        [[ $src == a.mot && $status -ne 0 ]] && fail "closed stdout into /dev/stdout: exit $status"
        [[ $src == bad.mot && $status -ne 1 ]] && fail "closed stdout, bad source: exit $status"
        cmp -s $src keep.mot || fail "closed stdout into /dev/stdout: $src changed"
    done
    cp a.mot keep.mot
    "$mot2hex" - - <a.mot 1<>a.mot 2>err
    [[ $? -eq 1 ]] || fail "a.mot as standard input and output: not refused"
    cmp -s a.mot keep.mot || fail "standard input is standard output: a.mot changed"
fi

# Names in Japanese and with blanks, in the messages as given; a failed run removes its output.
mkdir 'ロム 試験'
cp a.mot 'ロム 試験/試験 1.mot'
run 0 'ロム 試験/試験 1.mot' 'ロム 試験/出力 1.HEX'
cmp -s 'ロム 試験/出力 1.HEX' a.HEX || fail "Japanese path: another HEX"
same_bytes "Japanese path status" err '5行 変換終了\n'
run 1 'ロム 試験/無い.mot' 'ロム 試験/出力 1.HEX'
same_bytes "Japanese path 302" err '%s\n%s\n%s\n' '** 302 FILE NOT FOUND(ロム 試験/無い.mot)' \
    "mot2hex: cannot open 'ロム 試験/無い.mot': No such file or directory" '0行 変換異常終了'
[[ -f 'ロム 試験/出力 1.HEX' ]] || fail "Japanese path: 302 removed the older destination"
cp bad.mot 'ロム 試験/壊れ.mot'
run 1 'ロム 試験/壊れ.mot' 'ロム 試験/出力 1.HEX'
[[ -e 'ロム 試験/出力 1.HEX' ]] && fail "Japanese path: 310 left the destination"

# A log nobody can read changes nothing.
"$mot2hex" a.mot full.HEX >/dev/full 2>err || fail "stdout on /dev/full: the run failed"
cmp -s full.HEX a.HEX || fail "stdout on /dev/full: another HEX"
"$mot2hex" a.mot closed.HEX >&- 2>err || fail "closed stdout: the run failed"
cmp -s closed.HEX a.HEX || fail "closed stdout: another HEX"
same_bytes "closed stdout status" err '5行 変換終了\n'

# The reader of the log goes away: the status stays truthful, nothing partial is left.
for ((i = 0; i < 20000; i++)); do printf 'S113%04X000102030405060708090A0B0C0D0E0F%02X\n' \
    $((i % 4096 * 16)) $(((0xFF - (0x13 + (i % 4096 * 16 >> 8) + (i % 4096 * 16 & 0xFF) + 120) % 256) & 0xFF)); done >big.mot
cp big.mot bigbad.mot
printf 'S1050012AAAA00\n' >>bigbad.mot
"$mot2hex" bigbad.mot bigbad.HEX 2>err | head -c1 >/dev/null
status=${PIPESTATUS[0]}
[[ $status -eq 1 ]] || fail "log pipe closed, bad source: exit $status, expected 1"
[[ -e bigbad.HEX ]] && fail "log pipe closed, bad source: bigbad.HEX left"
[[ $(tail -1 err | tr -d '\r') == '20001行 変換異常終了' ]] || fail "log pipe closed: status $(tail -1 err)"
"$mot2hex" big.mot big.HEX 2>err | true
status=${PIPESTATUS[0]}
[[ $status -eq 0 ]] || fail "log pipe closed, good source: exit $status"
"$mot2hex" big.mot big2.HEX >/dev/null 2>&1
cmp -s big.HEX big2.HEX || fail "log pipe closed, good source: another HEX"

# Interrupted: the exit status tells the signal, the older destination stays as it was
# (Windows has no SIGTERM: windows_interrupt.sh sends Ctrl+C).
if [[ $platform == posix ]]; then
    mkfifo slow.mot
    cp a.HEX older.HEX
    cp a.HEX keep.HEX
    "$mot2hex" slow.mot older.HEX >/dev/null 2>&1 &
    pid=$!
    timeout 20 bash -c 'cat big.mot; sleep 1; kill -TERM '$pid >slow.mot
    wait $pid
    status=$?
    [[ $status -eq 143 ]] || fail "SIGTERM: exit $status, expected 143"
    cmp -s older.HEX keep.HEX || fail "SIGTERM: the older destination changed"
    [[ $(find . -name '.older.HEX*' | wc -l) -eq 0 ]] || fail "SIGTERM: a new file was left"
fi

# "--" ends the options.
cp a.mot ./-a.mot
run 0 -- -a.mot dash.HEX
cmp -s dash.HEX a.HEX || fail "-- -a.mot converted differently"

# Help and version.
for option in --help -h; do
    run 0 $option
    grep -q '^usage: mot2hex \[--16bit\] SOURCE DESTINATION' out || fail "$option shows no usage"
    grep -q 'S3, S5 and S7 records are refused' out || fail "$option names no refused types"
    grep -q -- '-disable=data-count' out || fail "$option does not say how to avoid S5"
    grep -q 'run deletes the older DESTINATION' out || fail "$option does not say what a failure deletes"
    [[ -s err ]] && fail "$option wrote to stderr"
done
run 0 --version
grep -q '^mot2hex .*[0-9]\.[0-9]' out || fail "--version shows no version"

# Usage errors: exit 2, one line on stderr naming the fault and pointing to --help, nothing
# converted.
for args in "--bogus a.mot u.HEX" "a.mot" "" "a.mot u.HEX extra" "-x a.mot u.HEX"; do
    # shellcheck disable=SC2086
    run 2 $args
    [[ $(wc -l <err) -eq 1 ]] && tr -d '\r' <err | grep -q "^mot2hex: .*; try 'mot2hex --help'$" ||
        fail "mot2hex $args: not one line pointing to --help: $(cat err)"
    [[ -s out ]] && fail "mot2hex $args: wrote to stdout"
    [[ -e u.HEX ]] && fail "mot2hex $args: converted"
done
run 2 a.mot ""
tr -d '\r' <err | grep -qx "mot2hex: empty path; try 'mot2hex --help'" || fail "empty destination: $(cat err)"

# Same file, spelled alike or not: refused before anything is opened.
cp a.mot keep.mot
mkdir dir
cp a.mot dir/a.mot
ln -s a.mot link.mot
ln a.mot hard.mot
for pair in "a.mot a.mot" "dir/a.mot dir/./a.mot" "a.mot $work/a.mot" "a.mot link.mot" \
    "link.mot a.mot" "a.mot hard.mot"; do
    for option in "" "--16bit"; do
        # shellcheck disable=SC2086
        run 1 $option $pair
        same_bytes "same file $option $pair" err '%s\n%s\n%s\n' "$same" "$same_why" '変換異常終了'
        [[ -s out ]] && fail "same file $option $pair: the converter ran"
        cmp -s a.mot keep.mot || fail "same file $option $pair: the source changed"
        cmp -s dir/a.mot keep.mot || fail "same file $option $pair: dir/a.mot changed"
    done
done

# Names that differ only in letter case: one file on Windows (refused, the source untouched),
# two files elsewhere.
cp a.mot ROM.mot
cp a.mot 'ロム 試験/ROM.mot'
if [[ $platform == windows ]]; then
    for pair in "ROM.mot|rom.mot" "ROM.mot|./Rom.MOT" "rom.mot|ROM.mot" \
        "ロム 試験/ROM.mot|ロム 試験/rom.mot"; do
        IFS='|' read -r -a paths <<<"$pair"
        run 1 "${paths[@]}"
        same_bytes "letter case ${paths[*]}" err '%s\n%s\n%s\n' "$same" "$same_why" '変換異常終了'
        [[ -s out ]] && fail "letter case ${paths[*]}: the converter ran"
        cmp -s ROM.mot keep.mot || fail "letter case ${paths[*]}: ROM.mot changed"
        cmp -s 'ロム 試験/ROM.mot' keep.mot || fail "letter case ${paths[*]}: ロム 試験/ROM.mot changed"
    done
else
    run 0 ROM.mot rom.mot
    cmp -s rom.mot a.HEX || fail "ROM.mot into rom.mot: another HEX"
    cmp -s ROM.mot keep.mot || fail "ROM.mot into rom.mot: the source changed"
fi

if [[ $failures -eq 0 ]]; then
    echo "contract: all checks passed"
else
    echo "contract: $failures failures" >&2
    exit 1
fi
