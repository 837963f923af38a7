#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own.

The folders sit on floors, each building only on the floors below it (and on folders of its own floor); this keeps
that order visible and stops an include from quietly running back up. The floors are listed in layers.txt beside
this script. When the checked tree has a README.md, its folder table must name the folders of the floors in that
order, so that the README and the check never tell two orders.

Usage: check-layers.py [root]   (root: the source tree, by default the folder above this script's)
"""
import os
import re
import sys


def read_floors(path):
    """The floors of layers.txt, bottom first: one line per floor, its folders separated by blanks; '#' comments."""
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in (raw.split("#", 1)[0] for raw in f) if line.strip()]


FLOORS = read_floors(os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.txt"))
FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
# Every C and C++ source, header and inline-part suffix a compiler or a build would take in; compared in lower case,
# so ".C" and ".H" count too.
SOURCE_SUFFIXES = (
    ".c", ".cc", ".cp", ".cpp", ".cxx", ".c++", ".cppm", ".ixx",
    ".h", ".hh", ".hp", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tcc", ".tpp", ".txx",
)
# Both forms, "..." and <...>, with or without blanks around the '#'.
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]*)"|<([^>\n]*)>)', re.MULTILINE)


def included_folder(root, including_dir, name, quoted):
    """The top folder of the root that the include lands in, or None when it lands in none.

    A quoted name is looked up beside the including file first, as the compiler does; one that starts with "./" or
    "../" is always taken from there. Any other name is taken from the root, the project's include folder.
    """
    name = name.strip().replace("\\", "/")
    if not name:
        return None
    beside = os.path.normpath(os.path.join(including_dir, name))
    if quoted and (name.startswith(("./", "../")) or os.path.exists(beside)):
        resolved = beside
    else:
        resolved = os.path.normpath(os.path.join(root, name))
    relative = os.path.relpath(resolved, root).replace(os.sep, "/")
    parts = relative.split("/")
    if parts[0] == ".." or len(parts) < 2:
        return None
    return parts[0]


# A row of a Markdown table whose first cell holding a name in backticks ending in '/' names a folder.
TABLE_FOLDER = re.compile(r"^\|(?:[^|`]*\|)*?\s*`([A-Za-z0-9_]+)/`\s*\|", re.MULTILINE)


def readme_faults(root):
    """Where the README's folder table leaves the floors' order (nothing when the tree has no README.md).

    The folders of the floors must each appear once among the table's rows, on floors that never go down from one row
    to the next; other folders (res/, tools/, ...) may stand anywhere."""
    path = os.path.join(root, "README.md")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        listed = [name for name in TABLE_FOLDER.findall(f.read()) if name in FLOOR_OF]
    faults = []
    for name in sorted(set(FLOOR_OF) - set(listed)):
        faults.append(f"README.md: the folder table lacks {name}/")
    for name in sorted({name for name in listed if listed.count(name) > 1}):
        faults.append(f"README.md: the folder table lists {name}/ more than once")
    for before, after in zip(listed, listed[1:]):
        if FLOOR_OF[after] < FLOOR_OF[before]:
            faults.append(f"README.md: the folder table lists {after}/ after {before}/, but scripts/layers.txt puts "
                          f"{after}/ on a lower floor")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    checked = 0
    for folder, level in FLOOR_OF.items():
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.lower().endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    quoted = match.group(1) is not None
                    target = included_folder(root, dirpath, match.group(1) if quoted else match.group(2), quoted)
                    if target in FLOOR_OF and FLOOR_OF[target] > level:
                        line = text.count("\n", 0, match.start()) + 1
                        faults.append(f"{os.path.relpath(path, root)}:{line}: includes {match.group(0).strip()} "
                                      f"from {target}/, which sits above {folder}/")
    for fault in faults:
        print(fault)
    table = readme_faults(root)
    for fault in table:
        print(fault)
    if faults or table:
        if faults:
            print(f"layering: {len(faults)} include(s) run upwards")
        if table:
            print("layering: the README's folder table does not follow scripts/layers.txt")
        return 1
    print(f"layering: {checked} files, every include points to its own floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
