#!/usr/bin/env bash
# mot2hex --info: the report after the log, checked against srec_cat's reading of the .HEX the
# run wrote; the .HEX is the same with or without it; without DESTINATION nothing is written;
# a failed run reports nothing; --rom-size and its usage errors.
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

# The report srec_cat's reading of FILE gives for a device of SIZE bytes (hex).
expected_checksums() {
    local hex=$1 size=$2
    # -multiple: where records overlap, the later value stands.
    srec_cat -multiple "$hex" -Intel -fill 0xFF 0 "0x$size" -o rom.bin -binary 2>/dev/null ||
        fail "srec_cat $hex"
    local sum crc
    sum=$(od -An -v -tu1 rom.bin | awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%d", s }')
    crc=$(gzip -c rom.bin | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)
    printf 'checksum: 0x%08X (16-bit 0x%04X), blank bytes FF\nCRC-32: 0x%s\n' \
        "$sum" $((sum & 0xFFFF)) "$crc"
}

# Ranges as srec_info reads them: "first-last  count bytes", six digits.
expected_ranges() {
    local first last
    srec_info "$1" -Intel 2>/dev/null | sed -n 's/^\(Data:\)\? *\([0-9A-F]*\) - \([0-9A-F]*\)$/\2 \3/p' |
        while read -r first last; do
            printf '  %06X-%06X  %d bytes\n' "$((16#$first))" "$((16#$last))" \
                $((16#$last - 16#$first + 1))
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
    grep -E '^(checksum|CRC-32):' report | cmp -s - want.sums ||
        fail "$name: checksums differ: $(cat report) -- want $(cat want.sums)"
    grep -q "^ROM size: .* (0x$(printf '%06X' $((16#$size))) bytes)$" report ||
        fail "$name: ROM size is not 0x$size: $(grep 'ROM size' report)"
    [[ $(tail -n 1 err) == *"行 変換終了" ]] || fail "$name: status is not the last line"
done
m2h --info overlap.mot
grep -q '^warning: 4 bytes written more than once$' out || fail "overlap: no warning"

# A named device size covers the checksums of that many bytes.
m2h --info --rom-size 64K contiguous.mot sized.HEX || fail "--rom-size 64K"
expected_checksums sized.HEX 10000 >want.sums
grep -E '^(checksum|CRC-32):' out | cmp -s - want.sums || fail "--rom-size 64K: checksums differ"
m2h --info --rom-size=1M contiguous.mot || fail "--rom-size=1M"
grep -q '^ROM size: 1M (0x100000 bytes)$' out || fail "--rom-size=1M: size not reported"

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

# Usage errors: exit 2 and the usage; a size the image does not fit is one too.
for args in "--rom-size 64K contiguous.mot u.HEX" "--info --rom-size 3K contiguous.mot" \
    "--info --rom-size 2M contiguous.mot" "--info --rom-size 512 contiguous.mot" \
    "--info --rom-size" "--info" "--info a b c"; do
    # shellcheck disable=SC2086
    m2h $args
    status=$?
    [[ $status -eq 2 ]] || fail "mot2hex $args: exit $status, expected 2"
    grep -q '^usage: mot2hex' err || fail "mot2hex $args: no usage"
    [[ -e u.HEX ]] && fail "mot2hex $args: converted"
done
m2h --info --rom-size 4K sparse.mot
[[ $? -eq 2 ]] || fail "--rom-size smaller than the image: exit is not 2"
grep -q 'ROM size 4K is smaller than the image: 1M holds it' err || fail "too small: no message"
grep -q '^ranges' out && fail "too small: a report was printed"

exit $((failures > 0))
