#!/usr/bin/env python3
"""scripts/run-demo interrupted by Ctrl-C at a terminal in each of its steps: run on a
pseudo-terminal (its own session, as in a terminal window), Ctrl-C typed once the step's first
line shows; the demo must end within a second with exit 130 and "run-demo: interrupted", and
leave no process of its session behind.

Usage: run_demo_ctrl_c_test.py SOURCE_ROOT"""
import os
import pty
import select
import sys
import time

# The line each step shows first, as the terminal shows it.
STEPS = [
    ("camtest on the simulated cameras", b"camtest 0 ExposureTime 5.5\r\n"),
    ("streaming from the fake GigE Vision camera", b"\r\nconnected\r\n"),
    ("grabbing in the 3D suite", b"  title: "),
]
LIMIT_S = 1.0  # from Ctrl-C to the end of the demo
START_S = 120.0  # for a step to show its line


def session_processes(sid):
    """Processes still running in the session `sid` (zombies have ended already)."""
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == sid and fields[0] != "Z":
            left.append(f"{entry} {stat[stat.index('(') + 1:stat.rindex(')')]}")
    return left


def ended_by(status):
    if os.WIFEXITED(status):
        return "exit code %d" % os.WEXITSTATUS(status)
    return "signal %d" % os.WTERMSIG(status)


def interrupt_at(demo, marker):
    """Runs the demo, types Ctrl-C at `marker`; a list of what went wrong and its output."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(demo, [demo, "--no-build"], env)
    out = b""
    problems = []
    sent = None
    deadline = time.monotonic() + START_S
    while True:
        timeout = (sent + LIMIT_S + 5 if sent else deadline) - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(timeout, 0))
        if not ready:
            problems.append("the demo did not end" if sent else "the step's line never came")
            os.kill(pid, 9)
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's other end closed: the demo is gone
            chunk = b""
        if not chunk:
            break
        out += chunk
        if sent is None and marker in out:
            os.write(fd, b"\x03")
            sent = time.monotonic()
    _, status = os.waitpid(pid, 0)
    ended = time.monotonic()
    os.close(fd)
    if sent is None and not problems:
        # The output ended without the line: the demo stopped (or failed) before the step.
        problems.append("the demo ended (%s) before the step's line came" % ended_by(status))
    if sent is not None:
        if ended - sent > LIMIT_S:
            problems.append(f"it took {ended - sent:.2f} s to end after Ctrl-C")
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 130:
            problems.append(f"{ended_by(status)}, not exit code 130")
        if b"run-demo: interrupted" not in out:
            problems.append("no line says it was interrupted")
    # What it ended on its way out has been told to go; a loaded machine may take a while to
    # schedule a signalled process's end, so wait for that (only while something is left).
    left = session_processes(pid)
    for _ in range(100):
        if not left:
            break
        time.sleep(0.05)
        left = session_processes(pid)
    if left:
        problems.append("left running: " + ", ".join(left))
    return problems, out.decode(errors="replace")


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
    elif not os.access(os.path.join(arguments[0], "scripts", "run-demo"), os.X_OK):
        problem = 'no checkout at "%s" (it has no scripts/run-demo)' % arguments[0]
    if problem:
        print("run_demo_ctrl_c_test.py: %s\n%s" % (problem, usage), file=sys.stderr)
        return 2
    demo = os.path.join(arguments[0], "scripts", "run-demo")
    failures = 0
    for step, marker in STEPS:
        problems, out = interrupt_at(demo, marker)
        if problems:
            failures += 1
            print(f"FAIL: Ctrl-C in \"{step}\": " + "; ".join(problems))
            print("--- output:\n" + out)
        else:
            print(f"ok: Ctrl-C in \"{step}\"")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
