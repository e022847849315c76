"""The files the tree's checks read: those git tracks in a checkout, so that a file of one's own
beside them (the README's app.c, a scratch folder) is not taken for part of the tree; outside a
checkout (a downloaded archive), every file on disk, with build folders (build*/ at the top) and
hidden folders left out. The checks say once that they read the files on disk.

Imported by check-layers, check-opening-comments and check-layout-rows; scripts/run-tests runs it
for its format phase (having said itself, once for all its checks, that they read the files on
disk):

    python3 scripts/tracked_files.py ROOT [SUFFIX...]   the files ending in a SUFFIX (all
                                                        without one), NUL-separated
"""
import os
import subprocess
import sys

# Set once a run has said that it reads the files on disk, so that the programs it starts (the
# checks run by scripts/run-tests) do not say it again.
TOLD = "VZ_FILES_ON_DISK_TOLD"


def is_checkout(root):
    """Whether `root` is the top of a git checkout (a .git folder, or the .git file of a
    worktree), rather than a folder inside one or a tree without git."""
    return os.path.exists(os.path.join(root, ".git"))


def _on_disk(root):
    found = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        rel = "" if rel == "." else rel
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith(".") and not (rel == "" and d.startswith("build")))
        found += [f"{rel}/{n}" if rel else n for n in sorted(names)]
    return found


def _tracked(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode("utf-8", errors="surrogateescape")
    # A tracked file deleted in the working tree is no file to read.
    return [f for f in listed.split("\0") if f and os.path.isfile(os.path.join(root, f))]


# Why git could not list the files of a checkout, by its root: told with the files on disk.
_git_failures = {}


def tree_files(root, suffixes=None):
    """(the files below `root` relative to it, sorted, whether they are git's list). `suffixes`
    keeps the files ending in one of them."""
    from_git = False
    files = None
    if is_checkout(root):
        try:
            files, from_git = _tracked(root), True
        except OSError as e:  # no git on the machine
            _git_failures[os.path.abspath(root)] = f"git cannot be run: {e.strerror}"
        except subprocess.CalledProcessError as e:  # a checkout git refuses to read
            said = e.stderr.decode("utf-8", errors="replace").strip().splitlines()
            _git_failures[os.path.abspath(root)] = (said[0] if said
                                                    else f"git ended with {e.returncode}")
    if files is None:
        files = _on_disk(root)
    if suffixes:
        files = [f for f in files if f.endswith(tuple(suffixes))]
    return sorted(files), from_git


def tell_on_disk(program, root):
    """Says, once for the run, that `program` reads the files on disk below `root`."""
    if os.environ.get(TOLD):
        return
    failure = _git_failures.get(os.path.abspath(root))
    why = f"git cannot list the files it tracks ({failure})" if failure else "is no git checkout"
    print(f"{program}: {root} {why}: reading every file on disk (build and hidden folders left "
          "out)", file=sys.stderr)
    os.environ[TOLD] = "1"


USAGE = "Usage: python3 scripts/tracked_files.py ROOT [SUFFIX...]"


def main(argv):
    if "-h" in argv[1:] or "--help" in argv[1:]:
        print(f"{USAGE}\n\n{__doc__.strip()}")
        return 0
    options = [a for a in argv[1:] if a.startswith("-")]
    refusal = None
    if options:
        refusal = f'unknown option "{options[0]}"'
    elif len(argv) < 2:
        refusal = "ROOT is missing"
    elif not os.path.isdir(argv[1]):
        refusal = f'no folder "{argv[1]}"'
    if refusal:
        print(f"tracked_files.py: {refusal}\n{USAGE}", file=sys.stderr)
        return 2
    files, from_git = tree_files(argv[1], argv[2:])
    if not from_git:
        tell_on_disk("tracked_files.py", os.path.abspath(argv[1]))
    sys.stdout.write("".join(f + "\0" for f in files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
