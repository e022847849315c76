#!/usr/bin/env python3
"""Every script of scripts/ (and of scripts/tests/) keeps the programs' command-line convention:
-h and --help print "Usage: ..." on standard output and end with 0; an unknown option, an
argument too many, a missing folder or an unknown part is refused by name on standard error with
2. None of these runs anything: the tools the scripts start (cmake, ctest, sudo, apt-get, Xvfb,
...) are stand-ins that note every call, and neither the current folder nor the checkout gains a
file. A script without a row in SCRIPTS fails the test, so that a new script is checked too.
Beyond the table: install-deps for a normal user without sudo names what is missing and how to
install it; run-tests names the phase that failed; the Ctrl-C test of run-demo fails on a demo
that fails at once and on a folder without a checkout; CI's .ci/run passes its arguments to
run-tests.

Usage: scripts_command_line_test.py SOURCE_ROOT"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The tools a script could start: each stand-in writes its name to the log and fails.
TOOLS = ["cmake", "ctest", "ninja", "make", "sudo", "apt-get", "localedef", "Xvfb", "openbox",
         "unshare", "ip", "xdotool", "arv-fake-gv-camera-0.8", "timeout"]

ROOT = "<root>"  # replaced by the checkout


def scripts_table():
    """Per script: the refusals it must make beyond an unknown option, each as (arguments, the
    text its message must hold)."""
    return {
        "check-layers": [([ROOT, "extra"], 'unexpected argument "extra"'),
                         (["/no-such-folder"], '"/no-such-folder"'),
                         (["--build"], 'option "--build" needs a value'),
                         (["--build", "/no-such-folder", ROOT], 'no build folder "/no-such-folder"')],
        "check-opening-comments": [([ROOT, "extra"], 'unexpected argument "extra"'),
                                   (["/no-such-folder"], '"/no-such-folder"')],
        "check-layout-rows": [([ROOT, "extra"], 'unexpected argument "extra"'),
                              (["/no-such-folder"], '"/no-such-folder"')],
        "check-exports": [([ROOT, "extra"], 'unexpected argument "extra"'),
                          (["--update", ROOT, "extra"], 'unexpected argument "extra"'),
                          (["/no-such-folder"], '"/no-such-folder"'),
                          (["--update", "/no-such-folder"], '"/no-such-folder"')],
        "gige-receive-bench": [(["/bin/true", "5", "extra"], 'unexpected argument "extra"'),
                               (["/bin/true", "soon"], '"soon"'),
                               (["/no-such-folder/vazi_receive_bench"],
                                '"/no-such-folder/vazi_receive_bench"'),
                               ([], "missing")],
        "install-deps": [(["extra"], 'unexpected argument "extra"')],
        "run-bench": [(["build", "no-such-part"], 'unknown part "no-such-part"'),
                      (["no-such-folder"], 'no build folder "no-such-folder"')],
        "run-demo": [(["--no-build", "extra"], 'unexpected argument "extra"'),
                     (["extra"], 'unexpected argument "extra"')],
        "run-fuzz": [(["10", ".", "extra"], 'unexpected argument "extra"'),
                     (["soon"], '"soon"'),
                     (["10", "("], '"("')],
        "run-sanitizers": [(["no-such-preset"], 'unknown preset "no-such-preset"')],
        "run-tests": [(["no-such-preset"], 'unknown preset "no-such-preset"'),
                      (["default", "extra"], 'unexpected argument "extra"')],
        "xvfb-run-test": [(["--stop", "display-file", "extra"], 'unexpected argument "extra"'),
                          (["--start"], '"--start" needs a value'),
                          (["--screen", "wide", "true"], '"--screen" takes WIDTHxHEIGHT'),
                          (["--screen", "1024x768", "--start", "file"],
                           '"--start" does not go with --screen'),
                          (["--screen", "1024x768", "--wm"], "COMMAND is missing"),
                          ([], "COMMAND is missing")],
        "tracked_files.py": [([], "ROOT is missing"), (["/no-such-folder"], '"/no-such-folder"')],
        "tests/checked_files_test.py": [([ROOT, "extra"], 'unexpected argument "extra"'),
                                        (["/no-such-folder"], '"/no-such-folder"')],
        "tests/readme_commands_test.py": [([ROOT, ROOT + "/build", "extra"],
                                           'unexpected argument "extra"'),
                                          (["/no-such-folder", "/no-such-folder"],
                                           '"/no-such-folder"')],
        "tests/run_demo_ctrl_c_test.py": [([ROOT, "extra"], 'unexpected argument "extra"'),
                                          (["/no-such-folder"], '"/no-such-folder"')],
        "tests/scripts_command_line_test.py": [([ROOT, "extra"], 'unexpected argument "extra"'),
                                               (["/no-such-folder"], '"/no-such-folder"')],
    }


def scripts_in(root):
    """The scripts: the executable files of scripts/ and the Python files of scripts/tests/."""
    found = []
    for folder in ("scripts", os.path.join("scripts", "tests")):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            path = os.path.join(root, folder, name)
            if not os.path.isfile(path):
                continue
            if name.endswith(".py") or os.access(path, os.X_OK):
                found.append(os.path.relpath(path, os.path.join(root, "scripts")))
    return found


def make_tools(folder):
    log = os.path.join(folder, "calls.log")
    for tool in TOOLS:
        path = os.path.join(folder, tool)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' % (tool, log))
        os.chmod(path, 0o755)
    return log


class Runner:
    def __init__(self, root, base):
        self.root = root
        self.base = base
        tools = os.path.join(base, "tools")
        os.makedirs(tools)
        self.log = make_tools(tools)
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
        self.env.pop("DISPLAY", None)
        self.runs = 0

    def run(self, script_path, arguments, env=None):
        """(exit code, standard output, standard error, problems) of one run in a fresh, empty
        current folder."""
        self.runs += 1
        cwd = os.path.join(self.base, "cwd-%d" % self.runs)
        os.makedirs(cwd)
        command = ([sys.executable] if script_path.endswith(".py") else []) + [script_path]
        before = sorted(os.listdir(self.root))
        try:
            done = subprocess.run(command + arguments, cwd=cwd, env=env or self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=60)
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            status, out, err = None, e.stdout or "", e.stderr or ""
        problems = []
        if os.listdir(cwd):
            problems.append("it made %s in the current folder" % ", ".join(os.listdir(cwd)))
        after = sorted(os.listdir(self.root))
        if after != before:
            problems.append("the checkout's top folder changed: %s" % sorted(
                set(after) ^ set(before)))
        if os.path.exists(self.log):
            with open(self.log) as f:
                problems.append("it ran " + "; ".join(f.read().splitlines()))
            os.remove(self.log)
        return status, out, err, problems


def check_table(runner, root):
    table = scripts_table()
    failures = []
    found = scripts_in(root)
    for name in sorted(set(table) - set(found)):
        failures.append("%s: in the table but not in scripts/" % name)
    for name in found:
        if name not in table:
            failures.append("%s: no row in this test's table" % name)
            continue
        path = os.path.join(root, "scripts", name)
        cases = [(["--help"], 0, "Usage: "), (["-h"], 0, "Usage: "),
                 (["--no-such-option"], 2, '"--no-such-option"')]
        cases += [(arguments, 2, text) for arguments, text in table[name]]
        for arguments, expected, text in cases:
            arguments = [a.replace(ROOT, root) for a in arguments]
            status, out, err, problems = runner.run(path, arguments)
            what = "%s %s" % (name, " ".join(arguments))
            if status != expected:
                problems.append("exit code %s, not %d" % (status, expected))
            if expected == 0 and not out.startswith(text):
                problems.append("standard output does not begin with %r" % text)
            if expected == 2 and text not in err:
                problems.append("standard error does not name %r" % text)
            if expected == 2 and out:
                problems.append("it printed on standard output")
            if problems:
                failures.append("%s: %s\n  stdout: %r\n  stderr: %r" % (
                    what, "; ".join(problems), out[-500:], err[-500:]))
            else:
                print("ok: %s (exit %d)" % (what, expected))
    return failures


def fake_checkout(base, name, scripts):
    """A folder laid out as a checkout with the given scripts: {name: text or source path}."""
    checkout = os.path.join(base, name)
    os.makedirs(os.path.join(checkout, "scripts", "deps"))
    for script, content in scripts.items():
        path = os.path.join(checkout, "scripts", script)
        if os.path.isfile(content):
            shutil.copy(content, path)
        else:
            with open(path, "w") as f:
                f.write(content)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return checkout


def check_install_deps_without_sudo(runner, root):
    """A normal user without sudo, a package missing: named, with the command that installs it."""
    checkout = fake_checkout(runner.base, "no-sudo", {
        "install-deps": os.path.join(root, "scripts", "install-deps")})
    with open(os.path.join(checkout, "scripts", "deps", "test.list"), "w") as f:
        f.write("# a package no machine has\nvz-no-such-package-for-the-test\n")
    # A PATH of the tools the script reads with, without sudo; `id` says a normal user.
    tools = os.path.join(runner.base, "no-sudo-tools")
    os.makedirs(tools)
    for tool in ("bash", "env", "cat", "sed", "tr", "sort", "dpkg-query", "locale", "grep",
                 "dirname"):
        found = shutil.which(tool)
        if found is None:
            return ["install-deps without sudo: no %s on this machine" % tool]
        os.symlink(found, os.path.join(tools, tool))
    with open(os.path.join(tools, "id"), "w") as f:
        f.write("#!/bin/sh\necho 1000\n")
    os.chmod(os.path.join(tools, "id"), 0o755)
    env = dict(runner.env, PATH=tools)
    status, out, err, problems = runner.run(
        os.path.join(checkout, "scripts", "install-deps"), [], env)
    if status != 1:
        problems.append("exit code %s, not 1" % status)
    for text in ("without sudo", "as root",
                 "apt-get install --no-install-recommends vz-no-such-package-for-the-test"):
        if text not in err:
            problems.append("standard error does not say %r" % text)
    if problems:
        return ["install-deps without sudo: %s\n  stdout: %r\n  stderr: %r" % (
            "; ".join(problems), out, err)]
    print("ok: install-deps without sudo names the missing package and the command")
    return []


def check_run_tests_names_the_failed_phase(runner, root):
    checkout = fake_checkout(runner.base, "failing-phase", {
        "run-tests": os.path.join(root, "scripts", "run-tests"),
        "install-deps": "#!/bin/sh\necho 'install-deps: nothing to install with' >&2\nexit 3\n"})
    status, out, err, problems = runner.run(os.path.join(checkout, "scripts", "run-tests"), [])
    if status != 3:
        problems.append("exit code %s, not 3" % status)
    if 'run-tests: the phase "packages" failed: "scripts/install-deps" exited with 3' not in err:
        problems.append("the failed phase is not named")
    if "phase times" not in out or "packages" not in out:
        problems.append("no phase times with the failed phase")
    if problems:
        return ["run-tests with a failing phase: %s\n  stdout: %r\n  stderr: %r" % (
            "; ".join(problems), out, err)]
    print("ok: run-tests names the phase that failed")
    return []


def check_ci_run_passes_its_arguments(runner, root):
    """CI's entry is run-tests with the arguments given: its help, and its refusal of what it
    does not take, before anything runs."""
    failures = []
    ci_run = os.path.join(root, ".ci", "run")
    for arguments, expected, text in ((["--help"], 0, "Usage: scripts/run-tests"),
                                      (["--no-such-option"], 2, '"--no-such-option"'),
                                      (["no-such-preset"], 2, 'unknown preset "no-such-preset"')):
        status, out, err, problems = runner.run(ci_run, arguments)
        if status != expected:
            problems.append("exit code %s, not %d" % (status, expected))
        if expected == 0 and not out.startswith(text):
            problems.append("standard output does not begin with %r" % text)
        if expected == 2 and text not in err:
            problems.append("standard error does not name %r" % text)
        if problems:
            failures.append(".ci/run %s: %s\n  stdout: %r\n  stderr: %r" % (
                " ".join(arguments), "; ".join(problems), out[-500:], err[-500:]))
        else:
            print("ok: .ci/run %s (exit %d)" % (" ".join(arguments), expected))
    return failures


def check_ctrl_c_test_fails_without_its_demo(runner, root):
    """The Ctrl-C test passes only on a demo it interrupted: not on one that failed at once, nor
    on a folder without a checkout."""
    test = os.path.join(root, "scripts", "tests", "run_demo_ctrl_c_test.py")
    failing = fake_checkout(runner.base, "failing-demo", {"run-demo": (
        "#!/bin/sh\necho 'run-demo: the step \"checking what it runs\" failed: nothing built'"
        " >&2\nexit 1\n")})
    failures = []
    for folder, expected, shown in ((failing, 1, "nothing built"),
                                    (os.path.join(runner.base, "empty"), 2, "no checkout")):
        os.makedirs(folder, exist_ok=True)
        status, out, err, problems = runner.run(test, [folder])
        if status != expected:
            problems.append("exit code %s, not %d" % (status, expected))
        if shown not in out + err:
            problems.append("what the demo printed (%r) is not shown" % shown)
        if "ok:" in out:
            problems.append("it says ok")
        if problems:
            failures.append("the Ctrl-C test on %s: %s\n  stdout: %r\n  stderr: %r" % (
                folder, "; ".join(problems), out[-800:], err[-800:]))
        else:
            print("ok: the Ctrl-C test fails on %s" % os.path.basename(folder))
    return failures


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
        print("scripts_command_line_test.py: %s\n%s" % (problem, usage), file=sys.stderr)
        return 2
    root = os.path.abspath(arguments[0])
    base = tempfile.mkdtemp(prefix="vz-scripts-test-")
    try:
        runner = Runner(root, base)
        failures = check_table(runner, root)
        failures += check_install_deps_without_sudo(runner, root)
        failures += check_run_tests_names_the_failed_phase(runner, root)
        failures += check_ctrl_c_test_fails_without_its_demo(runner, root)
        failures += check_ci_run_passes_its_arguments(runner, root)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
