#!/usr/bin/env bash
# The start of a GUI program as a user meets it: --help without a display, no display at all, a
# display that does not answer (a dead X server, a forwarded one whose tunnel has gone), an
# option the program does not know and arguments beyond those it takes, also without a display,
# and Qt's own options without their values where the program takes them.
#   gui_command_line_test.sh PROGRAM NAME [qt|gtk]
set -u
program="$1"
name="$2"
# The advice for a missing display, by toolkit: GTK cannot draw offscreen.
case "${3:-qt}" in
gtk) advice="run it under xvfb-run -a)" ;;
*) advice="run it under xvfb-run -a or with QT_QPA_PLATFORM=offscreen)" ;;
esac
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

# A display number no X server uses here: neither its socket nor its lock file exists.
dead=177
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done

expect "--help without a display" 0 "Usage: $name" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help
expect "-h" 0 "Usage: $name" env -u DISPLAY "$program" -h
expect "no display" 1 "$name: no display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
expect "no display: the advice" 1 "$advice" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
expect "a dead display" 1 "$name: cannot reach display :$dead (" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$dead" "$program"
expect "a dead display: the advice" 1 "$advice" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$dead" "$program"
expect "a forwarded display whose tunnel has gone" 1 "$name: cannot reach display localhost:$dead.0 (" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="localhost:$dead.0" "$program"
expect "--help on a dead display" 0 "Usage: $name" env DISPLAY=":$dead" "$program" --help
expect "an unknown option without a display" 2 "$name: unknown option \"--bogus-option\"" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --bogus-option
expect "an unknown option" 2 "$name: unknown option \"--colour\"" env QT_QPA_PLATFORM=offscreen "$program" --colour red
expect "arguments it does not take" 2 "$name: unexpected argument \"extra" env QT_QPA_PLATFORM=offscreen "$program" extra1 extra2
# A program whose usage names Qt's options hands them on: one given last without its value is
# named as such, without a display as well, rather than as an option unknown.
if env -u DISPLAY "$program" --help 2>/dev/null | grep -qF "[Qt options]"; then
    for option in -platform -style -display; do
        expect "Qt's $option without its value" 2 "$name: option \"$option\" needs a value" \
            env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$option"
    done
fi
exit "$failed"
