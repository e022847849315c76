#!/usr/bin/env python3
"""Checks that every built plug-in and driver leaves the process when its last handle is closed.

Usage: check_unload.py <manifest>  (the manifest of check_exports.py; only its modules are loaded)
A module that exports a GNU-unique symbol, or is otherwise marked to stay, is never unmapped by
dlclose. Modules linked to stay on purpose (-z nodelete) are skipped.
"""

import _ctypes
import ctypes
import os
import subprocess
import sys

RTLD_NOLOAD = 4  # glibc


def stays_on_purpose(path):
    out = subprocess.run(["readelf", "--dynamic", path], check=True, capture_output=True,
                         text=True).stdout
    return "NODELETE" in out


def still_loaded(path):
    try:
        handle = ctypes.CDLL(path, mode=os.RTLD_NOW | RTLD_NOLOAD)
    except OSError:
        return False
    _ctypes.dlclose(handle._handle)
    return True


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    checked = 0
    stuck = []
    with open(argv[1], encoding="utf-8") as manifest:
        entries = [line.rstrip("\n").split("\t") for line in manifest if line.strip()]
    for path, _, kind in entries:
        if kind != "module" or not os.path.exists(path) or stays_on_purpose(path):
            continue
        module = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        _ctypes.dlclose(module._handle)
        checked += 1
        if still_loaded(path):
            stuck.append(path)
    for path in stuck:
        print(f"FAIL {path} stays loaded after its last dlclose")
    print(f"{checked} modules loaded and closed, {len(stuck)} stayed loaded")
    if checked == 0:
        print("no module of the manifest is built")
        return 1
    return 1 if stuck else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
