#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, stage by stage: each stage's name as it
# starts, its outcome and time as it ends, and a summary at the end. A failed stage does not
# stop the run; the status is 1 when any stage failed.
# usage: ./test.sh          the whole run (CI runs this; 20 minutes or more on 2 cores)
#        ./test.sh quick    the Linux build and its ctest suites only, for the edit-test loop
set -uo pipefail
cd "$(dirname "$0")" || exit 1

tier=${1:-full}
case $tier in
    full | quick) ;;
    *) echo "usage: ./test.sh [quick]" >&2; exit 2 ;;
esac

# Ctrl+C ends the whole run, not only the stage it comes in.
trap 'echo; echo "test.sh: interrupted"; exit 130' INT
# The window tests, here and in the stages below, on the offscreen platform.
export QT_QPA_PLATFORM=offscreen

names=()
results=()
failed=0
# Runs a stage: stage NAME COMMAND [ARG...]
stage() {
    local name=$1
    shift
    echo
    echo "==> $name"
    local began=$SECONDS status=0
    "$@" || status=$?
    local took=$((SECONDS - began)) result
    if ((status == 0)); then
        result="passed"
    else
        result="FAILED (status $status)"
        failed=$((failed + 1))
    fi
    result+=" in $((took / 60))m$(printf %02d $((took % 60)))s"
    echo "<== $name: $result"
    names+=("$name")
    results+=("$result")
}
skipped() {
    echo
    echo "==> $1: skipped, $2"
    names+=("$1")
    results+=("skipped, $2")
}

deps() {
    if [[ $tier == quick ]]; then scripts/install-deps.sh build; else scripts/install-deps.sh build fuzz; fi
}
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2
}
# Every test has a limit of its own (TIMEOUT): one that hangs fails with its name.
linux_tests() {
    scripts/check-timeouts.sh build || return
    ctest --test-dir build --output-on-failure -j2
}
# The hex codec's plain C++ branches, which x86-64 builds otherwise never take: its tests
# alone, built with TALVANE_PLAIN_HEX_CODEC.
plain_codec() {
    cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DTALVANE_PLAIN_HEX_CODEC=ON \
        -DTALVANE_BUILD_UI=OFF >/dev/null &&
        cmake --build build-plain -j2 --target hex_codec_tests &&
        scripts/limit.sh 300 build-plain/tests/engine/hex_codec_tests
}

began=$SECONDS
stage "dependencies" deps
stage "build" build
if [[ ${results[-1]} == passed* ]]; then
    stage "Linux tests (ctest)" linux_tests
else
    skipped "Linux tests (ctest)" "the build failed"
fi
if [[ $tier == full ]]; then
    stage "plain hex codec" plain_codec
    # The engine tests under ThreadSanitizer, runs on several threads at once among them.
    stage "ThreadSanitizer" scripts/tsan.sh
    # mot2hex.exe, the engine tests and the window cross-built for Windows and run under Wine.
    stage "Windows under Wine" scripts/windows-test.sh
    # The Debian package and the Windows zip, each built twice from clones of this commit under
    # another path, clock, time zone, locale and umask, must be byte for byte the same (9 minutes
    # of processor time; 18 minutes on 2 cores that other builds kept busy).
    stage "reproducible packages" tests/install/reproducible.sh
    # The fuzz target and the engine tests once more under ASan and UBSan (a few minutes).
    if command -v clang++ >/dev/null; then
        stage "fuzzing, ASan and UBSan" scripts/fuzz.sh
    else
        skipped "fuzzing, ASan and UBSan" "no clang++"
    fi
fi

took=$((SECONDS - began))
echo
echo "Summary ($tier, $((took / 60))m$(printf %02d $((took % 60)))s):"
for i in "${!names[@]}"; do
    printf '  %-26s %s\n' "${names[i]}" "${results[i]}"
done
if ((failed)); then
    echo "$failed of ${#names[@]} stages failed"
    exit 1
fi
echo "all stages passed"
