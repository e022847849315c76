#!/usr/bin/env bash
# Built files carry neither the checkout's nor the build tree's path: not in their string
# constants (file names from __FILE__) and not in their debug information, which name both by
# their neutral names only (cmake/VzBuild.cmake).
#
#   build_paths_test.sh [--sanitized] SOURCE_DIR BUILD_DIR FILE...
#
# With --sanitized (a sanitizer build) a string constant that is nothing but the path of one of
# the tree's C or C++ files is the sanitizers' own: AddressSanitizer's module name and
# UndefinedBehaviorSanitizer's source locations, which GCC writes unmapped. Any other string
# naming the folders still fails, and the debug information is read whole.
set -euo pipefail
sanitized=0
if [ "${1:-}" = "--sanitized" ]; then
    sanitized=1
    shift
fi
source_dir="$1" build_dir="$2"
shift 2
# A string of readelf's listing ("  [  1f0]  TEXT") that only names a C or C++ file of the tree.
sanitizer_location() {
    local text="${1#*]  }"
    [[ "$text" =~ ^(${source_dir//./\\.}|${build_dir//./\\.})/[^[:space:]]+\.(c|cc|cpp|h|hpp|inc)$ ]]
}
failed=0
for file in "$@"; do
    strings_found="$(readelf -p .rodata "$file" 2>/dev/null |
                     grep -F -e "$source_dir" -e "$build_dir" || true)"
    if [ "$sanitized" = 1 ] && [ -n "$strings_found" ]; then
        kept=""
        while IFS= read -r line; do
            sanitizer_location "$line" || kept+="$line"$'\n'
        done <<<"$strings_found"
        strings_found="${kept%$'\n'}"
    fi
    debug_found="$(readelf --debug-dump=info,line "$file" 2>/dev/null |
                   grep -F -e "$source_dir" -e "$build_dir" || true)"
    found="$(printf '%s\n%s\n' "$strings_found" "$debug_found" | sed '/^$/d' | head -n 3)"
    if [ -n "$found" ]; then
        echo "$file names the build machine's folders:" >&2
        echo "$found" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "no build path in $# files"
exit "$failed"
