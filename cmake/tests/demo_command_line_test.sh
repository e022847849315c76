#!/usr/bin/env bash
# A demo program's command line: --help gives its usage and 0, an unknown option or arguments
# beyond those it takes 2 with the first refused named, and none of them runs the demo.
#   demo_command_line_test.sh PROGRAM
set -u
program="$1"
failed=0
out="$("$program" --help 2>&1)"
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^Usage: ' <<<"$out"; then
    echo "FAIL: --help: exit $status, output:"; echo "$out"; failed=1
fi
out="$("$program" --bogus 2>&1)"
status=$?
if [ "$status" -ne 2 ] || ! grep -qF 'unknown option "--bogus"' <<<"$out"; then
    echo "FAIL: --bogus: exit $status, output:"; echo "$out"; failed=1
fi
out="$("$program" extra1 extra2 extra3 2>&1)"
status=$?
if [ "$status" -ne 2 ] || ! grep -qF 'unexpected argument "extra' <<<"$out"; then
    echo "FAIL: three arguments: exit $status, output:"; echo "$out"; failed=1
fi
exit "$failed"
