#!/usr/bin/env bash
# The keyboard path a person takes under a real window manager (openbox on Xvfb), where
# a new window is not always given the keyboard: Alt+H T starts the help viewer the desktop
# names for PELTRIX.chm (a stand-in that exits 1 when its window is closed), which is
# closed at once and leaves no message behind; Alt+H V opens the About box active and
# Enter closes it, twice; Alt+V T opens the viewer active; with no print server reachable (no
# printer at all), Alt+P P opens Qt's print dialog, whose Enter prints to a PDF file. Then, with a
# print server of the walk's own and its PDF printer (cups_pdf.sh; root only, else skipped):
# a 656-page print shows the progress window 印刷中 and Escape stops it before its end, while a
# one-page print gives its PDF. (Qt's CUPS printing cannot drop a job: the pages drawn before
# the Escape still reach the printer.) A conversion by Alt+T T and イメージ情報 by Alt+T I,
# whose ROMペア書き出し(P)… (Alt+P) writes each chip of the pair into the folder typed into
# the folder dialog, as srec_cmp agrees with srec_cat -split 2 of the .HEX converted.
# usage: keyboard_openbox.sh PROGRAM FIXTURES   (starts its own X server)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/desktop_keys.sh"
source "$(dirname "${BASH_SOURCE[0]}")/cups_pdf.sh"
program=$(realpath "$1") fixtures=$(realpath "$2")
# Waits until the active window has this title.
wait_active() {
    wait_for is_active "$1" && return 0
    fail "$2: the active window is '$(active)', not '$1'"
    return 1
}

start_openbox

mkdir -p "$tmp/home"
# A desktop without a desktop environment: mimeapps.list names the help viewer's entry.
mkdir -p "$tmp/home/.config" "$tmp/home/.local/share/applications"
printf '[Default Applications]\napplication/vnd.ms-htmlhelp=help-viewer.desktop\n' \
    >"$tmp/home/.config/mimeapps.list"
printf '[Desktop Entry]\nType=Application\nName=Help viewer\nExec=%s %%f\n' "$tmp/help-viewer" \
    >"$tmp/home/.local/share/applications/help-viewer.desktop"
cat >"$tmp/help-viewer" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >'$tmp/viewer.args'
xmessage -title help-viewer "\$*"
echo closed >'$tmp/viewer.closed'
exit 1
EOF
chmod +x "$tmp/help-viewer"
awk 'BEGIN { for (i = 0; i < 32785; i++) printf ":20%04X0000112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF00\n", i % 65536 }' \
    >"$tmp/rom.HEX"
main="Talvane  ROM Tool Version"
# start_program CUPS_SERVER [SOURCE]: the program, seeing the print servers there.
start_program() {
    env -u XDG_CURRENT_DESKTOP HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
        XDG_DATA_HOME="$tmp/home/.local/share" CUPS_SERVER="$1" LC_ALL=C.UTF-8 \
        QT_QPA_PLATFORM=xcb "$program" "${@:2}" >"$tmp/program.log" 2>&1 &
    pids+=($!)
    program_pid=$!
    wait_active "$main" "start"
}
# Opens a file in the viewer: the open dialog by keyboard.
open_file() {
    keys alt+f o
    wait_active "参照ファイル" "open dialog for $1" || return 1
    xdotool type --delay 10 "$1"
    keys Return
    wait_active "参　照" "viewer after opening $1"
}
# Opens a file in the viewer and prints it: open dialog, print dialog, both by keyboard.
print_file() {
    open_file "$1" || return 1
    keys alt+p p
    wait_active "印刷" "print dialog for $1" || return 1
    keys Return
}

start_program "$tmp/no-print-server" || exit 1

# The help viewer, closed as soon as it shows: its exit status 1 is no failure of the help,
# so no message stands in the way of the next keys.
keys alt+h t
find_viewer() {
    viewer=$(xdotool search --name '^help-viewer$' 2>/dev/null | head -n 1)
    [[ -n $viewer ]]
}
if wait_for find_viewer; then
    xdotool windowactivate --sync "$viewer" 2>/dev/null
    wait_active "help-viewer" "help viewer, Alt+H T" && keys alt+F4 &&
        wait_gone "help-viewer" "help viewer, Alt+F4"
    [[ $(cat "$tmp/viewer.args" 2>/dev/null) == "$(dirname "$program")/PELTRIX.chm" ]] ||
        fail "the help viewer was started with '$(cat "$tmp/viewer.args" 2>/dev/null)'"
    wait_for test -e "$tmp/viewer.closed" || fail "the help viewer has not ended"
else
    fail "Alt+H T started no help viewer: the active window is '$(active)'"
fi
wait_active "$main" "main window after the help viewer, with no message"

for round in 1 2; do
    keys alt+h v
    wait_active "バージョン情報" "About box $round, Alt+H V" &&
        keys Return && wait_gone "バージョン情報" "About box $round, Enter"
    wait_active "$main" "main window after About box $round"
done

keys alt+v t
wait_active "参　照" "viewer, Alt+V T" || exit 1
# No printer at all: the print dialog still, printing to a PDF file (in the home folder,
# named for the document).
if print_file "$fixtures/worked_example.mot"; then
    wait_active "参　照" "viewer after printing to a file"
    pdf_printed() {
        pdf=$(find "$tmp/home" -maxdepth 1 -name '*.pdf' -size +0 | head -n 1)
        [[ -n $pdf ]] && pdfinfo "$pdf" >/dev/null 2>&1
    }
    if wait_for pdf_printed; then
        [[ $(pdfinfo "$pdf" | sed -n 's/^Pages: *//p') == 1 ]] ||
            fail "printed to a file: not one page: $(pdfinfo "$pdf")"
    else
        fail "no printer: nothing printed to a PDF file in $tmp/home: $(ls -A "$tmp/home")"
    fi
fi
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null

mkdir -p "$tmp/pair" "$tmp/chips"
cp "$fixtures/worked_example.mot" "$tmp/pair/example.mot"
start_program "$tmp/no-print-server" "$tmp/pair/example.mot" || exit 1
keys alt+t t
wait_for test -s "$tmp/pair/example.HEX" || fail "Alt+T T converted nothing: $(ls -A "$tmp/pair")"
keys alt+t i
if wait_active "イメージ情報" "image report, Alt+T I"; then
    keys alt+p
    folder_dialog() { [[ $(active) != "イメージ情報" && $(active) != "$main" ]]; }
    if wait_for folder_dialog; then
        xdotool type --delay 10 "$tmp/chips"
        keys Return
        wait_active "イメージ情報" "image report after the folder dialog"
        for set in 0 1; do
            chip=$tmp/chips/example_EVEN.HEX
            ((set == 1)) && chip=$tmp/chips/example_ODD.HEX
            wait_for test -s "$chip" || {
                fail "Alt+P wrote no $chip: $(ls -A "$tmp/chips")"
                continue
            }
            srec_cmp "$chip" -intel "$tmp/pair/example.HEX" -intel -split 2 $set >/dev/null 2>&1 ||
                fail "$chip is not srec_cat's set $set of example.HEX"
        done
        [[ -n ${KEYBOARD_WALK_SHOT:-} ]] && import -window root "$KEYBOARD_WALK_SHOT"
    else
        fail "Alt+P in イメージ情報 showed no folder dialog: the active window is '$(active)'"
    fi
    keys Escape
fi
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null

if [[ $(id -u) -ne 0 ]]; then
    echo "keyboard under openbox: printing skipped: cups-pdf prints only for root"
elif start_cups_pdf; then
    start_program "$CUPS_SERVER" || exit 1
    keys alt+v t
    wait_active "参　照" "viewer for printing, Alt+V T" || exit 1
    print_file "$tmp/rom.HEX"
    if wait_active "印刷中" "progress window of the 656-page print"; then
        keys Escape
        wait_gone "印刷中" "Escape in the progress window"
        wait_active "参　照" "viewer after the cancelled print"
    fi
    print_file "$fixtures/worked_example.mot"
    # Until the jobs are done: the one-page job gives one page, the cancelled one (if anything
    # of it) far fewer than 656.
    jobs_done() {
        [[ -n $(find "$cups_pdf_out" -name '*.pdf') ]] &&
            ! lpstat -o "$cups_queue" 2>/dev/null | grep -q .
    }
    wait_for jobs_done
    sleep 1
    counts=$(for pdf in "$cups_pdf_out"/*.pdf; do
        pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p'
    done | sort -n | tr '\n' ' ')
    [[ $counts == "1 " || ($counts =~ ^1\ ([0-9]+)\ $ && ${BASH_REMATCH[1]} -lt 600) ]] ||
        fail "printed PDFs of '$counts' pages: expected the one-page print (and a cut-short one)"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(cat "$tmp/program.log")"
else
    fail "no print server for the walk"
fi

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "keyboard under openbox: all checks passed"
