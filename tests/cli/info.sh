#!/usr/bin/env bash
# mot2hex --info: the report after the log, checked against srec_cat's reading of the .HEX the
# run wrote (the whole ROM, and its even and odd bytes split out as the two ROMs of a pair);
# the .HEX is the same with or without it; without DESTINATION nothing is written; a failed run
# reports nothing; a source without end record is warned of; --rom-size, its spellings and its
# usage errors; a ROM smaller than the image fails the run and still reports.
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
    grep -E '^(checksum|CRC-32|even bytes|odd bytes):' report | cmp -s - want.sums ||
        fail "$name: checksums differ: $(cat report) -- want $(cat want.sums)"
    # The end record: warned of exactly when the source has none.
    if grep -q '^S[89]' "$name.mot"; then
        grep -q '^warning: no end record' report && fail "$name: end record not seen"
    else
        [[ $(tail -n 1 report) == "warning: no end record (S8/S9): the source may be cut short" ]] ||
            fail "$name: no end record, no warning: $(cat report)"
        grep -q ':00000001FF' "$name.HEX" && fail "$name: an end record was written"
    fi
    # Without --rom-size the line says the size is the smallest that holds the file.
    grep -q "^ROM size: .* (0x$(printf '%06X' $((16#$size))) bytes), the smallest that holds the file; --rom-size names your device's$" report ||
        fail "$name: ROM size is not 0x$size: $(grep 'ROM size' report)"
    [[ $(tail -n 1 err) == *"行 変換終了" ]] || fail "$name: status is not the last line"
done
m2h --info overlap.mot
grep -q '^warning: 4 bytes written more than once$' out || fail "overlap: no warning"

# A named device size covers the checksums of that many bytes.
# A named device size covers the checksums of that many bytes, however it is spelt.
m2h --info --rom-size 64K contiguous.mot sized.HEX || fail "--rom-size 64K"
expected_checksums sized.HEX 10000 >want.sums
grep -E '^(checksum|CRC-32|even bytes|odd bytes):' out | cmp -s - want.sums ||
    fail "--rom-size 64K: checksums differ"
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
    "--rom-size 64K contiguous.mot u.HEX|--rom-size needs --info"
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
    [[ -e u.HEX ]] && fail "mot2hex $args: converted"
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

exit $((failures > 0))
