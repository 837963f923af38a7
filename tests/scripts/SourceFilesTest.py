#!/usr/bin/env python3
"""Every .cpp file of the tree opens with a comment line that says what it holds, as every header does.

usage: SourceFilesTest.py <source tree>
"""
import os
import sys

SKIPPED = {"build", ".git"}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    missing = []
    checked = 0
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED and not f.startswith("build"))
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            checked += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                first = f.readline()
            if not first.startswith("// ") or len(first.strip()) < 12:
                missing.append(os.path.relpath(path, root))
    for path in missing:
        print("%s: the first line is not a comment saying what the file holds" % path)
    if missing:
        print("%d of %d .cpp files lack their opening line" % (len(missing), checked))
        return 1
    print("every one of the %d .cpp files opens with a line on what it holds" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
