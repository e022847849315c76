#!/usr/bin/env bash
# The command line of a GUI program as a user meets it: --help without a display, no display at
# all, and an option the program does not know.
#   gui_command_line_test.sh PROGRAM NAME [--toolkit-options]
# --toolkit-options: the toolkit itself refuses unknown options once it has a display (wx), so
# only --help and the missing display are checked.
set -u
program="$1"
name="$2"
toolkit_options="${3:-}"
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
[ "$toolkit_options" = --toolkit-options ] ||
    expect "an unknown option" 2 "$name: unknown option \"--colour\"" env QT_QPA_PLATFORM=offscreen "$program" --colour red
exit "$failed"
