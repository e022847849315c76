#!/usr/bin/env bash
# Built files carry neither the checkout's nor the build tree's path: not in their string
# constants (file names from __FILE__) and not in their debug information, which name both by
# their neutral names only (cmake/VzBuild.cmake).
#
#   build_paths_test.sh SOURCE_DIR BUILD_DIR FILE...
set -euo pipefail
source_dir="$1" build_dir="$2"
shift 2
failed=0
for file in "$@"; do
    found="$({ readelf -p .rodata "$file" 2>/dev/null || true
              readelf --debug-dump=info,line "$file" 2>/dev/null || true; } |
             grep -F -e "$source_dir" -e "$build_dir" | head -n 3 || true)"
    if [ -n "$found" ]; then
        echo "$file names the build machine's folders:" >&2
        echo "$found" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "no build path in $# files"
exit "$failed"
