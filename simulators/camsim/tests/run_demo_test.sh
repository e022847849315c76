#!/usr/bin/env bash
# scripts/run-demo on what is built: a write on a simulated camera over a pseudo-terminal read
# back by a later run, frames of the fake GigE Vision camera saved to the printed paths, and no
# process of its own left behind, neither after a whole run nor after Ctrl-C in the middle.
set -uo pipefail
root="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/vz-demo-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the demo in a session of its own, so that whatever it started can be found afterwards,
# with SIGINT at its default (a background job of a script would ignore it).
start_demo() {
    rm -f "$work/sid"
    python3 -c 'import os, signal, sys
os.setsid()
signal.signal(signal.SIGINT, signal.SIG_DFL)
open(sys.argv[1] + "/sid", "w").write(str(os.getpid()))
os.execv(sys.argv[2], [sys.argv[2], "--no-build"])' "$work" "$root/scripts/run-demo" \
        >"$work/out" 2>&1 &
    demo=$!
    for _ in $(seq 100); do
        [ -s "$work/sid" ] && break
        sleep 0.1
    done
}
left_behind() { pgrep -s "$(cat "$work/sid")" || true; }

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
[ -z "$(left_behind)" ] || fail "left behind: $(left_behind)"

# Ctrl-C while the simulated cameras are served, at a terminal (the whole process group) and at
# the script alone: either way it stops what it started on its way out.
for target in group script; do
    start_demo
    for _ in $(seq 300); do
        grep -q 'camtest 0 ExposureTime 5.5' "$work/out" && break
        sleep 0.1
    done
    grep -q 'camtest 0 ExposureTime 5.5' "$work/out" || fail "$target: the run did not get going"
    if [ "$target" = group ]; then
        kill -INT -- "-$(cat "$work/sid")"
    else
        kill -INT "$demo"
    fi
    wait "$demo"
    status=$?
    [ "$status" = 130 ] || fail "$target: an interrupted run ended with $status"
    grep -q '^run-demo: interrupted$' "$work/out" || fail "$target: the interruption is not reported"
    [ -z "$(left_behind)" ] || fail "$target: left behind after Ctrl-C: $(left_behind)"
done

if [ "$failures" != 0 ]; then
    echo "--- output of the last run:"
    cat "$work/out"
    exit 1
fi
echo "run-demo: all checks passed"
