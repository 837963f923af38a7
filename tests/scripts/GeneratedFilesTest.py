#!/usr/bin/env python3
"""Checks that a generated file committed in the tree is what its generator writes today.

Runs one generator into a folder of the build and compares every file it writes with the tree's. A difference fails
with the file's name, the start of the difference and the command that brings the tree up to date, run from the
source tree. No display and no sound are needed; each check takes a few seconds.

usage: GeneratedFilesTest.py layouts|seeds|course <source tree> <work folder> [<make_fuzz_seeds program>]
"""
import difflib
import os
import shutil
import subprocess
import sys

# What each check runs (on the tree, to update it), and where its files live in the tree.
COMMANDS = {
    "layouts": "python3 tools/make_layouts.py res",
    "seeds": "cmake --build build/release --target make_fuzz_seeds && build/release/tools/make_fuzz_seeds fuzz/corpus",
    "course": "python3 tests/game/course_golden.py",
}
TREE_FOLDERS = {"layouts": "res", "seeds": os.path.join("fuzz", "corpus"), "course": os.path.join("tests", "game")}


def generate(which, source, out, seeds_program):
    """Writes the generator's files into out."""
    if which == "layouts":
        command = [sys.executable, os.path.join(source, "tools", "make_layouts.py"), os.path.join(source, "res"), out]
    elif which == "seeds":
        command = [seeds_program, out]
    else:
        command = [sys.executable, os.path.join(source, "tests", "game", "course_golden.py"),
                   os.path.join(out, "CourseGolden.inc")]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                            timeout=120)
    if result.returncode != 0:
        sys.exit("generated files: %s failed (status %d):\n%s" % (" ".join(command), result.returncode, result.stdout))


def first_difference(tree_path, fresh_path):
    """A few lines of unified diff for text files, or the first differing byte for binary ones."""
    with open(tree_path, "rb") as f:
        old = f.read()
    with open(fresh_path, "rb") as f:
        new = f.read()
    try:
        lines = list(difflib.unified_diff(old.decode("utf-8").splitlines(), new.decode("utf-8").splitlines(),
                                          "in the tree", "as generated now", n=0, lineterm=""))
        return "\n".join(line[:200] for line in lines[:12])
    except UnicodeDecodeError:
        at = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
        return "    first difference at byte %d (%d bytes in the tree, %d as generated now)" % (at, len(old), len(new))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    which, source, work = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    out = os.path.join(work, which)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    generate(which, source, out, sys.argv[4] if len(sys.argv) > 4 else None)

    faults = []
    written = 0
    for folder, folders, files in os.walk(out):
        folders.sort()
        for name in sorted(files):
            fresh = os.path.join(folder, name)
            relative = os.path.relpath(fresh, out)
            tree = os.path.join(source, TREE_FOLDERS[which], relative)
            shown = os.path.relpath(tree, source)
            written += 1
            if not os.path.exists(tree):
                faults.append("%s is missing from the tree" % shown)
            else:
                with open(tree, "rb") as a, open(fresh, "rb") as b:
                    differs = a.read() != b.read()
                if differs:
                    shown_diff = len(faults) < 3
                    faults.append("%s differs from what its generator writes now%s" % (
                        shown, ":\n" + first_difference(tree, fresh) if shown_diff else ""))
    if written == 0:
        sys.exit("generated files: the generator wrote nothing into %s" % out)
    if faults:
        print("\n".join(faults))
        print("\n%d of %d generated files are out of date. To update them, run in %s:\n    %s\nthen look at "
              "`git diff` and commit the files with your change." % (len(faults), written, source, COMMANDS[which]))
        return 1
    print("generated files: the %d files that `%s` writes match the tree" % (written, COMMANDS[which]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
