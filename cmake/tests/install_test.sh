#!/usr/bin/env bash
# `cmake --install` of a built tree into a temporary prefix, which is then moved, and everything
# after that runs from the prefix alone: in a mount namespace of its own where the source and
# build trees are hidden (and a network namespace of its own for the simulated GigE camera), as
# root or in a user namespace of its own; where neither can be had, with a note that the trees
# stay visible. Every installed program's command line is checked against one table. Checked: the
# layout and that nothing test-only is installed (no test file, no exported test name, no test
# header, no header or name of a library the build lists as test code, no test fixture camera in
# camtest); every installed program and library finds the libraries it needs;
# every public header compiles with the installed include folder alone, the C headers also as C;
# installed programs on simulated devices (camtest, vzc_camera_demo, the HALCON package's demo,
# zentavo's translations and camera libraries, VZ3DSuite's help book); and applications outside
# the tree - a C or C++ program per package through pkg-config and through find_package, each
# linking that package alone, and one program linking vzcam, vz3dcamera and vzcCameraLib together
# in both orders, also with link-time optimisation, a program bound the way older headers did, a
# program on the feature dialog's integer rows as they have always been called, and the README's
# program built in a folder of its own through pkg-config and CMake as the README prints it.
#
# Usage: install_test.sh BUILD_TREE
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${2:-}" != "--from-prefix" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/vz-install-test-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    mv "$work/staged" "$work/prefix"
    # What the run needs from the source tree, copied before the tree is hidden.
    cp -r "$here/consumer" "$work/consumer-src"
    cp "${BASH_SOURCE[0]}" "$work/install_test.sh"
    # The test code of the build, by what it is (the build's list of test libraries): the
    # headers of their header folders, as installed paths, and the names they define.
    : >"$work/test-headers"
    : >"$work/test-names"
    while IFS=$'\t' read -r _ file dirs; do
        IFS=';' read -ra folders <<<"$dirs"
        for folder in "${folders[@]}"; do
            [ -d "$folder" ] && (cd "$folder" && find . -name '*.h' -o -name '*.hpp') |
                sed 's|^\./||' >>"$work/test-headers"
        done
        # An archive holds the test library's own objects alone (a shared one also what it
        # links statically, product code among it).
        [ "${file%.a}" != "$file" ] && [ -f "$file" ] && nm --defined-only -C "$file" 2>/dev/null |
            awk '$2 ~ /^[TDBRG]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' >>"$work/test-names"
    done <"$build/test-code.txt"
    [ -s "$work/test-headers" ] || { echo "FAIL: no test header listed in $build/test-code.txt"; exit 1; }
    source_root="$(cd "$here/../.." && pwd)"
    cp "$source_root/README.md" "$work/README.md"
    cp "$source_root/sdk-gui/VZFeatureBrowserWidget/tests/consumer/feature_int_rows.cpp" \
        "$work/consumer-src/"
    # As root, or as a normal user in a user namespace of its own where the kernel allows one.
    if [ "$(id -u)" = 0 ] && unshare --mount --net true 2>/dev/null; then
        unshare --mount --net bash "$work/install_test.sh" "$build" --from-prefix "$work" \
            "$source_root"
    elif unshare --user --map-root-user --mount --net true 2>/dev/null; then
        unshare --user --map-root-user --mount --net bash "$work/install_test.sh" "$build" \
            --from-prefix "$work" "$source_root"
    else
        echo "note: no mount and network namespace - the source and build trees stay visible" \
            "to the run"
        bash "$work/install_test.sh" "$build" --from-prefix "$work" ""
    fi
    exit $?
fi

work="$3"
hide="$4"
prefix="$work/prefix"
if [ -n "$hide" ]; then
    mount -t tmpfs -o size=1m,mode=0755 vz-hidden "$hide" || { echo "FAIL: cannot hide $hide"; exit 1; }
    if [ -d "$build" ]; then
        mount -t tmpfs -o size=1m,mode=0755 vz-hidden "$build" ||
            { echo "FAIL: cannot hide $build"; exit 1; }
    fi
    ip link set lo up
fi

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        # A traced program first, then its tracer.
        for child in $(pgrep -P "$pid"); do
            kill "$child" 2>/dev/null
        done
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Waits (at most 60 s, in short steps: programs start slowly under a system-call trace on a
# loaded machine) until `command...` succeeds.
wait_until() {
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# Per-user files of the programs go to the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
export VZ_SYSTEM_CONFIG_DIR="$work/home/system"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$VZ_SYSTEM_CONFIG_DIR"
unset VZ_PLUGIN_PATH LD_LIBRARY_PATH
c_libraries=(serlink vzcam vzKroval vzTessoval vzcCameraLib)
cpp_libraries=(acquire vz3dcamera vzxpeakfinder)

# --- Layout.
for file in bin/camtest bin/camsim bin/vzc_camera_demo bin/velzora_c_demo bin/zentavo \
    bin/VZ3DSuite lib/libvzcam.so lib/libserlink.so lib/libVelzoraPackagec.so \
    lib/vz/plugins/trundle.so lib/vz/plugins/tesk_k5_g9.so lib/vz/plugins/file.fgd \
    lib/vz/plugins/libVelzoraPackage.so lib/vz/plugins/usb2/norrel_b3q_g12_y.so \
    lib/vz/plugins/usb2/kestov_n7_g3_y.so share/zentavo/Zentavo_en.qm share/zentavo/Zentavo_de.qm \
    share/vz/VZ3DSuite.htb share/vz/tesk_k5_g9_wdr.xrc share/vz/vz-sim-camera.xml \
    include/platform/export.h include/vzcam/vzcam.h include/vzcCameraLib/vzcCameraLib.h; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
for library in "${c_libraries[@]}" "${cpp_libraries[@]}"; do
    [ -e "$prefix/lib/pkgconfig/$library.pc" ] || fail "no pkg-config file for $library"
    [ -e "$prefix/lib/cmake/$library/${library}Config.cmake" ] || fail "no CMake package for $library"
done
for library in "${cpp_libraries[@]}"; do
    grep -q '^Description: .*C++ only' "$prefix/lib/pkgconfig/$library.pc" ||
        fail "$library.pc does not say it is C++ only"
done
# Test fixtures, doubles and test programs stay in the build tree.
test_only="$(find "$prefix" \( -name 'vzfixture*' -o -name 'dynload_fixture*' -o -name '*_tests' \
    -o -name '*double*' -o -name '*walkthrough*' -o -name 'sdkgui_host' -o -name 'libvzguiscript.so' \
    -o -name 'zentavo_fake*' \) -print)"
[ -z "$test_only" ] || fail "test files installed: $test_only"
# Nor their names and headers: no installed library, plug-in or driver exports a name in which
# "testing" is a word (vazi::testing::..., a C hook vz_testing_...), and no header of test code
# is installed, by its name or by a testing namespace it opens.
while IFS= read -r library; do
    names="$(nm -D --defined-only -C "$library" 2>/dev/null |
        grep -E '(^|[^A-Za-z0-9])testing([^A-Za-z0-9]|$)' | head -3 | cut -c1-160)"
    [ -z "$names" ] || fail "${library#"$prefix/"} exports test code: $names"
done < <(find "$prefix/lib" -type f \( -name '*.so' -o -name '*.so.*' -o -name '*.fgd' \))
test_headers="$(find "$prefix/include" -iname '*testing*' -print
    grep -rlE 'namespace[^;{]*(^|[^A-Za-z0-9_])testing([^A-Za-z0-9_]|$)' "$prefix/include")"
[ -z "$test_headers" ] || fail "headers of test code installed: $test_headers"
# Nor what the test libraries are, whatever their names say: a header of their header folders,
# or a name one of them defines.
while IFS= read -r header; do
    [ ! -e "$prefix/include/$header" ] || fail "header of a test library installed: include/$header"
done <"$work/test-headers"
sort -u "$work/test-names" >"$work/test-names.sorted"
while IFS= read -r library; do
    names="$(nm -D --defined-only -C "$library" 2>/dev/null |
        awk '$2 ~ /^[TDBRG]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); sub(/@.*/, ""); print }' |
        sort -u | comm -12 - "$work/test-names.sorted" | head -3 | cut -c1-160)"
    [ -z "$names" ] || fail "${library#"$prefix/"} exports names of a test library: $names"
done < <(find "$prefix/lib" -type f \( -name '*.so' -o -name '*.so.*' -o -name '*.fgd' \))

# --- Every installed program on the one command-line convention: --help gives the usage on
# standard output and 0, an unknown option 2 with the option named, and where what it works on
# is missing (no simulated devices, no display) it fails with a message that names the next step.
# A program that makes its own simulated devices runs whole from the prefix instead (the runs side
# by side), ending with its summary line.
# Fields: program | environment of the run | its arguments | its exit code | what it must say.
no_display="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
no_ports="env SERLINK_PORTS= SERLINK_SIMULATED="
programs_table="
camtest|$no_ports||1|SERLINK_SIMULATED=tesk_k5_g9
camsim|||2|camsim --list
vzc_camera_demo|||1|VZ_GEV_SIMULATED=1
velzora_c_demo|$no_ports||1|SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo
velzora_cppxl_demo|$no_ports||1|SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo
vzconfig_demo|$no_ports||1|SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo
halvusb_demo|env VZ_USB2_SIMULATED=two||2|VZ_USB2_SIMULATED='two' is not a number of simulated boards
usb2board_demo|env VZ_USB2_SIMULATED=-1||2|VZ_USB2_SIMULATED='-1' is not a number of simulated boards
usb2grab_demo|env VZ_USB2_SIMULATED=17||2|VZ_USB2_SIMULATED='17' is not a number of simulated boards
zentavo|$no_display||1|run it under xvfb-run -a
VZ3DSuite|$no_display||1|run it under xvfb-run -a
VZViewer|$no_display||1|run it under xvfb-run -a
VZ_Tavrin|$no_display||1|run it under xvfb-run -a
KLXFinder|$no_display||1|run it under xvfb-run -a
KR7Evaluator|$no_display||1|run it under xvfb-run -a
gige3d_demo|||0|gige3d_demo: 10 frames, 640 profile points match
vazi_layer_demo|||0|vazi_layer_demo: 16 checks ok
vzdevice_demo|||0|image, configuration and XML saved
klxfinder_demo|||0|klxfinder_demo: 3 boxes, 1 serial servers, IP change, reset, BOOTP and update ok
tavrin_stream_demo|||0|18 images saved
tavrin_player_demo|||0|tavrin_player_demo: 10 steps ok
vzfg_demo|||0|vzfg_demo: 4 back ends, 100 images each, 0 lost"
listed=" $(cut -d'|' -f1 <<<"$programs_table" | tr '\n' ' ') "
for program in "$prefix"/bin/*; do
    name="$(basename "$program")"
    [[ "$listed" == *" $name "* ]] || fail "$name is installed but not in the command-line table"
done
while IFS='|' read -r name environment arguments code hint; do
    [ -n "$name" ] || continue
    program="$prefix/bin/$name"
    [ -x "$program" ] || { fail "$name is in the command-line table but not installed"; continue; }
    out="$(timeout 60 "$program" --help 2>/dev/null)"
    status=$?
    [ "$status" = 0 ] && [[ "$out" == "Usage: $name"* ]] ||
        fail "$name --help: exit $status, standard output: $(head -2 <<<"$out")"
    # An offscreen platform, so that the Qt programs reach their check after the toolkit's.
    out="$(QT_QPA_PLATFORM=offscreen timeout 60 "$program" --frobnicate 2>&1 >/dev/null)"
    status=$?
    [ "$status" = 2 ] && grep -qF "$name: unknown option \"--frobnicate\"" <<<"$out" ||
        fail "$name --frobnicate: exit $status, standard error: $(head -2 <<<"$out")"
    mkdir -p "$work/runs/$name"
    # shellcheck disable=SC2086
    (cd "$work/runs/$name" && timeout 120 $environment "$program" $arguments >out 2>&1
     echo $? >status) &
done <<<"$programs_table"
wait
while IFS='|' read -r name environment arguments code hint; do
    [ -n "$name" ] && [ -x "$prefix/bin/$name" ] || continue
    status="$(cat "$work/runs/$name/status")"
    grep -qF -- "$hint" "$work/runs/$name/out" && [ "$status" = "$code" ] ||
        fail "$name ${environment:+($environment) }ended with $status (wanted $code) without \"$hint\": $(tail -3 "$work/runs/$name/out")"
done <<<"$programs_table"

# --- The variables that select simulated devices: a value one does not take is refused by name
# with 2 before anything starts, also by a GUI program without a display.
while IFS='|' read -r name variable; do
    out="$(env -u DISPLAY "$variable" timeout 60 "$prefix/bin/$name" 2>&1 >/dev/null)"
    status=$?
    [ "$status" = 2 ] && grep -qF "$name: ${variable%%=*}='${variable#*=}' is not " <<<"$out" ||
        fail "$name with $variable: exit $status, standard error: $(head -2 <<<"$out")"
done <<<"vzc_camera_demo|VZ_GEV_SIMULATED=yes
VZViewer|VZ_U3V_SIMULATED=abc
VZ_Tavrin|VZ_GEV_SIMULATED=on
VZ3DSuite|VZ_CAM3D_MODEL=F9
camtest|VZ_CAM3D_MODEL=f4
zentavo|VZ_USB2_SIMULATED=two"
# 0 is each variable's off: the program goes on as without it, to what it says when it finds
# nothing (no camera, no display).
while IFS='|' read -r name variable hint; do
    out="$($no_display "$variable" timeout 60 "$prefix/bin/$name" 2>&1)"
    status=$?
    [ "$status" = 1 ] && grep -qF -- "$hint" <<<"$out" &&
        ! grep -qF "${variable%%=*}='0' is not" <<<"$out" ||
        fail "$name with $variable: exit $status (wanted 1 with \"$hint\"): $(head -2 <<<"$out")"
done <<<"vzc_camera_demo|VZ_GEV_SIMULATED=0|VZ_GEV_SIMULATED=1
VZViewer|VZ_U3V_SIMULATED=0|run it under xvfb-run -a
zentavo|VZ_USB2_SIMULATED=0|run it under xvfb-run -a
VZ3DSuite|VZ_CAM3D_MODEL=0|run it under xvfb-run -a"

# --- Every installed program, library, plug-in and driver finds the libraries it links.
while IFS= read -r elf; do
    runpath="$(readelf -d "$elf" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
    case "$runpath" in
    *"$build"* | *"${hide:-/nonexistent}"*) fail "$elf looks for libraries in a source or build tree: $runpath" ;;
    esac
    missing="$(ldd "$elf" 2>/dev/null | grep 'not found')"
    [ -z "$missing" ] || fail "${elf#"$prefix/"} lacks: $(echo $missing)"
done < <(find "$prefix/bin" "$prefix/lib" -type f \( -perm -u+x -o -name '*.so' -o -name '*.fgd' \))

# --- Every public header on its own, with nothing but the installed include folder (and the
# system's Qt for the widget libraries' headers); the flat C headers also as C.
# The headers are compiled side by side: one at a time this is the longest part of the test.
qt_flags="$(pkg-config --cflags Qt5Widgets 2>/dev/null) -fPIC"
compile_alone() { # header
    local out
    # shellcheck disable=SC2086
    out="$(echo "#include \"$1\"" | c++ -std=c++20 -fsyntax-only -I "$prefix/include" $qt_flags \
        -x c++ - 2>&1)" || echo "$1 does not compile alone: $(head -3 <<<"$out" | tr "\n" " ")"
}
export -f compile_alone
export prefix qt_flags
(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort) |
    xargs -d '\n' -P "$(nproc)" -I{} bash -c 'compile_alone "$1"' _ {} >"$work/headers.log"
while IFS= read -r problem; do
    fail "$problem"
done <"$work/headers.log"
# The README lists these as the headers that compile as C.
for header in vzcam/vzcam.h skarvo/skarvo.h camera/device_access.h platform/serlink.h \
    vzcCameraLib/vzcCameraLib.h vzKroval/vzKroval.h tessoval/vzTessoval.h vzConfig/vzConfig.h \
    vzfg/vzFg.h halcon/halconc.h halcon/hbase.h halcon/hdatabase.h halcon/hpackage.h \
    platform/export.h platform/symbol_version.h; do
    for standard in c99 c11; do
        echo "#include \"$header\"" |
            cc -std=$standard -Wall -Wextra -Werror -fsyntax-only -I "$prefix/include" -x c - \
                >"$work/header.log" 2>&1 ||
            fail "$header does not compile as $standard: $(head -3 "$work/header.log")"
    done
done

# --- The test fixtures' cameras are the tests' own, whose plug-ins are not installed: the
# installed camtest names vzfixture as no device it offers and lists no port for it.
out="$(SERLINK_PORTS= SERLINK_SIMULATED=vzfixture,trundle timeout 60 "$prefix/bin/camtest" 0 2>&1)"
grep -qF '"vzfixture"' <<<"$out" && grep -q '^Number of Ports: 1$' <<<"$out" &&
    ! grep -qF 'Simulated camera (vzfixture)' <<<"$out" ||
    fail "the installed camtest offers the test fixture vzfixture: $(head -5 <<<"$out")"

# --- A simulated model camera and the conveyer controller on pseudo-terminals, served by the
# installed camsim; the installed camtest finds the camera's plug-in without VZ_PLUGIN_PATH.
"$prefix/bin/camsim" tesk_k5_g9 trundle >"$work/camsim.out" 2>&1 &
pids+=($!)
wait_until grep -q '^SERLINK_PORTS=' "$work/camsim.out"
ports="$(sed -n 's/^SERLINK_PORTS=//p' "$work/camsim.out")"
[ -n "$ports" ] || fail "the installed camsim did not start: $(cat "$work/camsim.out")"
export SERLINK_PORTS="$ports" SERLINK_SIMULATED=
out="$("$prefix/bin/camtest" 0 CameraName 2>&1)"
grep -q '^Value: .*K5' <<<"$out" || fail "installed camtest on the model camera: $out"
out="$("$prefix/bin/camtest" 1 CameraName 2>&1)"
grep -q '^Value: Conveyer Control$' <<<"$out" || fail "installed camtest on the conveyer: $out"

# --- The simulated GigE camera: its description from the prefix's share/vz.
mkdir -p "$work/frames"
out="$(VZ_GEV_SIMULATED=1 timeout 120 "$prefix/bin/vzc_camera_demo" -n 2 -o "$work/frames" \
    sn,VZSIM0001 2>&1)" || fail "installed vzc_camera_demo on the simulated camera: $out"

# --- The HALCON package's C interface finds the package in the plug-in folder.
out="$(timeout 120 "$prefix/bin/velzora_c_demo" 2>&1)" || fail "installed velzora_c_demo: $out"

# --- zentavo (simulated board) finds its camera libraries and translations in the prefix, and
# VZ3DSuite its help book (F1), on a display of their own.
display=""
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v strace >/dev/null; then
    for n in $(seq 140 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
fi
if [ -n "$display" ]; then
    # -noreset: a client that comes while the server resets after the last one left is refused.
    Xvfb "$display" -nolisten tcp -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
    pids+=($!)
    wait_until [ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start on $display"
    export DISPLAY="$display"
    # An open that succeeded of a file under the prefix (an extended pattern), in the system-call
    # trace `log`.
    opened() { grep -qE "\"$prefix/$2\", O_RDONLY[^)]*\) = [0-9]" "$1"; }

    mkdir -p "$work/zentavo"
    (cd "$work/zentavo" && VZ_USB2_SIMULATED=1 exec strace -f -qq -e trace=openat \
        -o "$work/zentavo.trace" "$prefix/bin/zentavo" >"$work/zentavo.out" 2>&1) &
    pids+=($!)
    wait_until opened "$work/zentavo.trace" 'share/zentavo/Zentavo_en\.qm' ||
        fail "the installed zentavo did not read its translation: $(tail -3 "$work/zentavo.out")"
    wait_until opened "$work/zentavo.trace" 'lib/vz/plugins/usb2/+norrel_b3q_g12_y\.so' ||
        fail "the installed zentavo did not open its camera libraries: $(tail -3 "$work/zentavo.out")"

    (cd "$work" && exec strace -f -qq -e trace=openat -o "$work/suite.trace" \
        "$prefix/bin/VZ3DSuite" >"$work/suite.out" 2>&1) &
    pids+=($!)
    suite_window() { xdotool search --onlyvisible --name '^VZ3DSuite' 2>/dev/null | head -1; }
    suite_shown() { [ -n "$(suite_window)" ]; }
    wait_until suite_shown || fail "the installed VZ3DSuite showed no window"
    window="$(suite_window)"
    if [ -n "$window" ]; then
        xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
        xdotool key --window "$window" F1
        wait_until opened "$work/suite.trace" 'share/vz/VZ3DSuite\.htb' ||
            fail "the installed VZ3DSuite did not open its help book: $(tail -3 "$work/suite.out")"
        wait_until xdotool search --onlyvisible --name '^Help: ' >/dev/null ||
            fail "the installed VZ3DSuite shows no help window on F1"
    fi
else
    echo "note: no Xvfb, xdotool or strace - zentavo and VZ3DSuite not started"
fi

# --- Applications outside the tree, built and run as the README prints them: through pkg-config
# (whose Libs give the program a run path to the prefix's libraries) and through the CMake
# packages, without LD_LIBRARY_PATH; the libraries find their plug-ins beside themselves.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --variable=includedir vzcam)" -ef "$prefix/include" ] ||
    fail "vzcam.pc names $(pkg-config --variable=includedir vzcam)"
src="$work/consumer-src"
# The line each consumer prints when it works.
expected() {
    case "$1" in
    serlink) echo '^serlink: 2 ports, port 0 ' ;;
    vzcam) echo '^vzcam: .*K5' ;;
    vzKroval) echo '^vzKroval: version [0-9]' ;;
    vzTessoval) echo '^vzTessoval: version [0-9]' ;;
    vzcCameraLib) echo '^vzcCameraLib: [A-Za-z]' ;;
    acquire) echo '^acquire: frame 64 wide$' ;;
    vz3dcamera) echo '^vz3dcamera: refused: ' ;;
    vzxpeakfinder) echo '^vzxpeakfinder: a null handle gives ' ;;
    esac
}
check_run() { # name program [environment...]
    local name="$1" program="$2"
    shift 2
    local out
    out="$(env "$@" "$program" 2>&1)"
    grep -q "$(expected "$name")" <<<"$out" || fail "$(basename "$program") ($name): $out"
}
mkdir -p "$work/pc"
for library in "${c_libraries[@]}" "${cpp_libraries[@]}"; do
    if [ -e "$src/c_$library.c" ]; then
        compiler=(cc -std=c11 -Wall -Wextra -Werror "$src/c_$library.c")
    else
        compiler=(c++ -std=c++20 -Wall -Wextra -Werror "$src/cpp_$library.cpp")
    fi
    # shellcheck disable=SC2046
    if "${compiler[@]}" -o "$work/pc/$library" $(pkg-config --cflags --libs "$library") \
        >"$work/pc/$library.log" 2>&1; then
        check_run "$library" "$work/pc/$library"
    else
        fail "the pkg-config consumer of $library does not build: $(head -5 "$work/pc/$library.log")"
    fi
done

if cmake -S "$src" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/cmake.log" 2>&1 && cmake --build "$work/consumer" >>"$work/cmake.log" 2>&1; then
    for library in "${c_libraries[@]}"; do
        check_run "$library" "$work/consumer/c_$library"
    done
    for library in "${cpp_libraries[@]}"; do
        check_run "$library" "$work/consumer/cpp_$library"
    done
else
    fail "the CMake consumers do not build: $(tail -20 "$work/cmake.log")"
fi

# vzcam, vz3dcamera and vzcCameraLib in one program, linked in both orders: each call reaches the
# library whose header it was compiled with, though two of them export `vzGetErrorString`.
check_together() { # program [environment...]
    local program="$1" out status
    shift
    out="$(env "$@" "$program" 2>&1)"
    status=$?
    [ "$status" = 0 ] && grep -qx 'vzcCameraLib: CONNECT_CAMERA_NOT_FOUND' <<<"$out" &&
        grep -qx 'vzcam: Communication timeout' <<<"$out" &&
        grep -q '^vz3dcamera: .*vzDeviceOpen.*: [A-Za-z]' <<<"$out" ||
        fail "$(basename "$(dirname "$program")")/$(basename "$program"): vzcam, vz3dcamera and" \
            "vzcCameraLib together (exit $status): $out"
}
# Built plainly, with GCC's link-time optimisation and with clang's and lld's where they are
# installed: each call keeps its binding.
toolchains=("cc c++|" "cc c++|-flto")
if command -v clang >/dev/null && command -v clang++ >/dev/null && command -v ld.lld >/dev/null; then
    toolchains+=("clang clang++|-flto -fuse-ld=lld")
fi
for toolchain in "${toolchains[@]}"; do
    read -r c_compiler cxx_compiler <<<"${toolchain%%|*}"
    flags="${toolchain#*|}"
    variant="$c_compiler${flags:+ $flags}"
    tag="$(tr -c 'A-Za-z0-9\n' - <<<"$variant")" # for file names; env reads a name with = as a setting
    object="$work/pc/together_cameralib-$tag.o"
    # shellcheck disable=SC2046,SC2086
    if ! "$c_compiler" -std=c11 $flags -c -o "$object" "$src/together_cameralib.c" \
        $(pkg-config --cflags vzcCameraLib) >>"$work/pc/together.log" 2>&1; then
        fail "vzcCameraLib's part of the program on three libraries does not compile ($variant):" \
            "$(tail -5 "$work/pc/together.log")"
        continue
    fi
    for order in "vzcCameraLib vz3dcamera vzcam" "vzcam vz3dcamera vzcCameraLib"; do
        name="together-${order%% *}-first-$tag"
        # shellcheck disable=SC2046,SC2086
        if "$cxx_compiler" -std=c++20 $flags -o "$work/pc/$name" "$src/together.cpp" "$object" \
            $(pkg-config --cflags --libs $order) -ldl >>"$work/pc/together.log" 2>&1; then
            check_together "$work/pc/$name" SERLINK_PORTS=/dev/null
        else
            fail "the program on $order does not build ($variant): $(tail -5 "$work/pc/together.log")"
        fi
    done
done

# A program built before the headers named the aliases: its calls name the plain name under the
# library's version, and still reach vzcCameraLib in a program that links vzcam first.
# shellcheck disable=SC2046
if cc -std=c11 -o "$work/pc/old_binding" "$src/old_binding.c" \
    $(pkg-config --cflags --libs vzcam vzcCameraLib) >"$work/pc/old_binding.log" 2>&1; then
    readelf --dyn-syms -W "$work/pc/old_binding" | grep -q ' vzGetErrorString@VZC_1 ' ||
        fail "old_binding does not call vzGetErrorString@VZC_1"
    out="$("$work/pc/old_binding" 2>&1)" && grep -qx 'vzcCameraLib: CONNECT_CAMERA_NOT_FOUND' <<<"$out" ||
        fail "a program bound to vzGetErrorString@VZC_1: $out"
else
    fail "old_binding does not build: $(tail -5 "$work/pc/old_binding.log")"
fi
for program in together together_reversed; do
    [ -x "$work/consumer/$program" ] && check_together "$work/consumer/$program" SERLINK_PORTS=/dev/null
done
# CMake's own link-time optimisation (INTERPROCEDURAL_OPTIMIZATION) of the same program.
for program in together_lto together_reversed_lto; do
    if [ -x "$work/consumer/$program" ]; then
        check_together "$work/consumer/$program" SERLINK_PORTS=/dev/null
    else
        fail "the CMake consumer $program was not built"
    fi
done

# A program on the feature dialog's library that adds integer rows with the arguments the facade
# and the widget have always taken: it calls those forms by name, loads and finds both rows.
# shellcheck disable=SC2046
if c++ -std=c++20 -fPIC -o "$work/pc/feature_int_rows" "$src/feature_int_rows.cpp" \
    -I "$prefix/include" $(pkg-config --cflags --libs Qt5Widgets) -L "$prefix/lib" \
    -Wl,-rpath,"$prefix/lib" -lVZFeatureBrowserWidget -lvzpropertyeditor \
    >"$work/pc/feature_int_rows.log" 2>&1; then
    called="$(nm -D --undefined-only "$work/pc/feature_int_rows" | c++filt | grep 'addIntFeature')"
    grep -q 'CameraFeatureBrowser::addIntFeature(.*TYPE_SELECTOR)' <<<"$called" &&
        grep -q 'CameraFeatureWidget::addIntFeature(.*TYPE_SELECTOR)' <<<"$called" ||
        fail "feature_int_rows does not call the integer rows' forms without a display base: $called"
    out="$(QT_QPA_PLATFORM=offscreen timeout 60 "$work/pc/feature_int_rows" 2>&1)"
    grep -qx 'VZFeatureBrowserWidget: Width 640 \[0, 1000\] step 8 base 10; Height 480 \[0, 2000\] step 2 base 10' <<<"$out" ||
        fail "a program on the integer rows' forms without a display base: $out"
else
    fail "feature_int_rows does not build: $(tail -5 "$work/pc/feature_int_rows.log")"
fi

# The README's program, saved with its CMakeLists.txt in a folder of its own and built there by
# the README's own command lines, its prefix "$HOME/vz" standing for this one: through pkg-config
# with nothing added by hand and through find_package(vzcam). Both name the camera on port 0.
readme="$work/README.md"
fenced() { # language: the README's first block of it
    awk -v language="$1" '$0 == "```" language { inside = 1; next }
        inside && /^```/ { exit } inside { print }' "$readme"
}
app="$HOME/app"
mkdir -p "$app"
fenced c >"$app/app.c"
fenced cmake >"$app/CMakeLists.txt"
ln -sfn "$prefix" "$HOME/vz"
for route in "cc app.c " "cmake -S . "; do
    line="$(grep -m1 -F "    $route" "$readme" | sed 's/^    //')"
    if [ ! -s "$app/app.c" ] || [ ! -s "$app/CMakeLists.txt" ] || [ -z "$line" ]; then
        fail "the README holds no C program, CMakeLists.txt or \"$route...\" line to build it"
        continue
    fi
    (cd "$app" && bash -c "$line") >"$work/app-build.log" 2>&1 ||
        fail "the README's \"$line\" does not build its program: $(tail -5 "$work/app-build.log")"
done
for program in "$app/app" "$app/build/app"; do
    out="$(cd "$app" && timeout 60 "$program" 2>&1)"
    grep -q '^camera on port 0: .*K5' <<<"$out" || fail "the README's program ($program): $out"
done

[ "$failures" = 0 ] || exit 1
echo "install: all checks passed"
