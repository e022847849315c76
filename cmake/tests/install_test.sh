#!/usr/bin/env bash
# `cmake --install` of a built tree into a temporary prefix, which is then moved (the installed
# files must not depend on where they were installed): the layout, every public header compiling
# with the installed include folder alone, installed programs finding the installed plug-ins on
# their own, and two applications outside the tree - a C program through pkg-config and a CMake
# project through find_package - that link and run against the installed libraries.
set -uo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vz-install-test-XXXXXX")"
camsim_pid=""
cleanup() {
    [ -n "$camsim_pid" ] && kill "$camsim_pid" 2>/dev/null && wait "$camsim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
libraries=(vzcam acquire vz3dcamera vzxpeakfinder vzKroval vzTessoval vzcCameraLib)

cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"

for file in bin/camtest bin/camsim bin/vzc_camera_demo lib/libvzcam.so lib/libserlink.so \
    lib/vz/plugins/trundle.so lib/vz/plugins/tesk_k5_g9.so lib/vz/plugins/file.fgd \
    include/platform/export.h include/vzcam/vzcam.h include/vzcCameraLib/vzcCameraLib.h; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
for library in "${libraries[@]}"; do
    [ -e "$prefix/lib/pkgconfig/$library.pc" ] || fail "no pkg-config file for $library"
    [ -e "$prefix/lib/cmake/$library/${library}Config.cmake" ] || fail "no CMake package for $library"
done
# Test fixtures and test programs stay in the build tree.
[ -z "$(find "$prefix" -name 'vzfixture*' -o -name '*_tests')" ] || fail "test files installed"
# Installed programs and libraries find each other inside the prefix, never in the build tree.
while IFS= read -r elf; do
    runpath="$(readelf -d "$elf" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
    case "$runpath" in
    *"$build"*) fail "$elf looks for libraries in the build tree: $runpath" ;;
    esac
done < <(find "$prefix/bin" "$prefix/lib" -type f \( -perm -u+x -o -name '*.so' -o -name '*.fgd' \))

# Every public header on its own, with nothing but the installed include folder (and the
# system's Qt for the widget libraries' headers); the C headers also as C.
qt_flags="$(pkg-config --cflags Qt5Widgets 2>/dev/null) -fPIC"
while IFS= read -r header; do
    # shellcheck disable=SC2086
    echo "#include \"$header\"" | c++ -std=c++20 -fsyntax-only -I "$prefix/include" $qt_flags -x c++ - \
        >"$work/header.log" 2>&1 || fail "$header does not compile alone: $(head -3 "$work/header.log")"
done < <(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort)
for header in vzcCameraLib/vzcCameraLib.h vzKroval/vzKroval.h platform/export.h; do
    echo "#include \"$header\"" | cc -std=c11 -fsyntax-only -I "$prefix/include" -x c - \
        >"$work/header.log" 2>&1 || fail "$header does not compile as C: $(head -3 "$work/header.log")"
done

# A simulated conveyer controller on a pseudo-terminal, served by the installed camsim.
"$prefix/bin/camsim" trundle >"$work/camsim.out" 2>&1 &
camsim_pid=$!
for _ in $(seq 100); do
    grep -q '^SERLINK_PORTS=' "$work/camsim.out" && break
    sleep 0.1
done
ports="$(sed -n 's/^SERLINK_PORTS=//p' "$work/camsim.out")"
[ -n "$ports" ] || fail "the installed camsim did not start: $(cat "$work/camsim.out")"

# The installed camtest finds the installed plug-in of the camera without VZ_PLUGIN_PATH.
out="$(env -u VZ_PLUGIN_PATH SERLINK_PORTS="$ports" SERLINK_SIMULATED= "$prefix/bin/camtest" 0 CameraName 2>&1)"
grep -q '^Value: Conveyer Control$' <<<"$out" || fail "installed camtest: $out"

# A C program through pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
if cc -std=c11 -o "$work/c_consumer" "$here/consumer/consumer.c" \
    $(pkg-config --cflags --libs vzcCameraLib vzKroval) >"$work/cc.log" 2>&1; then
    out="$(LD_LIBRARY_PATH="$prefix/lib" "$work/c_consumer" 2>&1)"
    grep -q '^vzcCameraLib: ' <<<"$out" && grep -q '^vzKroval: version ' <<<"$out" ||
        fail "the pkg-config consumer: $out"
else
    fail "the pkg-config consumer does not build: $(head -5 "$work/cc.log")"
fi
[ "$(pkg-config --variable=includedir vzcam)" -ef "$prefix/include" ] ||
    fail "vzcam.pc names $(pkg-config --variable=includedir vzcam)"

# A CMake project through find_package: a C++ program reading the camera on the pseudo-terminal,
# and the C program again.
if cmake -S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/cmake.log" 2>&1 && cmake --build "$work/consumer" >>"$work/cmake.log" 2>&1; then
    out="$(VZ_PLUGIN_PATH="$prefix/lib/vz/plugins" SERLINK_PORTS="$ports" SERLINK_SIMULATED= \
        "$work/consumer/consumer" 2>&1)"
    for line in 'vzcam: Conveyer Control' 'acquire: frame 64 wide' 'vz3dcamera: version ' \
        'vzxpeakfinder: ' 'vzTessoval: version ' 'vzKroval: version '; do
        grep -q "^$line" <<<"$out" || fail "the CMake consumer lacks \"$line\": $out"
    done
    out="$("$work/consumer/c_consumer" 2>&1)"
    grep -q '^vzcCameraLib: ' <<<"$out" && grep -q '^vzKroval: version ' <<<"$out" ||
        fail "the CMake C consumer: $out"
else
    fail "the CMake consumer does not build: $(tail -20 "$work/cmake.log")"
fi

[ "$failures" = 0 ] || exit 1
echo "install: all checks passed"
