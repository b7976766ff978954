#!/usr/bin/env bash
# Runs a test program under a time limit (GNU timeout). When it has not ended in time it is
# stopped (TERM, then KILL 30 s later) and this says so, naming it and, for a GoogleTest
# program, the test it was in. Its output goes to the terminal as it comes, without
# GoogleTest's lines for each test and suite started and passed (as --gtest_brief=1 shows it;
# the program runs without that, so that the test running is known).
# usage: scripts/limit.sh SECONDS COMMAND [ARG...]
# Exit status: the command's; 124 when it was stopped.
set -uo pipefail
seconds=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# --foreground: the program stays in this process group, so that Ctrl+C reaches it. Its output
# goes through a file, not a pipe: what it started and left behind cannot hold this up.
timeout --foreground --kill-after=30 "$seconds" "$@" >"$log" 2>&1 &
pid=$!
tail -n +1 --pid=$pid -f "$log" | grep --line-buffered -v -E '^(\[( +(RUN|OK) +|-+)\] |$)'
wait $pid
status=$?
if ((status == 124 || status == 137)); then
    echo "HUNG: $* did not end within $seconds s and was stopped" >&2
    # The last test started that did not end.
    running=$(awk '/^\[ RUN +\] / { t = $NF } /^\[ +(OK|FAILED) +\] / { t = "" } END { print t }' "$log")
    [[ -z $running ]] || echo "HUNG: in the test $running" >&2
    exit 124
fi
exit "$status"
