#!/usr/bin/env bash
# The command line of a GUI program as a user meets it: --help without a display, no display at
# all, an option the program does not know and arguments beyond those it takes.
#   gui_command_line_test.sh PROGRAM NAME
set -u
program="$1"
name="$2"
failed=0

expect() { # what, wanted exit code, text the output must hold, command...
    local what="$1" code="$2" text="$3"
    shift 3
    local out status
    out="$("$@" 2>&1)"
    status=$?
    if [ "$status" -ne "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $what: exit $status (wanted $code), output:"
        echo "$out"
        failed=1
    else
        echo "ok: $what"
    fi
}

expect "--help without a display" 0 "Usage: $name" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help
expect "-h" 0 "Usage: $name" env -u DISPLAY "$program" -h
expect "no display" 1 "$name: no display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
expect "an unknown option" 2 "$name: unknown option \"--colour\"" env QT_QPA_PLATFORM=offscreen "$program" --colour red
expect "arguments it does not take" 2 "$name: unexpected argument \"extra" env QT_QPA_PLATFORM=offscreen "$program" extra1 extra2
exit "$failed"
