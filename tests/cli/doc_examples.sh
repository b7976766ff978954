#!/usr/bin/env bash
# The examples of README.md and docs/ run as written. A block fenced as ```sh example is run
# by bash, from a scratch folder that looks like the repository after ./run.sh (build/cli/
# mot2hex, tests/fixtures); the blocks of one page run in order in one folder, with HOME
# there too. A block fenced as ```text output right after it is what the block prints,
# standard output and standard error together; a block without one must succeed.
# usage: doc_examples.sh MOT2HEX SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
mot2hex=$(realpath "$1")
top=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Splits a page into its examples: example.N.sh, and example.N.out where one follows.
split_page() {
    awk -v dir="$1" '
        /^```/ && fence == "" {
            fence = $0
            if ($0 == "```sh example") { n++; file = dir "/example." n ".sh"; printf "" >file }
            else if ($0 == "```text output" && last == "sh") { file = dir "/example." n ".out"; printf "" >file }
            else file = ""
            next
        }
        /^```$/ && fence != "" {
            last = (fence == "```sh example") ? "sh" : ""
            fence = ""; file = ""; next
        }
        fence != "" && file != "" { print >file; next }
        /[^[:space:]]/ { last = "" }
    ' "$2"
}

pages=0
for page in "$top/README.md" "$top"/docs/*.md; do
    name=${page#"$top"/}
    dir="$work/${name//\//_}"
    mkdir -p "$dir/run/build/cli" "$dir/run/tests"
    ln -s "$mot2hex" "$dir/run/build/cli/mot2hex"
    cp -r "$top/tests/fixtures" "$dir/run/tests/fixtures"
    split_page "$dir" "$page"
    n=$(find "$dir" -maxdepth 1 -name 'example.*.sh' | wc -l)
    ((n > 0)) || continue
    ((pages += 1))
    for ((i = 1; i <= n; i++)); do
        (cd "$dir/run" && HOME="$dir/run" bash "$dir/example.$i.sh" </dev/null >"$dir/got.$i" 2>&1)
        status=$?
        if [[ -f $dir/example.$i.out ]]; then
            diff "$dir/example.$i.out" "$dir/got.$i" >"$dir/diff.$i" ||
                fail "$name, example $i prints otherwise (< the page, > the run):$(printf '\n%s' "$(cat "$dir/diff.$i")")"
        elif ((status != 0)); then
            fail "$name, example $i: exit $status: $(cat "$dir/got.$i")"
        fi
    done
    echo "$name: $n examples"
done
((pages > 0)) || fail "no page has an example"
exit $((failures > 0))
