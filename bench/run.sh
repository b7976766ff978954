#!/usr/bin/env bash
# Throughput and memory of the converter, side by side with srec_cat, objcopy, cp and the
# least a new file or a safe replacement costs.
# usage: bench/run.sh [BUILD_DIR]        (default: build-bench next to this folder)
# Builds what it needs, makes its inputs in a scratch folder (in memory where there is one),
# prints the figures and the goals; exit status 1 when a goal is missed. Timings are noisy:
# run it on an idle machine. Not part of test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")

"$root/scripts/install-deps.sh" bench
# BUILD_DIR is set to Release with the benchmarks and the window on (the viewer's figure).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVANE_BUILD_BENCH=ON \
    -DTALVANE_BUILD_UI=ON >/dev/null
cmake --build "$build" -j2 --target mot2hex engine_bench copy_floor replace_floor \
    view_bench >/dev/null
mot2hex=$build/cli/mot2hex
engine_bench=$build/bench/engine_bench
replace_floor=$build/bench/replace_floor
copy_floor=$build/bench/copy_floor
view_bench=$build/bench/view_bench

scratch=/dev/shm
[[ -d $scratch && -w $scratch ]] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/talvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A full 1 MiB ROM as a toolchain writes it: S2 records of 32 data bytes, no S5 count record.
srec_cat -generate 0 0x100000 -random -o - -Motorola -address-length=3 -Output_Block_Size=32 |
    grep -v '^S5' >rom.mot
# About 100 MB: the same records forty times over, so every address repeats.
{
    head -n 1 rom.mot
    for _ in $(seq 40); do grep '^S2' rom.mot; done
} >big.mot
size_of() { stat -c %s "$1"; }
echo "inputs: rom.mot $(size_of rom.mot) bytes, $(wc -l <rom.mot) lines;" \
    "big.mot $(size_of big.mot) bytes"

goals_missed=0
# check NAME VALUE OP LIMIT: prints one line of figures against a goal.
check() {
    local verdict
    if awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN { exit !(op == ">=" ? v >= l : v <= l) }'; then
        verdict=ok
    else
        verdict=MISSED
        goals_missed=$((goals_missed + 1))
    fi
    printf '  %-28s %8.2f   goal %s %s   %s\n' "$1" "$2" "$3" "$4" "$verdict"
}

nrounds=${BENCH_ROUNDS:-8}
# rounds PREFIX HYPERFINE_ARGS...: $nrounds rounds of 15 runs of each command. Rounds spread
# every command's runs over the whole measurement, so that a change in the machine's load
# falls on all of them alike.
rounds() {
    local prefix=$1
    shift
    for round in $(seq "$nrounds"); do
        hyperfine -N --warmup 3 --runs 15 --style none --export-csv "$prefix.$round.csv" "$@" \
            >/dev/null 2>>hyperfine.err
    done
}
# The median of the rounds' medians, and the fastest run, in milliseconds.
median() {
    awk -F, -v n="$2" 'FNR > 1 && $1 == n { print $4 * 1000 }' "$1".*.csv | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
fastest() { awk -F, -v n="$2" 'FNR > 1 && $1 == n { print $7 * 1000 }' "$1".*.csv | sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
table() {
    local prefix=$1
    shift
    printf '  %-24s %10s %10s\n' command "median ms" "min ms"
    for name in "$@"; do
        printf '  %-24s %10.2f %10.2f\n' "$name" "$(median "$prefix" "$name")" "$(fastest "$prefix" "$name")"
    done
}

echo
echo "== into a new destination (removed before each run, outside the timing):"
echo "   hyperfine --prepare, $nrounds rounds of 15 runs each, interleaved"
echo "   copy floor: the source streamed in 64 KiB blocks into an unnamed file, linked at the"
echo "   end, as mot2hex makes a new file (bench/copy_floor.c)"
names=(cp "copy floor" mot2hex "mot2hex --16bit" "mot2hex --info" srec_cat objcopy)
outputs=(copy.mot floor.mot new8.hex new16.hex info.hex peer1.hex peer2.hex)
commands=("cp rom.mot copy.mot" "$copy_floor rom.mot floor.mot" "$mot2hex rom.mot new8.hex"
    "$mot2hex --16bit rom.mot new16.hex"
    "$mot2hex --info rom.mot info.hex" "srec_cat rom.mot -Motorola -o peer1.hex -Intel"
    "objcopy -I srec -O ihex rom.mot peer2.hex")
args=()
for k in "${!names[@]}"; do args+=(-n "${names[k]}" --prepare "rm -f ${outputs[k]}"); done
rounds new "${args[@]}" "${commands[@]}"
table new "${names[@]}"

echo
echo "== over an existing destination on disk, against the floor for replacing a file safely"
echo "   (the same output copied into an unnamed file beside it, synced, renamed over it, the"
echo "   folder synced); a new file with --sync beside a plain one"
"$mot2hex" rom.mot ref8.hex >/dev/null 2>&1
disk=$(mktemp -d "$build/replace.XXXXXX")
cp rom.mot ref8.hex "$disk/"
cp ref8.hex "$disk/old8.hex"
cp ref8.hex "$disk/floor.hex"
(
    cd "$disk"
    rounds ../replace -n "mot2hex replacing" -n floor -n "new file" -n "new file --sync" \
        --prepare true --prepare true --prepare "rm -f new.hex" --prepare "rm -f sync.hex" \
        "$mot2hex rom.mot old8.hex" "$replace_floor ref8.hex floor.hex" \
        "$mot2hex rom.mot new.hex" "$mot2hex --sync rom.mot sync.hex"
)
mv "$build"/replace.*.csv . 2>/dev/null || true
rm -rf "$disk"
table replace "mot2hex replacing" floor "new file" "new file --sync"

echo
echo "== a small file into a folder of 100,000 files, against an empty folder"
mkdir crowd empty
(cd crowd && seq -f 'f%.0f' 100000 | xargs touch)
head -n 3 rom.mot >small.mot
rounds crowd -n crowded -n empty --prepare "rm -f crowd/out.hex" --prepare "rm -f empty/out.hex" \
    "$mot2hex small.mot crowd/out.hex" "$mot2hex small.mot empty/out.hex"
table crowd crowded empty
noisy=$(grep -c 'outliers' hyperfine.err || true)
((noisy == 0)) || echo "  (hyperfine saw statistical outliers in $noisy command rounds: a busy machine)"

cp_ms=$(median new cp)
floor_ms=$(median new "copy floor")
srec_ms=$(median new srec_cat)
objcopy_ms=$(median new objcopy)
echo
echo "== ratios of medians"
for mode in mot2hex "mot2hex --16bit"; do
    ms=$(median new "$mode")
    check "srec_cat / $mode" "$(ratio "$srec_ms" "$ms")" ">=" 10
    check "objcopy / $mode" "$(ratio "$objcopy_ms" "$ms")" ">=" 3
    check "$mode / copy floor" "$(ratio "$ms" "$floor_ms")" "<=" 1.25
    printf '  %-28s %8.2f\n' "$mode / cp" "$(ratio "$ms" "$cp_ms")"
done
check "mot2hex --info / mot2hex" "$(ratio "$(median new "mot2hex --info")" "$(median new mot2hex)")" "<=" 1.3
check "replacing / floor" "$(ratio "$(median replace "mot2hex replacing")" "$(median replace floor)")" "<=" 1.25
check "crowded / empty folder" "$(ratio "$(median crowd crowded)" "$(median crowd empty)")" "<=" 1.5

echo
echo "== instructions a run on the 1 MiB ROM, millions (valgrind --tool=callgrind)"
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { printf "%.2f", $NF / 1e6 }'
}
for mode in "" --16bit; do
    check "mot2hex${mode:+ $mode} M instructions" \
        "$(instructions "$mot2hex" $mode rom.mot count.hex)" "<=" 5
done
printf '  %-28s %8.2f\n' "mot2hex --info M instructions" \
    "$(instructions "$mot2hex" --info rom.mot count.hex)"
printf '  %-28s %8.2f\n' "copy floor M instructions" \
    "$(instructions "$copy_floor" rom.mot count.mot)"

echo
echo "== in process (engine_bench, median of 9 interleaved), GB/s of source text (10^9 bytes)"
echo "   convert8, convert16: whole runs into a new file; line_loop: read, parse and build the"
echo "   output, nothing written"
"$engine_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_out=engine.json \
    --benchmark_out_format=json 2>/dev/null
rate() {
    awk -v n="\"BM_${1}_median\"," '
        $1 == "\"name\":" && $2 == n { found = 1 }
        found && $1 == "\"bytes_per_second\":" { sub(",", "", $2); printf "%.2f", $2 / 1e9; exit }
    ' engine.json
}
# The fastest of the 9 repetitions: what the code does when the machine leaves it alone.
best_rate() {
    awk -v n="\"BM_${1}\"," '
        $1 == "\"name\":" { found = $2 == n }
        found && $1 == "\"bytes_per_second\":" { sub(",", "", $2); if ($2 + 0 > best) best = $2 + 0 }
        END { printf "%.2f", best / 1e9 }
    ' engine.json
}
for name in convert8 convert16; do check "$name GB/s" "$(rate "$name")" ">=" 1; done
for name in line_loop8 line_loop16; do check "$name GB/s" "$(rate "$name")" ">=" 6; done
printf '  %-28s %8.2f\n' "line_loop8 with the image GB/s" "$(rate line_loop8_image)"
echo "   fastest repetition:"
for name in convert8 convert16 line_loop8 line_loop16 line_loop8_image; do
    printf '  %-28s %8.2f\n' "$name GB/s" "$(best_rate "$name")"
done

echo
echo "== the viewer opening a 30,000-line Intel HEX file (view_bench, best of 5), ms"
view_ms=$("$view_bench" | awk '$1 == "view_open_ms" { print $2 }')
[[ -n $view_ms ]] || { echo "view_bench gave no figure" >&2; exit 1; }
check "view open ms" "$view_ms" "<=" 1000

echo
echo "== peak resident size (/usr/bin/time -v), kB"
peak_kb() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
for mode in "" --16bit; do
    small=$(peak_kb "$mot2hex" $mode rom.mot out.hex)
    large=$(peak_kb "$mot2hex" $mode big.mot out.hex)
    label="mot2hex${mode:+ $mode}"
    printf '  %-20s %s: %6d   %s: %6d\n' "$label" "2.5 MB" "$small" "100 MB" "$large"
    # Flat: no more growth than the two 64 KiB I/O blocks could account for, twice over.
    check "$label growth kB" "$((large - small))" "<=" 256
done
printf '  %-20s %s: %6d   %s: %6d\n' cp "2.5 MB" "$(peak_kb cp rom.mot copy.mot)" \
    "100 MB" "$(peak_kb cp big.mot copy.mot)"

echo
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(date -u '+%Y-%m-%d %H:%M UTC')"
if ((goals_missed > 0)); then
    echo "$goals_missed goal(s) missed"
    exit 1
fi
echo "all goals met"
