#!/usr/bin/env bash
# The lines mot2hex adds on standard error: a failure's cause and next step before the status,
# a warning for a source cut short, the option a mistyped one meant, a message shown once on
# a terminal. The converter's own log and messages stay as they are (contract.sh).
# usage: hints.sh MOT2HEX
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
mot2hex=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

printf 'S0030000FC\nS1050000AABB95\nS9030000FC\n' >good.mot
printf 'S1050000AABB95\n' >no_end.mot
: >empty.mot
printf 'S0030000FC\nS9030000FC\n' >no_data.mot
printf ':02000000AABB99\n:00000001FF\n' >already.HEX
printf 'S1050000AABB95\n\nS9030000FC\n' >blank_line.mot
printf 'S1050000AABB95\nabc\n' >not_s.mot
printf 'S1050000AABB95\nS1050000AABB95 x\n' >trailing.mot
printf 'S1050000AABB00\n' >sum.mot
printf 'S2080FFFFE01020304E1\n' >far.mot
printf 'S1050001AABB94\n' >odd.mot
printf 'S206012340AABB30\nS9030000FC\n' >high.mot
printf 'S0030000FC\nS3090000100001020304DC\n' >s3.mot
printf 'S1050000AABB95\nS5030001FB\nS9030000FC\n' >s5.mot
printf 'S1050000AABB95\nS70500001000EA\n' >s7.mot
printf 'S1050000AABB95\nS4030001FB\n' >s4.mot
mkdir folder
cp good.mot unreadable.mot
chmod 000 unreadable.mot
# Root reads any file: the unreadable one is tried as nobody, with a copy of the program
# nobody may run wherever the build is.
as_user=("$mot2hex")
if [[ $(id -u) -eq 0 ]]; then
    cp "$mot2hex" "$work/mot2hex"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups "$work/mot2hex")
fi

# ARGS|EXIT|the line before the status (the status is the last line)
while IFS='|' read -r args want line; do
    runner=("$mot2hex")
    [[ $args == unreadable* ]] && runner=("${as_user[@]}")
    # shellcheck disable=SC2086
    "${runner[@]}" $args >out 2>err
    status=$?
    [[ $status -eq $want ]] || fail "mot2hex $args: exit $status, expected $want"
    got=$(tail -n 2 err | head -n 1)
    [[ $got == "$line" ]] || fail "mot2hex $args: '$got', expected '$line'"
    [[ $(tail -n 1 err) == *変換*終了 ]] || fail "mot2hex $args: the status is not last: $(cat err)"
done <<'CASES'
unreadable.mot u.HEX|1|mot2hex: cannot open 'unreadable.mot': Permission denied: check its permissions (ls -l)
missing.mot u.HEX|1|mot2hex: cannot open 'missing.mot': No such file or directory
folder u.HEX|1|mot2hex: 'folder' is a folder: SOURCE is an S-record file
good.mot folder|1|mot2hex: 'folder' is a folder: DESTINATION is the .HEX file to write (e.g. folder/good.HEX)
good.mot folder/|1|mot2hex: 'folder/' is a folder: DESTINATION is the .HEX file to write (e.g. folder/good.HEX)
good.mot folder/none/u.HEX|1|mot2hex: cannot write 'folder/none/u.HEX': check that its folder exists and that you may write there
already.HEX u.HEX|1|mot2hex: line 1 begins with ':' as Intel HEX does: already a .HEX file? SOURCE is the .mot file
--16bit already.HEX u.HEX|1|mot2hex: line 1 begins with ':' as Intel HEX does: already a .HEX file? SOURCE is the .mot file
blank_line.mot u.HEX|1|mot2hex: line 2 is empty: an S-record file has no empty line
not_s.mot u.HEX|1|mot2hex: line 2 does not begin with 'S': not an S-record
trailing.mot u.HEX|1|mot2hex: line 2 is not a whole S-record: too short for its byte count, a field that is not hex, or more than blanks after its checksum
s3.mot u.HEX|1|mot2hex: line 2: an S3 record, of a 32-bit address: addresses up to 0xFFFFFF fit S2 records, which srec_cat IN -o OUT.mot -address-length=3 writes
s5.mot u.HEX|1|mot2hex: line 2: an S5 count record: srec_cat IN -o OUT.mot -disable=data-count writes the file without them
s7.mot u.HEX|1|mot2hex: line 2: an S7 end record, of a 32-bit address: srec_cat IN -o OUT.mot -address-length=3 writes S8 instead
s4.mot u.HEX|1|mot2hex: line 2: only S0, S1, S2, S8 and S9 records are understood (see mot2hex --help)
sum.mot u.HEX|1|mot2hex: line 1: the record's last two digits do not match its bytes
far.mot u.HEX|1|mot2hex: line 1: its data pass 0xFFFFF, the highest address Intel HEX segments reach
--16bit far.mot u.HEX|1|mot2hex: line 1: its data pass 0xFFFFF, the highest address Intel HEX segments reach
--16bit odd.mot u.HEX|1|mot2hex: line 1: in 16BIT mode a data record starts at an even address
--info --rom-size 64K high.mot u.HEX|1|mot2hex: the file fills addresses up to 0x012341: give --rom-size 128K or more (a pair's two chips together), or leave --rom-size out
no_end.mot u.HEX|0|mot2hex: warning: no end record (S8/S9): the source may be cut short; the .HEX has no end-of-file record
--16bit no_end.mot u.HEX|0|mot2hex: warning: no end record (S8/S9): the source may be cut short; the .HEX has no end-of-file record
--info no_end.mot|0|mot2hex: warning: no end record (S8/S9): the source may be cut short; the .HEX has no end-of-file record
no_data.mot u.HEX|0|mot2hex: warning: the source has no data record (S1/S2): the .HEX holds no data
empty.mot u.HEX|0|mot2hex: warning: the source has no data record (S1/S2) and no end record (S8/S9): empty or cut short? The .HEX is empty
CASES

# The same-file refusal says why in English after the window's message.
"$mot2hex" good.mot ./good.mot >out 2>err
[[ $(sed -n 2p err) == 'mot2hex: SOURCE and DESTINATION are the same file: nothing was written; name another DESTINATION' ]] ||
    fail "same file: no English line: $(cat err)"

# A whole source: no line of ours, in either mode.
for option in "" --16bit; do
    # shellcheck disable=SC2086
    "$mot2hex" $option good.mot u.HEX >out 2>err || fail "good.mot $option: the run failed"
    [[ $(cat err) == '3行 変換終了' ]] || fail "good.mot $option: more than the status: $(cat err)"
done

# Unknown options: one line naming the nearest known option, never one the user did not type.
while IFS='|' read -r option line; do
    "$mot2hex" "$option" good.mot u.HEX >out 2>err
    status=$?
    [[ $status -eq 2 ]] || fail "$option: exit $status, expected 2"
    [[ $(cat err) == "mot2hex: $line; try 'mot2hex --help'" ]] || fail "$option: $(cat err)"
done <<'CASES'
--16BIT|unknown option --16BIT (did you mean --16bit?)
-16bit|unknown option -16bit (did you mean --16bit?)
-16|unknown option -16 (did you mean --16bit?)
-rom=1K|unknown option -rom=1K (did you mean --rom-size?)
--16-bit|unknown option --16-bit (did you mean --16bit?)
-info|unknown option -info (did you mean --info?)
--romsize=1K|unknown option --romsize=1K (did you mean --rom-size?)
--verison|unknown option --verison (did you mean --version?)
--pairs|unknown option --pairs (did you mean --pair?)
--evn=u1.HEX|unknown option --evn=u1.HEX (did you mean --even?)
--8bit|unknown option --8bit (8BIT is the default: leave the option out)
-8BIT|unknown option -8BIT (8BIT is the default: leave the option out)
--frobnicate|unknown option --frobnicate
-x|unknown option -x
CASES

# Standard output and standard error on one terminal: the message once, then the cause and
# the status.
script -qec "'$mot2hex' sum.mot u.HEX" /dev/null </dev/null | tr -d '\r' >terminal
[[ $(grep -c '^\*\* 310 CHECK SUM ERROR(0000)$' terminal) -eq 1 ]] || fail "terminal: the message not once: $(cat terminal)"
grep -q "^mot2hex: line 1: the record's last two digits" terminal || fail "terminal: no cause: $(cat terminal)"
[[ $(tail -n 1 terminal) == '1行 変換異常終了' ]] || fail "terminal: the status is not last: $(cat terminal)"
# Each on its own: the message on both.
"$mot2hex" sum.mot u.HEX >out 2>err
for stream in out err; do
    grep -qx '\*\* 310 CHECK SUM ERROR(0000)' $stream ||
        fail "log and standard error apart: the message not on std$stream"
done

exit $((failures > 0))
