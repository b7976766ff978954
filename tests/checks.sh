# Sourced by the test scripts: `fail` reports a failed check and counts it in `failures`;
# each script ends by exiting 1 when `failures` is not 0.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
