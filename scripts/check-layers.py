#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own.

The folders sit on floors, each building only on the floors below it (and on folders of its own floor); this keeps
that order visible and stops an include from quietly running back up.
"""
import os
import re
import sys

FLOORS = [
    ["platform"],
    ["foundation"],
    ["graphics", "audio"],
    ["voxel", "input", "assets", "online"],
    ["layout"],
    ["ads", "app"],
    ["game"],
]
FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.MULTILINE)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    checked = 0
    for folder, level in FLOOR_OF.items():
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    if target in FLOOR_OF and FLOOR_OF[target] > level:
                        line = text.count("\n", 0, match.start()) + 1
                        faults.append(f"{os.path.relpath(path, root)}:{line}: includes {match.group(0).strip()} "
                                      f"from {target}/, which sits above {folder}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} include(s) run upwards")
        return 1
    print(f"layering: {checked} files, every include points to its own floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
