# Sourced by the test scripts: `fail` reports a failed check and counts it in `failures`;
# each script ends by exiting 1 when `failures` is not 0.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The signals the tests send (HUP, INT, QUIT, TERM) at their default handling, in this shell and
# what it starts. A shell started with one ignored (in the background, under nohup) hands that
# on and cannot undo it (`trap -` does not), so the script starts again through env, which
# can; call it first thing: default_signals "$@". A job started with & still comes with INT
# and QUIT ignored: start it through `env --default-signal=INT,QUIT` when it is sent them.
default_signals() {
    # trap -p shows the signals ignored since the shell started as ignored ('').
    if [[ $(trap -p HUP INT QUIT TERM) == *"trap -- ''"* ]]; then
        exec env --default-signal=HUP,INT,QUIT,TERM "$BASH" "$0" "$@"
    fi
}
