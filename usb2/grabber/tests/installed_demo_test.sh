#!/usr/bin/env bash
# The installed usb2grab_demo, run from a temporary prefix alone: `cmake --install` of the built
# tree, the prefix moved, then (as root) in a mount namespace of its own where the source and
# build trees are hidden, so that the camera libraries can only come from the prefix.
#
# Usage: installed_demo_test.sh BUILD_TREE SOURCE_TREE
set -uo pipefail
build="$(cd "$1" && pwd)"
source_root="$(cd "$2" && pwd)"

if [ "${3:-}" != "--from-prefix" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/vz-usb2grab-installed-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    mv "$work/staged" "$work/prefix"
    cp "${BASH_SOURCE[0]}" "$work/test.sh"
    if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
        unshare --mount bash "$work/test.sh" "$build" "$source_root" --from-prefix "$work" hide
    else
        echo "note: not root - the source and build trees stay visible to the run"
        bash "$work/test.sh" "$build" "$source_root" --from-prefix "$work" ""
    fi
    exit $?
fi

work="$4"
prefix="$work/prefix"
if [ -n "${5:-}" ]; then
    for tree in "$source_root" "$build"; do
        [ -d "$tree" ] || continue
        mount -t tmpfs -o size=1m,mode=0755 vz-hidden "$tree" || { echo "FAIL: cannot hide $tree"; exit 1; }
    done
fi
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME"
unset VZ_PLUGIN_PATH LD_LIBRARY_PATH VZ_USB2_SIMULATED

out="$("$prefix/bin/usb2grab_demo" --mcf "$work" 2>&1)"
rc=$?
last="$(printf '%s\n' "$out" | tail -n 1)"
expected="usb2grab_demo: 2 libraries, 20 pictures, .mcf round trip ok, dialog tabs 6 and 5"
if [ "$rc" != 0 ] || [ "$last" != "$expected" ]; then
    echo "FAIL: the installed usb2grab_demo ended with $rc:"
    printf '%s\n' "$out"
    exit 1
fi
for file in norrel_b3q_g12_y.mcf kestov_n7_g3_y.mcf; do
    [ -s "$work/$file" ] || { echo "FAIL: no $file saved"; exit 1; }
done
echo "the installed usb2grab_demo ran from $prefix: $last"
