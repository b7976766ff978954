#!/usr/bin/env bash
# mot2hex --info: the report after the log, checked against srec_cat's reading of the .HEX the
# run wrote (the whole ROM, and its even and odd bytes split out as the two ROMs of a pair);
# the .HEX is the same with or without it; without DESTINATION nothing is written; a failed run
# reports nothing; a source without end record is warned of; --rom-size, its spellings and its
# usage errors; a ROM smaller than the image fails the run and still reports.
# Device names and --pair: the size they give and the report's lines that name them; each chip
# of a pair written with --even and --odd, checked against srec_cat -split 2 and the report's
# pair lines; the chip files' refusals.
# usage: info.sh MOT2HEX
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
mot2hex=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# srec LINE...: S-records from "TYPE ADDRESS BYTES" (hex), checksums computed.
srec() {
    local type address data width count sum out i
    for spec in "$@"; do
        read -r type address data <<<"$spec"
        width=4
        [[ $type == 2 || $type == 8 ]] && width=6
        count=$(((width / 2) + ${#data} / 2 + 1))
        out=$(printf 'S%s%02X%0*X%s' "$type" "$count" "$width" "$((16#$address))" "$data")
        sum=0
        for ((i = 2; i < ${#out}; i += 2)); do sum=$((sum + 16#${out:i:2})); done
        printf '%s%02X\n' "$out" $((255 - (sum & 255)))
    done
}

# The report srec_cat's reading of FILE gives for a device of SIZE bytes (hex): the checksums
# of the device and of the two ROMs of a pair, its even and its odd bytes.
sum_and_crc() {
    local sum crc
    sum=$(od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%d", s }')
    crc=$(gzip -c "$1" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)
    echo "$sum $crc"
}
expected_checksums() {
    local hex=$1 size=$2 sum crc
    # -multiple: where records overlap, the later value stands.
    srec_cat -multiple "$hex" -Intel -fill 0xFF 0 "0x$size" -o rom.bin -binary 2>/dev/null ||
        fail "srec_cat $hex"
    srec_cat rom.bin -binary -split 2 0 -o even.bin -binary || fail "srec_cat -split 2 0"
    srec_cat rom.bin -binary -split 2 1 -o odd.bin -binary || fail "srec_cat -split 2 1"
    read -r sum crc < <(sum_and_crc rom.bin)
    printf 'checksum: 0x%08X (16-bit 0x%04X), blank bytes FF\nCRC-32: 0x%s\n' \
        "$sum" $((sum & 0xFFFF)) "$crc"
    for half in even odd; do
        read -r sum crc < <(sum_and_crc $half.bin)
        printf '%s bytes: checksum 0x%08X (16-bit 0x%04X), CRC-32 0x%s\n' \
            $half "$sum" $((sum & 0xFFFF)) "$crc"
    done
}

# The report's checksum lines with the pair lines' sockets left out.
sums_of() {
    grep -E '^(checksum|CRC-32|even bytes|odd bytes)' "$1" | sed -E 's/^(even|odd) bytes \([^)]*\):/\1 bytes:/'
}

# A chip's size as the pair lines give it, from the ROM's (hex).
chip_size() {
    local half=$((16#$1 / 2))
    if ((half < 1024)); then echo "$half bytes"; elif ((half < 1048576)); then echo "$((half / 1024))K"; else echo 1M; fi
}

# The parts the ROM size line names for the smallest size that holds the file (hex).
declare -A smallest=([400]="" [800]=": one 2716" [40000]=": one 27C020, or a pair of 27C010"
    [100000]=": one 27C080, or a pair of 27C040")

# Ranges as srec_info reads them: "first-last  count bytes", six digits.
expected_ranges() {
    local first last count
    srec_info "$1" -Intel 2>/dev/null | sed -n 's/^\(Data:\)\? *\([0-9A-F]*\) - \([0-9A-F]*\)$/\2 \3/p' |
        while read -r first last; do
            count=$((16#$last - 16#$first + 1))
            printf '  %06X-%06X  %d byte%s\n' "$((16#$first))" "$((16#$last))" $count \
                "$( ((count == 1)) || echo s)"
        done
}

# m2h ARGS...: runs mot2hex with its standard output in `out` and its standard error in `err`,
# line ends as on Linux (on Windows both end lines in CR LF).
m2h() {
    local status
    "$mot2hex" "$@" >raw.out 2>raw.err
    status=$?
    tr -d '\r' <raw.out >out
    tr -d '\r' <raw.err >err
    rm -f raw.out raw.err
    return $status
}

# name | mode flag | S-records | ROM size (hex) the default must pick
cases=(
    "contiguous||1 0000 000102030405060708090A0B0C0D0E0F;1 0010 101112131415161718191A1B1C1D1E1F|400"
    "sparse||1 0100 01020304;2 010000 8081828384858687;2 0AFFF8 101112131415161718191A1B1C1D1E1F;8 000000|100000"
    "overlap||1 0200 0102030405060708;1 0204 9091929394959697|400"
    "top-byte||2 0FFFFF AB|100000"
    "top-byte16|--16bit|2 0FFFFE AB|100000"
    "odd16|--16bit|1 0400 0102030405;1 0500 77|800"
    "odd16-s2|--16bit|2 01FFFA 31323334353637;2 020010 A1A2A3;8 000000|40000"
    "odd8-s2||2 01FFFA 31323334353637;2 020011 A1A2A3;9 0000|40000"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name flag records size <<<"$row"
    IFS=';' read -ra lines <<<"$records"
    srec "${lines[@]}" >"$name.mot"
    # shellcheck disable=SC2086
    m2h $flag "$name.mot" plain.HEX || fail "$name: plain run failed"
    mv out plain.out
    # shellcheck disable=SC2086
    m2h $flag --info "$name.mot" "$name.HEX" || fail "$name: --info run failed"
    cmp -s plain.HEX "$name.HEX" || fail "$name: --info changed the .HEX"
    # The log as before, then an empty line and the report.
    head -c "$(stat -c %s plain.out)" out | cmp -s - plain.out || fail "$name: log changed"
    tail -c +"$(($(stat -c %s plain.out) + 1))" out >report
    {
        echo
        echo "ranges:"
        expected_ranges "$name.HEX"
    } >want.head
    head -n "$(wc -l <want.head)" report | cmp -s - want.head ||
        fail "$name: ranges differ: $(cat report) -- want $(cat want.head)"
    expected_checksums "$name.HEX" "$size" >want.sums
    sums_of report | cmp -s - want.sums ||
        fail "$name: checksums differ: $(cat report) -- want $(cat want.sums)"
    # Each chip's socket on a 68000 board: 16BIT exchanged the bytes of every word.
    even_socket="D8–D15, EVEN/U" odd_socket="D0–D7, ODD/L"
    [[ -n $flag ]] && even_socket="D0–D7, ODD/L" odd_socket="D8–D15, EVEN/U"
    grep -q "^even bytes ($even_socket chip, $(chip_size "$size")): " report &&
        grep -q "^odd bytes ($odd_socket chip, $(chip_size "$size")): " report ||
        fail "$name: pair lines: $(grep bytes report)"
    # The end record: warned of exactly when the source has none.
    if grep -q '^S[89]' "$name.mot"; then
        grep -q '^warning: no end record' report && fail "$name: end record not seen"
    else
        [[ $(tail -n 1 report) == "warning: no end record (S8/S9): the source may be cut short" ]] ||
            fail "$name: no end record, no warning: $(cat report)"
        grep -q ':00000001FF' "$name.HEX" && fail "$name: an end record was written"
    fi
    # Without --rom-size the line says the size is the smallest that holds the file.
    grep -q "^ROM size: .* (0x$(printf '%06X' $((16#$size))) bytes), the smallest that holds the file${smallest[$size]}; --rom-size names your device's$" report ||
        fail "$name: ROM size is not 0x$size: $(grep 'ROM size' report)"
    [[ $(tail -n 1 err) == *"行 変換終了" ]] || fail "$name: status is not the last line"
done
m2h --info overlap.mot
grep -q '^warning: 4 bytes written more than once$' out || fail "overlap: no warning"

# A named device size covers the checksums of that many bytes.
# A named device size covers the checksums of that many bytes, however it is spelt.
m2h --info --rom-size 64K contiguous.mot sized.HEX || fail "--rom-size 64K"
expected_checksums sized.HEX 10000 >want.sums
sums_of out | cmp -s - want.sums || fail "--rom-size 64K: checksums differ"
sed -n '/^ranges:/,$p' out >report.64K
for size in 64k 65536 0x10000 0X10000 --rom-size=64K; do
    [[ $size == --* ]] || size="--rom-size $size"
    # shellcheck disable=SC2086
    m2h --info $size contiguous.mot || fail "$size"
    sed -n '/^ranges:/,$p' out | cmp -s - report.64K || fail "$size: not the report of 64K"
done
m2h --info --rom-size=1M contiguous.mot || fail "--rom-size=1M"
grep -q '^ROM size: 1M (0x100000 bytes)$' out || fail "--rom-size=1M: size not reported"
m2h --info --rom-size 0x100000 contiguous.mot || fail "--rom-size 0x100000"
grep -q '^ROM size: 1M (0x100000 bytes)$' out || fail "--rom-size 0x100000: size not reported"

# Without DESTINATION: the log and the report, and not a file more.
ls >../before.$$
m2h --16bit --info sparse.mot || fail "--info SOURCE failed"
ls >../after.$$
cmp -s ../before.$$ ../after.$$ || fail "--info SOURCE wrote a file: $(diff ../before.$$ ../after.$$)"
rm -f ../before.$$ ../after.$$
grep -q '^ranges:$' out || fail "--info SOURCE: no report"
grep -q '^OBJECT CONVERTER COMPLETED$' out || fail "--info SOURCE: no log"

# A failed run: no report, no file.
printf 'S10500100102E7\nS1050012AAAA00\n' >bad.mot
m2h --info bad.mot bad.HEX
[[ $? -eq 1 ]] || fail "failed --info run: exit is not 1"
grep -q -e '^ranges' -e '^checksum' out && fail "failed run printed a report"
[[ -e bad.HEX ]] && fail "failed run left bad.HEX"

# Usage errors: exit 2 and one line naming the fault, pointing to --help.
usage_cases=(
    "--rom-size 64K contiguous.mot u.HEX|--rom-size needs --info, --even or --odd"
    "--pair --rom-size 64K contiguous.mot u.HEX|--rom-size needs --info, --even or --odd"
    "--info --rom-size 27C257 contiguous.mot|unknown ROM size or device 27C257 (nearest: 27C256, "
    "--info --rom-size EPROM contiguous.mot|unknown ROM size or device EPROM (nearest: "
    "--info --rom-size 256KB contiguous.mot|ROM size 256KB: give a power of two from 1K to 1M"
    "--info --pair contiguous.mot|--pair needs --rom-size: the size or device of one chip"
    "--info --pair --rom-size 27C4096 contiguous.mot|--pair takes an 8-bit part; 27C4096 is 16 bits wide"
    "--info --pair --rom-size 1M contiguous.mot|a pair of 1M is 2M: at most 1M in all"
    "--even e.HEX --odd ./e.HEX contiguous.mot u.HEX|--even and --odd name one file"
    "--even contiguous.mot contiguous.mot u.HEX|--even names SOURCE"
    "--odd ./u.HEX contiguous.mot u.HEX|--odd names DESTINATION"
    "--even e.HEX --even f.HEX contiguous.mot u.HEX|--even given twice"
    "--info --odd|--odd needs a value"
    "--info --rom-size 3K contiguous.mot|ROM size 3K: give a power of two from 1K to 1M"
    "--info --rom-size 2M contiguous.mot|ROM size 2M: give a power of two from 1K to 1M"
    "--info --rom-size 512 contiguous.mot|ROM size 512: give a power of two from 1K to 1M"
    "--info --rom-size 0x1000000 contiguous.mot|ROM size 0x1000000: give a power of two from 1K to 1M"
    "--info --rom-size 65535 contiguous.mot|ROM size 65535: give a power of two from 1K to 1M"
    "--info --rom-size 64KB contiguous.mot|ROM size 64KB: give a power of two from 1K to 1M, written as 64K, 1M, 65536 or 0x10000"
    "--info --rom-size 64K --rom-size 64K contiguous.mot|--rom-size given twice"
    "--info --rom-size 64K contiguous.mot --rom-size=1M|--rom-size given twice"
    "--info --rom-size|--rom-size needs a value"
    "--info|SOURCE is required"
    "contiguous.mot|SOURCE and DESTINATION are required"
    "--info a b c|too many arguments"
    "--infox contiguous.mot|unknown option --infox"
    "-x contiguous.mot u.HEX|unknown option -x"
    "--16bit=1 contiguous.mot u.HEX|--16bit takes no value"
    "--help=1|--help takes no value"
)
for row in "${usage_cases[@]}"; do
    IFS='|' read -r args why <<<"$row"
    # shellcheck disable=SC2086
    m2h $args
    status=$?
    [[ $status -eq 2 ]] || fail "mot2hex $args: exit $status, expected 2"
    [[ $(wc -l <err) -eq 1 && $(cat err) == "mot2hex: $why"*"; try 'mot2hex --help'" ]] ||
        fail "mot2hex $args: not one line naming '$why': $(cat err)"
    [[ -s out ]] && fail "mot2hex $args: wrote to standard output: $(cat out)"
    [[ -e u.HEX || -e e.HEX ]] && fail "mot2hex $args: converted"
done
# Options may stand after the paths, as before; -- ends them.
m2h contiguous.mot --16bit --info p.HEX || fail "options after the paths"
grep -q '(16BIT VERSION)' out && grep -q '^ranges:' out || fail "options after the paths not taken"
cp contiguous.mot ./--info
m2h contiguous.mot c8.HEX || fail "contiguous.mot c8.HEX"
m2h -- --info p.HEX || fail "-- before a source named --info"
cmp -s p.HEX c8.HEX || fail "-- --info p.HEX did not convert the file --info"
m2h --help
[[ $? -eq 0 && $(head -n 1 out) == "usage: mot2hex"* && ! -s err ]] || fail "--help"
m2h --version
[[ $? -eq 0 && $(cat out) == "mot2hex (Talvane ROM Tool) "* ]] || fail "--version"

# A ROM smaller than the image: a failed run (exit 1) with the message and the status of one,
# an older destination deleted, no new one; the report still printed, with the filled range
# that lies above the ROM.
echo ":00000001FF" >small.HEX  # an older HEX: a failed run removes it
m2h --info --rom-size 4K sparse.mot small.HEX
[[ $? -eq 1 ]] || fail "--rom-size smaller than the image: exit is not 1"
[[ -e small.HEX ]] && fail "too small: small.HEX is left"
[[ $(ls -A | grep -c '^\.small') -eq 0 ]] || fail "too small: a hidden file is left: $(ls -A)"
grep -qx '\*\* ROM SIZE ERROR(4K: IMAGE ENDS AT 0B0007)' err || fail "too small: message: $(cat err)"
[[ $(tail -n 1 err) == "4行 変換異常終了" ]] || fail "too small: status: $(tail -n 1 err)"
grep -q '^OBJECT CONVERTER ABORT$' out || fail "too small: the log does not end the run"
{
    echo "ranges:"
    expected_ranges sparse.HEX
} >want.ranges
sed -n '/^ranges:/,/^filled/p' out | head -n -1 | cmp -s - want.ranges ||
    fail "too small: ranges: $(cat out)"
grep -qx 'ROM size: 4K (0x001000 bytes)' out || fail "too small: size: $(cat out)"
grep -qx 'error: 010000-0B0007 lies above the ROM (24 bytes filled)' out ||
    fail "too small: no line naming what lies above: $(cat out)"
m2h --info --rom-size 0x100000 sparse.mot small.HEX || fail "sparse in 1M"
[[ -s small.HEX ]] || fail "sparse in 1M: no .HEX"

# A device named: the size it holds, the report names it; --pair makes it one chip of two.
m2h --info --rom-size at27c512 contiguous.mot || fail "--rom-size at27c512"
sed -n '/^ranges:/,$p' out | cmp -s - report.64K && fail "--rom-size at27c512: line as of 64K"
grep -qx 'ROM size: 64K (0x010000 bytes), 27C512' out || fail "at27c512: $(grep 'ROM size' out)"
sums_of out | cmp -s - want.sums || fail "at27c512: not the sums of 64K"
m2h --info --pair --rom-size M27C256B contiguous.mot || fail "--pair --rom-size M27C256B"
grep -qx 'ROM size: 64K (0x010000 bytes), a pair of 27C256' out || fail "pair: $(cat out)"
sums_of out | cmp -s - want.sums || fail "a pair of 27C256: not the sums of 64K"

# Each chip of a pair to a file of its own, as srec_cat -split 2 0 and 2 1 split the .HEX the
# run wrote: Intel HEX of the filled bytes (no byte more, srec_cmp), a raw chip of half the
# ROM blank FF, and a raw chip's sums those of its pair line.
# name | mode flag | size options | chip size (hex) | even file | odd file
chip_cases=(
    "sparse||--rom-size 27C080|80000|e.HEX|o.bin"
    "sparse|--16bit|--pair --rom-size 27C040|80000|e.BIN|o.hex"
    "odd8-s2||--pair --rom-size 128K|20000|e.bin|o.HEX"
    "odd16|--16bit||400|e.bin|o.bin"
    "contiguous||--rom-size 64K|8000|e.dat|"
)
for row in "${chip_cases[@]}"; do
    IFS='|' read -r name flag sized half even odd <<<"$row"
    rm -f e.* o.* chip.*
    args=(--even "$even")
    [[ -n $odd ]] && args+=(--odd "$odd")
    # shellcheck disable=SC2086
    m2h $flag "$name.mot" plain.HEX
    # shellcheck disable=SC2086
    m2h $flag --info $sized "${args[@]}" "$name.mot" chip.HEX || fail "$name $sized: $(cat err)"
    cmp -s plain.HEX chip.HEX || fail "$name $sized: the chip files changed the .HEX"
    set=0
    for file in "$even" "$odd"; do
        [[ -z $file ]] && continue
        which=even
        ((set == 1)) && which=odd
        [[ -e $file ]] || fail "$name: $file not written"
        grep -q "^$which bytes (.*, written to $file\$" out || fail "$name: $file not named: $(cat out)"
        if [[ ${file,,} == *.bin ]]; then
            srec_cat chip.HEX -intel -split 2 $set -fill 0xFF 0 "0x$half" -o want.bin -binary 2>/dev/null ||
                fail "srec_cat -split 2 $set"
            cmp -s want.bin "$file" || fail "$name $flag: $file is not srec_cat's set $set"
            read -r sum crc < <(sum_and_crc "$file")
            grep -q "^$which bytes (.*): checksum $(printf '0x%08X' "$sum") .*, CRC-32 0x$crc," out ||
                fail "$name: $file's sums are not its line's: $sum $crc $(cat out)"
        else
            srec_cmp "$file" -intel chip.HEX -intel -split 2 $set >/dev/null 2>&1 ||
                fail "$name $flag: $file is not srec_cat's set $set: $(srec_cmp "$file" -intel chip.HEX -intel -split 2 $set 2>&1 | head -5)"
        fi
        set=1
    done
    [[ $(ls -A | grep -c '^\.') -eq 0 ]] || fail "$name: a hidden file is left: $(ls -A)"
done
# Without --info the chips are written and nothing is reported.
rm -f e.HEX
m2h --even e.HEX contiguous.mot chip.HEX || fail "--even without --info"
[[ -s e.HEX ]] && ! grep -q '^ranges' out || fail "--even without --info: $(cat out)"

# Chip files refused or not asked for: exit 1, nothing written or deleted. A run that fails
# writes no chip; an S-record file, a folder, a chip in a folder that does not exist and
# standard output are refused before the conversion.
echo ":00000001FF" >older.HEX
cp contiguous.mot kept.mot
mkdir -p folder
# arguments | what standard error says
refusals=(
    "--even e.HEX bad.mot older.HEX|** 310 CHECK SUM ERROR"
    "--info --rom-size 4K --odd o.HEX sparse.mot older.HEX|** ROM SIZE ERROR"
    "--even kept.mot contiguous.mot older.HEX|--even kept.mot: holds S-records and is left as it is; nothing was written"
    "--odd folder contiguous.mot older.HEX|--odd folder: is a folder; nothing was written"
    "--even e.HEX --odd none/o.HEX contiguous.mot older.HEX|--odd none/o.HEX: cannot be made: its folder does not exist; nothing was written"
    "--even - contiguous.mot older.HEX|--even -: is a standard stream"
)
for row in "${refusals[@]}"; do
    IFS='|' read -r args why <<<"$row"
    rm -f e.HEX o.HEX
    before=$(ls -A | sort)
    # shellcheck disable=SC2086
    m2h $args
    status=$?
    [[ $status -eq 1 ]] || fail "mot2hex $args: exit $status, expected 1"
    grep -qF -- "$why" err || fail "mot2hex $args: no '$why': $(cat err)"
    [[ $(tail -n 1 err) == *変換異常終了 ]] || fail "mot2hex $args: status: $(tail -n 1 err)"
    [[ -e e.HEX || -e o.HEX ]] && fail "mot2hex $args: a chip file was written"
    cmp -s contiguous.mot kept.mot || fail "mot2hex $args: kept.mot changed"
    [[ $(grep -c . out) -eq 0 || $why == \*\** ]] || fail "mot2hex $args: converted: $(cat out)"
    [[ $why == \*\** ]] && echo ":00000001FF" >older.HEX  # a failed run removes it
    [[ $(ls -A | sort) == "$before" ]] || fail "mot2hex $args: files changed: $(ls -A)"
done

exit $((failures > 0))
