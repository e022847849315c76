#!/usr/bin/env bash
# scripts/run-demo on what is built: a write on a simulated camera over a pseudo-terminal read
# back by a later run, frames of the fake GigE Vision camera saved to the printed paths, and no
# process of its own left behind, neither after a whole run nor after SIGINT in the middle; the
# 3D suite's screenshot (taken on a virtual display: the test's own display is not used) printed
# as the last line, the whole window on that screen from its title bar to its status bar; a
# failing step named with its reason.
set -uo pipefail
unset DISPLAY
root="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/vz-demo-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the demo in a session of its own, so that whatever it started can be found afterwards,
# with SIGINT at its default (a background job of a script would ignore it). Arguments: what to
# start the demo under (unshare ...), if anything.
start_demo() {
    rm -f "$work/sid"
    python3 -c 'import os, signal, sys
os.setsid()
signal.signal(signal.SIGINT, signal.SIG_DFL)
open(sys.argv[1] + "/sid", "w").write(str(os.getpid()))
os.execvp(sys.argv[2], sys.argv[2:] + ["--no-build"])' "$work" "$@" "$root/scripts/run-demo" \
        >"$work/out" 2>&1 &
    demo=$!
    for _ in $(seq 100); do
        [ -s "$work/sid" ] && break
        sleep 0.1
    done
}
# What of the demo's session still runs (zombies have ended already).
left_behind() { ps -s "$(cat "$work/sid")" -o pid=,stat=,comm= | awk '$2 !~ /^Z/' || true; }

# A whole run.
start_demo
wait "$demo"
status=$?
[ "$status" = 0 ] || fail "run-demo ended with $status"
out="$(cat "$work/out")"
after_write="${out#*camtest 0 ExposureTime 5.5}"
later="${after_write#*camtest 0 ExposureTime$'\n'}"
grep -q '^Value: 5.5000$' <<<"$after_write" || fail "the write shows no value taken"
[ "$later" != "$after_write" ] && grep -q '^Value: 5.5000$' <<<"${later%%camtest 0 FrameTime*}" ||
    fail "a later run does not read the written exposure back"
grep -q '^Value: 100.0064$' <<<"${out#*camtest 1 DirectionDelay$'\n'}" ||
    fail "the conveyer controller's write is not read back"
mapfile -t images < <(sed -n 's/^wrote \(.*\.bmp\)$/\1/p' <<<"$out")
[ "${#images[@]}" = 5 ] || fail "expected five saved frames, got ${#images[@]}"
for image in "${images[@]}"; do
    [ "$(head -c 2 "$image" 2>/dev/null)" = BM ] || fail "no BMP file at $image"
done
grep -q '^wrote .*/camera_demo.cfg$' <<<"$out" || fail "the configuration file is not printed"
grep -q ' - Grabbing$' <<<"$out" || fail "the 3D suite's title never said it was grabbing"
shot="$(tail -1 <<<"$out")"
[ "$(head -c 4 "$shot" 2>/dev/null | tail -c 3)" = PNG ] || fail "no PNG screenshot at $shot"
# The whole window fits the virtual screen (1280 x 1024): the shot is no taller or wider, and its
# top and bottom rows are the title bar and the status bar, not the black live image cut off.
read -r width height < <(identify -format '%w %h\n' "$shot" 2>/dev/null) || true
if [ -z "${width:-}" ] || [ "$width" -gt 1280 ] || [ "$height" -gt 1024 ] || [ "$height" -lt 700 ]; then
    fail "the screenshot is ${width:-?} x ${height:-?}, not the whole window on the 1280 x 1024 screen"
fi
# Bands just inside the top and the bottom edge, past the frame's border.
for band in "top 2" "bottom $((${height:-24} - 20))"; do
    read -r edge row <<<"$band"
    light="$(convert "$shot" -crop "${width:-1}x16+0+$row" +repage -colorspace Gray \
        -format '%[fx:mean>0.5]' info: 2>/dev/null)"
    [ "$light" = 1 ] || fail "the screenshot's $edge rows are not the window's bar: the window is cut"
done
[ -z "$(left_behind)" ] || fail "left behind: $(left_behind)"

# SIGINT at the script alone (Ctrl-C at a terminal, in each step, is scripts/tests/
# run_demo_ctrl_c_test.py): it stops what it started on its way out.
start_demo
for _ in $(seq 300); do
    grep -q 'camtest 0 ExposureTime 5.5' "$work/out" && break
    sleep 0.1
done
grep -q 'camtest 0 ExposureTime 5.5' "$work/out" || fail "the run did not get going"
kill -INT "$demo"
wait "$demo"
status=$?
[ "$status" = 130 ] || fail "an interrupted run ended with $status"
grep -q '^run-demo: interrupted$' "$work/out" || fail "the interruption is not reported"
[ -z "$(left_behind)" ] || fail "left behind after SIGINT: $(left_behind)"

# A step that fails is named with its reason: in a network of its own whose loopback is down,
# the fake camera cannot take its address.
if unshare -rn true 2>/dev/null; then
    start_demo unshare -rn
    wait "$demo"
    status=$?
    [ "$status" = 1 ] || fail "a failed GigE step ended with $status"
    grep -q '^run-demo: the step "starting the fake GigE Vision camera (arv-fake-gv-camera-0.8)" failed: the fake GigE Vision camera did not start$' \
        "$work/out" || fail "the failed step is not named with its reason"
    [ -z "$(left_behind)" ] || fail "left behind after a failed step: $(left_behind)"
else
    echo "note: no user and network namespace: the failing step is not tried"
fi

# A checkout whose build lacks the programs: the check names what is missing and what to do.
mkdir -p "$work/checkout/scripts"
cp "$root/scripts/run-demo" "$work/checkout/scripts/"
"$work/checkout/scripts/run-demo" --no-build >"$work/out" 2>&1
status=$?
[ "$status" = 1 ] || fail "a build without the programs ended with $status"
grep -q "^run-demo: the step \"checking what it runs\" failed: $work/checkout/build/bin/camsim is missing: run scripts/run-demo without --no-build\$" \
    "$work/out" || fail "the missing program is not named"

if [ "$failures" != 0 ]; then
    echo "--- output of the last run:"
    cat "$work/out"
    exit 1
fi
echo "run-demo: all checks passed"
