#!/usr/bin/env python3
"""The tree's checks read the files git tracks: beside files of one's own that git does not track
(the README's app.c at the top of the checkout, a scratch folder), check-layers,
check-opening-comments, check-layout-rows and run-tests' format phase pass. In the same tree
without .git (an unpacked archive) they read every file on disk instead, so that those files now
fail them, and a run says once, not once per check, that it reads the files on disk.

Everything runs in a temporary folder, on a small tree that keeps every rule, with the real
scripts copied into it; run-tests runs there with stand-ins for the package installer and cmake,
so that it stops at its first phase after the checks.

Usage: checked_files_test.py SOURCE_ROOT"""
import os
import shutil
import subprocess
import sys
import tempfile

CHECKS = ["check-layers", "check-opening-comments", "check-layout-rows"]
ON_DISK = "is no git checkout"  # the note of a run on the files on disk

# A tree every check passes: one component with its row, opening comments, clang-format's layout.
TREE = {
    "docs/architecture.md": "# Architecture\n\n## Layout\n\n`platform/`\n\n"
                            "| folder | holds |\n|---|---|\n| `clock` | time-outs and waits |\n",
    "platform/CMakeLists.txt": "add_subdirectory(clock)\n",
    "platform/clock/CMakeLists.txt": "vz_library(platform_clock STATIC SOURCES src/clock.cpp)\n",
    "platform/clock/include/platform/clock.h": "#pragma once\n// The process clock.\n"
                                               "int vz_now();\n",
    "platform/clock/src/clock.cpp": "// The process clock.\n#include \"platform/clock.h\"\n\n"
                                    "int vz_now() {\n    return 0;\n}\n",
}
# Files of one's own beside it, each breaking a check: app.c uses the platform from outside every
# folder of the layering, opens without a comment and is not laid out as clang-format lays it
# out; the scratch folder is a component without a row.
OWN = {
    "app.c": "#include \"platform/clock.h\"\nint main(void){return vz_now();}\n",
    "platform/scratch/src/try.cpp": "// A try.\nint vz_try() {\n    return 1;\n}\n",
}
# What each check names in the tree on disk.
NAMED = {"check-layers": "app.c:1: includes platform/clock/include/platform/clock.h",
         "check-opening-comments": "app.c: no opening comment",
         "check-layout-rows": "the component platform/scratch/ has no row"}


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def make_tree(source, base):
    """The small tree with the real checks, run-tests and the root .clang-format, the files of
    one's own beside it, and git's index holding the tree alone."""
    root = os.path.join(base, "checkout")
    write(root, TREE)
    scripts = os.path.join(root, "scripts")
    os.makedirs(scripts)
    for name in CHECKS + ["run-tests", "tracked_files.py"]:
        shutil.copy(os.path.join(source, "scripts", name), scripts)
    executable(os.path.join(scripts, "install-deps"), "#!/bin/sh\nexit 0\n")
    shutil.copy(os.path.join(source, ".clang-format"), root)
    subprocess.run(["git", "init", "-q", root], check=True)
    subprocess.run(["git", "-C", root, "add", "--", "."], check=True)
    write(root, OWN)
    return root


def run(command, env):
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check_runs(root, env, with_git):
    """Each check alone on the tree, then run-tests: with git's list all pass; on disk the
    files of one's own fail each check by name."""
    failures = []
    where = "beside untracked files" if with_git else "without .git"
    for check in CHECKS:
        status, out, err = run([sys.executable, os.path.join(root, "scripts", check), root], env)
        notes = err.count(ON_DISK)
        problem = None
        if with_git and (status != 0 or notes):
            problem = "does not pass on the tracked files alone"
        elif not with_git and (status != 1 or NAMED[check] not in out):
            problem = "does not read the files on disk (%r not named)" % NAMED[check]
        elif not with_git and notes != 1:
            problem = "says %d times that it reads the files on disk" % notes
        if problem:
            failures.append("%s %s: %s (exit %s)\n  stdout: %r\n  stderr: %r" % (
                check, where, problem, status, out[-600:], err[-600:]))
        else:
            print("ok: %s %s" % (check, where))
    return failures


def run_tests_stops_at(root, env, phase, notes_expected):
    """run-tests in the tree fails in `phase` (the first after the checks: cmake's stand-in
    fails), having said `notes_expected` times that it reads the files on disk."""
    status, out, err = run([os.path.join(root, "scripts", "run-tests")], env)
    expected = 'run-tests: the phase "%s" failed' % phase
    notes = (out + err).count(ON_DISK)
    if status == 0 or expected not in err or notes != notes_expected:
        return ["run-tests (%s expected to fail, %d notes): exit %s, %d notes\n  stdout: %r\n"
                "  stderr: %r" % (phase, notes_expected, status, notes, out[-800:], err[-1500:])]
    print("ok: run-tests reaches %s with %d notes" % (phase, notes_expected))
    return []


def main():
    usage = __doc__.split("\n\n")[-1]
    arguments = sys.argv[1:]
    if "-h" in arguments or "--help" in arguments:
        print(usage + "\n\n" + __doc__.split("\n\n")[0])
        return 0
    options = [a for a in arguments if a.startswith("-")]
    problem = None
    if options:
        problem = 'unknown option "%s"' % options[0]
    elif len(arguments) > 1:
        problem = 'unexpected argument "%s"' % arguments[1]
    elif not arguments:
        problem = "SOURCE_ROOT is needed"
    elif not os.path.isdir(os.path.join(arguments[0], "scripts")):
        problem = 'no checkout at "%s" (it has no scripts/)' % arguments[0]
    if problem:
        print("checked_files_test.py: %s\n%s" % (problem, usage), file=sys.stderr)
        return 2
    source = os.path.abspath(arguments[0])
    base = tempfile.mkdtemp(prefix="vz-checked-files-test-")
    try:
        tools = os.path.join(base, "tools")
        os.makedirs(tools)
        executable(os.path.join(tools, "cmake"), "#!/bin/sh\nexit 1\n")
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
        env.pop("VZ_FILES_ON_DISK_TOLD", None)
        root = make_tree(source, base)
        failures = check_runs(root, env, with_git=True)
        failures += run_tests_stops_at(root, env, "configure", 0)
        shutil.rmtree(os.path.join(root, ".git"))
        failures += check_runs(root, env, with_git=False)
        failures += run_tests_stops_at(root, env, "layers", 1)
        # Without the files of one's own the checks pass on disk, and a file the format phase
        # finds there out of clang-format's layout fails it: run-tests said it once for all.
        os.remove(os.path.join(root, "app.c"))
        shutil.rmtree(os.path.join(root, "platform", "scratch"))
        write(root, {"platform/clock/src/late.cpp": "// Late.\nint vz_late(){return 2;}\n"})
        failures += run_tests_stops_at(root, env, "format", 1)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
