#!/usr/bin/env bash
# Converts S-record files made by objcopy from random images and checks that srec_cat and
# objcopy read the Intel HEX back into the same memory image (16BIT: the image with the
# bytes of every word swapped).
# usage: oracle.sh MOT2HEX
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
mot2hex=$1
for tool in srec_cat objcopy; do
    command -v "$tool" >/dev/null || { echo "oracle: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)

# check MODE SIZE BASE RECORD_LENGTH
check() {
    local mode=$1 size=$2 base=$3 len=$4
    local name="$mode size=$size base=$(printf 0x%X "$base") srec-len=$len"
    local d="$work/$mode-$size-$base-$len"
    mkdir -p "$d"
    head -c "$size" /dev/urandom >"$d/image.bin"
    objcopy -I binary -O srec --srec-len="$len" --change-addresses="$base" "$d/image.bin" "$d/src.mot"
    if grep -q '^S[37]' "$d/src.mot"; then
        fail "$name: objcopy wrote 32-bit records"
        return
    fi
    local option=() swap=()
    if [[ $mode == 16bit ]]; then
        option=(--16bit)
        swap=(-byte-swap 2)
    fi
    if ! "$mot2hex" "${option[@]}" "$d/src.mot" "$d/out.HEX" >"$d/stdout" 2>"$d/stderr"; then
        fail "$name: mot2hex failed: $(cat "$d/stderr")"
        return
    fi
    srec_cat "$d/src.mot" -Motorola "${swap[@]}" -o "$d/want.bin" -Binary
    srec_cat "$d/out.HEX" -Intel -o "$d/got.bin" -Binary || { fail "$name: srec_cat cannot read the HEX"; return; }
    cmp -s "$d/want.bin" "$d/got.bin" || fail "$name: srec_cat reads another image (kept in $d)"

    srec_cat "$d/image.bin" -Binary "${swap[@]}" -o "$d/image-want.bin" -Binary
    objcopy -I ihex -O binary "$d/out.HEX" "$d/objcopy.bin" || { fail "$name: objcopy cannot read the HEX"; return; }
    cmp -s "$d/image-want.bin" "$d/objcopy.bin" || fail "$name: objcopy reads another image (kept in $d)"

    [[ $failures -eq 0 ]] && rm -rf "$d"
}

# S1 only, S1 running into page 1, S2 across page ends, a full 1 MiB ROM.
check 8bit 1000 0x0000 16
check 8bit 30000 0x1233 33
check 8bit 40000 0x8001 250
check 8bit 200000 0x0BFF01 199
check 8bit 1048576 0x0 32
check 16bit 1000 0x0000 16
check 16bit 30000 0x1234 32
check 16bit 40000 0x8000 250
check 16bit 200000 0x0BFF00 200
check 16bit 1048576 0x0 32

# Random sizes, places and record lengths (16 to 250 bytes); 16BIT keeps them even.
RANDOM=$$
for i in 1 2 3 4 5 6; do
    size=$((2 + (RANDOM * 32768 + RANDOM) % 300000))
    base=$(((RANDOM * 32768 + RANDOM) % (0x100000 - size)))
    len=$((16 + RANDOM % 235))
    check 8bit "$size" "$base" "$len"
    check 16bit $((size & ~1)) $((base & ~1)) $((len & ~1))
done

if [[ $failures -eq 0 ]]; then
    rm -rf "$work"
    echo "oracle: all images read back the same"
else
    echo "oracle: $failures failures; files in $work" >&2
    exit 1
fi
