#!/usr/bin/env python3
"""The README's commands, run as printed: every indented command line of README.md is run from a
stand-in of the checkout (its build/ holding the built tree's programs, libraries, plug-ins and
data) as a normal user - user 65534 when the test runs as root - in a private network namespace,
so that the simulated cameras on the loopback interface meet nothing else on the machine.

Each command line must have a rule below, so that a command added to the README is checked too.
A rule says what the command must print or show: a line of its output, its exit code 0, the files
it says it writes, or for a program with windows the window it opens on a display of its own (and
what a key does there). Commands ending in "&" run in the background until their block of lines
ends; a block's "/dev/pts/N" placeholders take the ports its camsim printed. The long runs
(scripts/run-tests, run-demo, run-fuzz, run-sanitizers, run-bench) are only checked to exist and
to answer --help, and to refuse an unknown option before they build anything. The install
section's program is saved where the README says, in a folder of its own that its block then
changes to: the README's C block as app.c, its CMake block as CMakeLists.txt.

Usage: readme_commands_test.py SOURCE_ROOT BUILD_TREE"""
import concurrent.futures
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

OTHER_USER = 65534
INSIDE = "--inside-private-network"
MAPPED = "VZ_README_TEST_USER"  # uid:gid of a normal user who runs the test
WORKERS = 4  # blocks run side by side
COMMAND_LIMIT_S = 120  # a command that has not ended by then has hung
WINDOW_LIMIT_S = 60  # for a program's window to show on a loaded machine

# Rules, by the command line as the README prints it (the whole line must match). Fields:
#   kind: "run" (default: to its end, exit 0), "background", "gui", "slow" (--help only),
#     "cd" (the block's later lines run in `folder` below the home folder, into which the
#     README's fenced blocks were saved first: `saves`, file name -> the block's language)
#   expect: a line of the output must match this (re.search on each line)
#   files: paths (relative to the folder it runs in) the command must have written
#   ready: background: its output has a line matching this once it serves
#   udp: background: it serves once this local UDP port is bound
#   window: gui: the title of the window it must show (a POSIX extended regular expression,
#     as xdotool takes it); keys, then title: what a key must do to the title
#   loopback: it takes GigE Vision's control port on 127.0.0.1 (runs alone among those)
#   display: it starts an X server of its own (xvfb-run -a, which takes a display unlocked)
#   install, installed: it installs the built tree, or runs from the installed one
RULES = [
    (r"scripts/run-(demo|tests|sanitizers|bench)|scripts/run-fuzz \d+", {"kind": "slow"}),
    # Serial cameras.
    (r"SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9,trundle build/bin/camtest 0 ExposureTime",
     {"expect": r"^ExposureTime = 10\.0000 \(Float, min:0\.0100 max:279\.0000, RW\)$"}),
    (r"build/bin/camsim tesk_k5_g9 trundle &",
     {"kind": "background", "ready": r"^SERLINK_PORTS=/dev/pts/\d+:/dev/pts/\d+$"}),
    (r"SERLINK_PORTS=/dev/pts/N:/dev/pts/M build/bin/camtest 0 ExposureTime 5\.5",
     {"expect": r"^ExposureTime = 5\.5000 \("}),
    # A later run reads back what the earlier one wrote: camsim kept the registers.
    (r"SERLINK_PORTS=/dev/pts/N:/dev/pts/M build/bin/camtest 0 ExposureTime",
     {"expect": r"^ExposureTime = 5\.5000 \("}),
    # 3D.
    (r"SERLINK_PORTS= SERLINK_SIMULATED=trundle,cam3d_euresys "
     r"VZ_SYSTEM_CONFIG_DIR=build/share/vz/simulated-3d build/bin/VZ3DSuite",
     {"kind": "gui", "window": r"^VZ3DSuite 2\.50", "keys": ["ctrl+g"],
      "title": r"^VZ3DSuite 2\.50 - 3D laser camera F4 - Grabbing$"}),
    (r"build/bin/vzfg_demo", {"expect": r"^vzfg_demo: 4 back ends, 100 images each, 0 lost$"}),
    (r"build/bin/gige3d_demo", {"expect": r"^gige3d_demo: 10 frames, \d+ profile points match$"}),
    # GigE Vision.
    (r"arv-fake-gv-camera-0\.8 -i 127\.0\.0\.1 &",
     {"kind": "background", "udp": 3956, "loopback": True}),
    (r"build/bin/vzc_camera_demo --list",
     {"expect": r"^0: GigE Vision Aravis Fake ip 127\.0\.0\.1 .* sn GV01 on lo$"}),
    (r"build/bin/vzc_camera_demo -n 5 -o build sn,GV01",
     {"expect": r"^vzc_camera_demo: 5 frames completed, 0 incomplete, 0 missing packets$",
      "files": ["build/camera_demo_%d.bmp" % n for n in range(1, 6)] + ["build/camera_demo.cfg"]}),
    (r"VZ_GEV_SIMULATED=1 build/bin/VZViewer",
     {"kind": "gui", "window": r"^VZViewer v\.", "loopback": True}),
    (r"build/bin/vzdevice_demo build/demo/vzdevice",
     {"expect": r"^vzdevice_demo: \d+ frames, \d+ features, image, configuration and XML saved$",
      "files": ["build/demo/vzdevice/frame.png", "build/demo/vzdevice/camera.cfg",
                "build/demo/vzdevice/camera.xml"]}),
    (r"build/bin/vazi_layer_demo --out build/demo/vazi",
     {"expect": r"^vazi_layer_demo: \d+ checks ok$", "files": ["build/demo/vazi/frame.bmp"]}),
    # The stream player.
    (r"VZ_GEV_SIMULATED=1 build/bin/VZ_Tavrin",
     {"kind": "gui", "window": r"^VZ Tavrin 2\.50$", "loopback": True}),
    (r"build/bin/tavrin_stream_demo --out build/demo/tavrin-stream",
     {"expect": r"^tavrin_stream_demo: \d+ frames decoded exactly, \d+ images saved$"}),
    (r"build/bin/tavrin_player_demo --out build/demo/tavrin",
     {"expect": r"^tavrin_player_demo: \d+ steps ok$",
      "files": ["build/demo/tavrin/project.pvcfg", "build/demo/tavrin/preferences.pvcfg"]}),
    (r"xvfb-run -a build/bin/tavrin_walkthrough --out build/demo/tavrin-walk "
     r"--screenshot build/demo/tavrin-walk/tavrin\.ppm",
     {"expect": r"^tavrin_walkthrough: \d+ steps ok$",
      "files": ["build/demo/tavrin-walk/walkthrough.pvcfg", "build/demo/tavrin-walk/tavrin.ppm"],
      "display": True}),
    # The USB2 line.
    (r"build/bin/halvusb_demo",
     {"expect": r"^halvusb_demo: 5 stream kinds, 250 frames, 0 corrupt$"}),
    (r"build/bin/usb2board_demo",
     {"expect": r"^usb2board_demo: 2 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed$"}),
    (r"build/bin/usb2grab_demo",
     {"expect": r"^usb2grab_demo: 2 libraries, \d+ pictures, \.mcf round trip ok, "
                r"dialog tabs 6 and 5$"}),
    (r"VZ_USB2_SIMULATED=1 build/bin/zentavo",
     {"kind": "gui", "window": r"^Halvemark ZentavoUSB "}),
    (r"xvfb-run -a build/bin/zentavo_walkthrough --out build/demo/zentavo "
     r"--screenshot build/demo/zentavo/zentavo\.ppm",
     {"expect": r"^zentavo_walkthrough: \d+ steps ok$",
      "files": ["build/demo/zentavo/film.avi", "build/demo/zentavo/camera.mcf",
                "build/demo/zentavo/zentavo.ppm"], "display": True}),
    # Integration libraries, codecs, the box finder.
    (r"SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 build/bin/vzconfig_demo",
     {"expect": r"^vzconfig_demo: 1 ports, \d+ properties, get and set by name ok$"}),
    (r"SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 build/bin/velzora_(c|cppxl)_demo",
     {"expect": r"^velzora_(c|cppxl)_demo: 15 of 15 operators as expected$"}),
    (r"build/bin/KR7Evaluator", {"kind": "gui", "window": r"^Velzora KR7 Evaluator$"}),
    (r"build/bin/KLXFinder", {"kind": "gui", "window": r"^KLXFinder [0-9]"}),
    (r"build/bin/klxfinder_demo",
     {"expect": r"^klxfinder_demo: \d+ boxes, \d+ serial servers, IP change, reset, BOOTP and "
                r"update ok$"}),
    # An application of one's own on the installed tree.
    (r'cmake --install build --prefix "\$HOME/vz"', {"install": True}),
    (r"cd ~/app", {"kind": "cd", "folder": "app",
                   "saves": {"app.c": "c", "CMakeLists.txt": "cmake"}}),
    # The program's libraries come with the package alone: nothing added by hand.
    (r'cc app\.c -o app \$\(PKG_CONFIG_PATH="\$HOME/vz/lib/pkgconfig" '
     r'pkg-config --cflags --libs vzcam\)', {"files": ["app"], "installed": True}),
    (r'cmake -S \. -B build -DCMAKE_PREFIX_PATH="\$HOME/vz" && cmake --build build',
     {"files": ["build/app"], "installed": True}),
    (r'"\$HOME/vz/bin/camsim" tesk_k5_g9 &',
     {"kind": "background", "ready": r"^SERLINK_PORTS=/dev/pts/\d+$", "installed": True}),
    (r"SERLINK_PORTS=/dev/pts/N (\./app|build/app)",
     {"expect": r"^camera on port 0: Tesk-K5", "installed": True}),
]

# A window whose title says something went wrong.
TROUBLE_TITLE = re.compile(r"(?i)\b(error|warning)\b")


def readme_blocks(text):
    """The indented blocks (lists of command lines) and the fenced blocks by their language (the
    first of each)."""
    blocks, block, fenced_blocks, fenced = [], [], {}, None
    for line in text.splitlines():
        if fenced is not None:
            if line.startswith("```"):
                fenced_blocks.setdefault(fenced[0], "\n".join(fenced[1:]) + "\n")
                fenced = None
            else:
                fenced.append(line)
            continue
        if line.startswith("```"):
            fenced = [line[3:].strip()]
        elif line.startswith("    ") and line.strip():
            block.append(line.strip())
            continue
        if block:
            blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return blocks, fenced_blocks


def rule_for(line):
    found = [rule for pattern, rule in RULES if re.fullmatch(pattern, line)]
    return found[0] if len(found) == 1 else ("ambiguous" if found else None)


class Runner:
    """Runs command lines as the README's reader would, in the stand-in checkout `work`."""

    def __init__(self, work, as_user, env):
        self.work = work
        self.as_user = as_user  # the argv prefix that makes a command the other user's
        self.env = env
        self.loopback = threading.Lock()  # one user of 127.0.0.1:3956 at a time
        self.displays = threading.Lock()  # xvfb-run -a picks its display without a lock

    def start(self, line, rule, extra_env=None, as_test_user=False, cwd=None):
        env = dict(self.env)
        if rule.get("installed"):
            env.pop("LD_LIBRARY_PATH", None)  # the installed tree finds its own libraries
        env.update(extra_env or {})
        argv = ([] if as_test_user else self.as_user) + ["bash", "-c", line]
        return subprocess.Popen(argv, cwd=cwd or self.work, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)

    @staticmethod
    def stop(process):
        """Ends the process with everything it started (its process group)."""
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            except ProcessLookupError:
                pass

    def run(self, line, rule, as_test_user=False, limit=COMMAND_LIMIT_S, cwd=None):
        """(exit code or None when it did not end in time, output)."""
        process = self.start(line, rule, as_test_user=as_test_user, cwd=cwd)
        try:
            out, _ = process.communicate(timeout=limit)
            status = process.returncode
        except subprocess.TimeoutExpired:
            self.stop(process)
            out, _ = process.communicate()
            status = None
        return status, out.decode(errors="replace")

    def xvfb(self):
        """A display of its own for one program, served as the other user: (process, name)."""
        with self.displays:
            read_end, write_end = os.pipe()
            # -noreset: the window search is a client too, and the server's reset after it
            # leaves refuses a program that connects meanwhile.
            server = subprocess.Popen(
                self.as_user + ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(write_end)
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            os.close(read_end)
        if not number.strip():
            self.stop(server)
            return None, None
        return server, ":" + number.decode().strip()


class Output:
    """Collects a running process's output."""

    def __init__(self, process):
        self.text = ""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.read, args=(process,), daemon=True)
        self.thread.start()

    def read(self, process):
        for raw in iter(process.stdout.readline, b""):
            with self.lock:
                self.text += raw.decode(errors="replace")

    def get(self):
        with self.lock:
            return self.text


def udp_port_bound(port):
    """Whether a socket of this network namespace is bound to local UDP port `port`."""
    try:
        with open("/proc/net/udp") as f:
            return any(line.split()[1].endswith(":%04X" % port) for line in f.readlines()[1:])
    except (OSError, IndexError):
        return False


def wait_until(condition, limit, step=0.1):
    deadline = time.monotonic() + limit
    while True:
        result = condition()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(step)


class Display:
    def __init__(self, name):
        self.env = {**os.environ, "DISPLAY": name}

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True,
                              text=True).stdout

    def windows(self, pattern):
        return self.xdotool("search", "--onlyvisible", "--name", pattern).split()

    def title(self, window):
        return self.xdotool("getwindowname", window).strip()


def check_gui(runner, line, rule):
    """Starts the program on a display of its own; what went wrong (empty when nothing)."""
    server, name = runner.xvfb()
    if server is None:
        return ["no Xvfb display could be started"]
    display = Display(name)
    process = runner.start(line, rule, {"DISPLAY": name})
    output = Output(process)
    problems = []
    try:
        wait_until(lambda: display.windows(rule["window"]) or process.poll() is not None,
                   WINDOW_LIMIT_S)
        shown = display.windows(rule["window"])
        if not shown:
            problems.append("no window titled like /%s/ (%s)" % (rule["window"], (
                "it ended with exit %s" % process.returncode if process.poll() is not None
                else "none within %d s" % WINDOW_LIMIT_S)))
        else:
            window = shown[0]
            if rule.get("keys"):
                # No window manager: the program is given the keyboard, and the keys again
                # until it takes them (a window may show before its program takes keys).
                def keys_took():
                    display.xdotool("windowfocus", "--sync", window)
                    display.xdotool("key", "--window", window, *rule["keys"])
                    return wait_until(lambda: re.search(rule["title"], display.title(window)),
                                      1.0)
                if not wait_until(keys_took, 30, step=0):
                    problems.append("after %s the title is %r, not like /%s/" % (
                        " ".join(rule["keys"]), display.title(window), rule["title"]))
            time.sleep(1.0)  # a program that fails right after showing itself has failed now
            if process.poll() is not None:
                problems.append("it ended with exit %s after showing its window" %
                                process.returncode)
            for other in display.windows("."):
                title = display.title(other)
                if TROUBLE_TITLE.search(title):
                    problems.append("it shows a window titled %r" % title)
    finally:
        runner.stop(process)
        runner.stop(server)
        output.thread.join(5)
    if problems:
        problems.append("its output:\n" + output.get()[-3000:])
    return problems


def check_slow(runner, line, rule):
    """A long run: the script is there, answers --help and refuses what it does not know."""
    script = line.split()[0]
    problems = []
    status, out = runner.run(script + " --help 2>/dev/null", rule, limit=30)
    if status != 0 or not out.startswith("Usage: "):
        problems.append("%s --help: exit %s, output %r" % (script, status, out[:300]))
    status, out = runner.run(script + " --no-such-option 2>&1 >/dev/null", rule, limit=30)
    if status != 2 or '"--no-such-option"' not in out:
        problems.append("%s --no-such-option: exit %s (not 2), output %r" % (script, status,
                                                                             out[:300]))
    return problems


def check_background(runner, line, rule, background, cwd=None):
    """Starts a server of the block; (problems, the ports it printed)."""
    process = runner.start(line.rstrip("&").strip(), rule, cwd=cwd)
    output = Output(process)
    background.append((process, output))
    if "ready" in rule:
        ready = lambda: re.search(rule["ready"], output.get(), re.M)
    else:
        ready = lambda: udp_port_bound(rule["udp"])
    wait_until(lambda: ready() or process.poll() is not None, 30)
    found = ready()
    if found and process.poll() is None:
        return [], found.group(0).split("=", 1)[1] if "ready" in rule else None
    return ["it does not serve (%s); its output:\n%s" % (
        "it ended with exit %s" % process.returncode if process.poll() is not None
        else "not within 30 s", output.get()[-2000:])], None


def check_run(runner, line, rule, cwd=None):
    """Runs a command to its end, in `cwd` (default: the checkout): exit 0, its line, its
    files."""
    # The install writes its manifest into the built tree, which belongs to whoever built it:
    # the test's own user installs, as the one who built the tree would, and hands the prefix
    # to the README's reader.
    as_test_user = bool(rule.get("install"))
    if rule.get("display"):
        with runner.displays:
            status, out = runner.run(line, rule, as_test_user, cwd=cwd)
    else:
        status, out = runner.run(line, rule, as_test_user, cwd=cwd)
    if as_test_user:
        hand_over(os.path.join(runner.env["HOME"], "vz"), recursive=True)
    problems = []
    if status != 0:
        problems.append("exit %s" % ("(none: still running after %d s)" % COMMAND_LIMIT_S
                                     if status is None else status))
    if "expect" in rule and not re.search(rule["expect"], out, re.M):
        problems.append("no line of its output is like /%s/" % rule["expect"])
    for path in rule.get("files", []):
        if not os.path.isfile(os.path.join(cwd or runner.work, path)):
            problems.append("it did not write %s" % path)
    if problems:
        problems.append("its output:\n" + out[-3000:])
    return problems


def save_files(runner, rule, fenced):
    """Saves the README's fenced blocks into the rule's folder, as its reader did; the folder
    and the problems."""
    folder = os.path.join(runner.env["HOME"], rule["folder"])
    os.makedirs(folder, exist_ok=True)
    hand_over(folder)
    problems = []
    for name, language in rule["saves"].items():
        if language not in fenced:
            problems.append("the README holds no %s program (a ```%s block)" % (language,
                                                                                 language))
            continue
        with open(os.path.join(folder, name), "w") as f:
            f.write(fenced[language])
        hand_over(os.path.join(folder, name))
    return folder, problems


def run_block(runner, block, fenced):
    """Runs one block of command lines in order; a list of (line, problems)."""
    results = []
    background = []
    ports = None
    locked = False
    folder = None  # where the block's lines run: the checkout until a "cd" line
    try:
        for line in block:
            rule = rule_for(line)
            if rule is None or rule == "ambiguous":
                results.append((line, ["%s rule for this command in %s" % (
                    "no" if rule is None else "more than one", os.path.basename(__file__))]))
                continue
            if rule.get("loopback") and not locked:
                runner.loopback.acquire()
                locked = True
            command = line
            if ports is not None:
                command = re.sub(r"SERLINK_PORTS=/dev/pts/[A-Z](:/dev/pts/[A-Z])*",
                                 "SERLINK_PORTS=" + ports, line)
            kind = rule.get("kind", "run")
            started = time.monotonic()
            if kind == "cd":
                folder, problems = save_files(runner, rule, fenced)
                results.append((line, problems or check_run(runner, line, rule)))
            elif kind == "slow":
                results.append((line, check_slow(runner, line, rule)))
            elif kind == "gui":
                results.append((line, check_gui(runner, command, rule)))
            elif kind == "background":
                problems, printed = check_background(runner, command, rule, background,
                                                     folder)
                ports = printed or ports
                results.append((line, problems))
            else:
                results.append((line, check_run(runner, command, rule, folder)))
            results[-1] += (time.monotonic() - started,)
    finally:
        for process, output in reversed(background):
            Runner.stop(process)
            output.thread.join(5)
        if locked:
            runner.loopback.release()
    return results


def hand_over(path, recursive=False):
    """Gives `path`, which the test's own user made, to the other user (the README's reader).
    Never called on the linked trees: a hard link shares its owner with the built tree's file."""
    if os.geteuid() != 0 or MAPPED in os.environ or not os.path.lexists(path):
        return
    os.lchown(path, OTHER_USER, OTHER_USER)
    if recursive and os.path.isdir(path):
        for root, dirs, files in os.walk(path):
            for name in dirs + files:
                os.lchown(os.path.join(root, name), OTHER_USER, OTHER_USER)


copied = []  # files the stand-in holds as copies, not as the built tree's own files


def link_or_copy(source, target):
    """A hard link where the file system and its rules allow one, else a copy."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)
        copied.append(target)


def link_tree(source, target):
    """`target` laid out as `source`, its files linked or copied."""
    shutil.copytree(source, target, symlinks=True, copy_function=link_or_copy)


def inside(source, build):
    """The test itself, inside its private network namespace."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    if MAPPED in os.environ:
        uid, gid = (int(n) for n in os.environ[MAPPED].split(":"))
        as_user = ["unshare", "--map-user=%d" % uid, "--map-group=%d" % gid]
    else:
        uid, gid = OTHER_USER, OTHER_USER
        as_user = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"]
    try:
        user = pwd.getpwuid(uid).pw_name
    except KeyError:
        user = str(uid)

    with open(os.path.join(source, "README.md")) as f:
        blocks, fenced = readme_blocks(f.read())
    if not blocks:
        print("FAIL: README.md holds no indented command lines")
        return 1

    base = tempfile.mkdtemp(prefix="vz-readme-test-")
    try:
        os.chmod(base, 0o755)
        work = os.path.join(base, "checkout")
        home = os.path.join(base, "home")
        tmp = os.path.join(base, "tmp")
        for folder in (work, os.path.join(work, "build"), home, tmp):
            os.makedirs(folder)
            hand_over(folder)
        # The checkout's scripts and the built tree's run-time folders, which the user only
        # reads; the commands write the rest of build/.
        link_tree(os.path.join(source, "scripts"), os.path.join(work, "scripts"))
        for name in ("bin", "lib", "plugins", "share"):
            link_tree(os.path.join(build, name), os.path.join(work, "build", name))
        link_or_copy(os.path.join(build, "cmake_install.cmake"),
                     os.path.join(work, "build", "cmake_install.cmake"))

        env = {"HOME": home, "TMPDIR": tmp, "USER": user, "LOGNAME": user,
               "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "LANG": os.environ.get("LANG", "C.UTF-8")}
        # The programs' run paths name the built tree, which the user may be unable to reach
        # (a checkout in a private folder); and a copied library beside the one the run path
        # names would be loaded twice. The libraries (and the plug-ins some programs link) then
        # come from the stand-in.
        probe = "test -r '%s'" % os.path.join(build, "lib", "libserlink.so")
        if subprocess.run(as_user + ["sh", "-c", probe], stdin=subprocess.DEVNULL,
                          capture_output=True).returncode != 0 or copied:
            env["LD_LIBRARY_PATH"] = ":".join(os.path.join(work, "build", folder)
                                              for folder in ("lib", "plugins"))
            print("note: %s runs the programs with the stand-in's libraries (%s)" % (
                user, "copies of the built tree's" if copied else "it cannot reach " + build))
        runner = Runner(work, as_user, env)

        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
            outcomes = list(pool.map(lambda b: run_block(runner, b, fenced), blocks))
        failures = 0
        for results in outcomes:
            for line, problems, *took in results:
                seconds = " (%.1f s)" % took[0] if took else ""
                if problems:
                    failures += 1
                    print("FAIL: %s%s\n  %s" % (line, seconds, "\n  ".join(problems)))
                else:
                    print("ok: %s%s" % (line, seconds))
        lines = sum(len(b) for b in blocks)
        print("%d of %d README command lines work as printed, run as %s (%.0f s)" % (
            lines - failures, lines, user, time.monotonic() - started))
        return 1 if failures else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


def refusal(arguments):
    """Why the command line is refused, or None."""
    options = [a for a in arguments if a.startswith("-")]
    if options:
        return 'unknown option "%s"' % options[0]
    if len(arguments) > 2:
        return 'unexpected argument "%s"' % arguments[2]
    if len(arguments) < 2:
        return "SOURCE_ROOT and BUILD_TREE are needed"
    source, build = arguments
    if not os.path.isfile(os.path.join(source, "README.md")):
        return 'no checkout at "%s" (it has no README.md)' % source
    if not os.path.isdir(os.path.join(build, "bin")):
        return 'no build tree at "%s" (it has no bin/)' % build
    return None


def main():
    if len(sys.argv) == 4 and sys.argv[3] == INSIDE:
        return inside(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    usage = __doc__.split("\n\n")[-1]
    if "-h" in sys.argv[1:] or "--help" in sys.argv[1:]:
        print(usage + "\n\n" + __doc__.split("\n\n")[0])
        return 0
    problem = refusal(sys.argv[1:])
    if problem:
        print("readme_commands_test.py: %s\n%s" % (problem, usage), file=sys.stderr)
        return 2
    me = [sys.executable, os.path.abspath(__file__), sys.argv[1], sys.argv[2], INSIDE]
    if os.geteuid() == 0:
        return subprocess.run(["unshare", "--net"] + me).returncode
    # A normal user: root of a user namespace of its own for the network, each command as the
    # user again (a nested namespace that maps the user back, without privileges).
    env = dict(os.environ, **{MAPPED: "%d:%d" % (os.getuid(), os.getgid())})
    if subprocess.run(["unshare", "--user", "--map-root-user", "--net", "true"],
                      capture_output=True).returncode != 0:
        print("SKIP: no private network namespace (no user namespaces for a normal user)")
        return 77
    return subprocess.run(["unshare", "--user", "--map-root-user", "--net"] + me,
                          env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
