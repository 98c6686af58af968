#!/bin/sh
# Runs its arguments with DISPLAY pointing at a private Xvfb server (one 1920x1080 screen, 24-bit
# colour), started for this run and stopped afterwards.
#
#   run-xvfb.sh <program> [arguments...]
#
# The program's exit status is passed through. Xvfb picks a free display number itself
# (-displayfd), so runs in parallel never race for one. Should this script be killed, Xvfb goes
# with it (parent-death signal).
#
# CTest uses it as the CROSSCOMPILING_EMULATOR of display tests, so GoogleTest's case discovery
# runs through it too; listing the cases needs no display, so no server is started for it.

set -u

me="run-xvfb.sh"
screen="1920x1080x24"

if [ $# -eq 0 ]; then
    echo "usage: $me <program> [arguments...]" >&2
    exit 2
fi

for arg in "$@"; do
    case "$arg" in
        --gtest_list_tests) exec "$@" ;;
    esac
done

for tool in Xvfb setpriv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$me: $tool not found (packages xvfb and util-linux); not running $1" >&2
        exit 125
    fi
done

workdir=$(mktemp -d "${TMPDIR:-/tmp}/lumora-xvfb.XXXXXX") || exit 125
xvfb_pid=""
program_pid=""

cleanup()
{
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}

# A signal to this script goes on to the program; the script then stops Xvfb and exits.
forward()
{
    if [ -n "$program_pid" ]; then
        kill "-$1" "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
    fi
    exit "$2"
}
trap cleanup EXIT
trap 'forward HUP 129' HUP
trap 'forward INT 130' INT
trap 'forward TERM 143' TERM

# Xvfb writes the display number it chose to the fifo once it accepts connections; if it fails
# to start, the fifo closes empty. Many servers starting at once (a parallel test run) now and then
# fail to compile their keymap; such a start is tried again a few times.
exec 4<&0
mkfifo "$workdir/displayfd" || exit 125
display=""

for attempt in 1 2 3 4 5; do
    setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$workdir/displayfd" 4<&- >"$workdir/xvfb.log" 2>&1 </dev/null &
    xvfb_pid=$!

    display=""
    read -r display <"$workdir/displayfd"
    case "$display" in
        ''|*[!0-9]*)
            wait "$xvfb_pid" 2>/dev/null
            xvfb_pid=""
            display=""
            sleep "0.$attempt"
            ;;
        *)
            break
            ;;
    esac
done

if [ -z "$display" ]; then
    echo "$me: Xvfb did not start; its output:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 125
fi

DISPLAY=":$display"
export DISPLAY

# Started in the background so that signals reach the traps above at once; the explicit
# redirection keeps the script's standard input for the program.
"$@" 0<&4 4<&- &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=""
exit "$status"
