#!/usr/bin/env bash
# Builds everything with clang, ASan and UBSan (build-fuzz), replays the fuzz corpus, fuzzes
# for a bounded time, and runs the engine tests under the sanitizers.
# usage: scripts/fuzz.sh [SECONDS]   fresh fuzzing time, default 120 (FUZZ_SECONDS too)
# Each input runs through both modes, so SECONDS is shared by them: 120 s is 60 s a mode.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-120}}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVANE_BUILD_FUZZ=ON -DTALVANE_BUILD_UI=OFF -DTALVANE_BUILD_TESTS=ON
cmake --build "$build" -j2

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzzer="$build/fuzz/fuzz_convert"
findings="$build/fuzz-findings"
log="$build/fuzz.log"
rm -rf "$findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "fuzz: replaying fuzz/corpus"
scripts/limit.sh 600 "$fuzzer" -runs=0 -artifact_prefix="$findings/" fuzz/corpus

echo "fuzz: fresh run of ${seconds} s (both modes on every input)"
# New inputs go to a scratch folder; a finding is kept in $findings, the whole log in $log.
# Its limit: the fuzzing time and 10 minutes more.
status=0
scripts/limit.sh $((seconds + 600)) "$fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -dict=fuzz/srec.dict -artifact_prefix="$findings/" \
    "$scratch" fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
if [[ $status -ne 0 ]]; then
    tail -n 40 "$log" >&2
    echo "fuzz: the fuzzer failed (status $status); input kept in $findings" >&2
    exit 1
fi

echo "fuzz: engine tests under ASan and UBSan"
scripts/check-timeouts.sh "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 -R engine
