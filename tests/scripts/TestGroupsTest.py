#!/usr/bin/env python3
"""Every test group follows the README's rule, read from the test sources and from tests/CMakeLists.txt.

The group of a test in tests/<folder>/<Unit>Test.cpp is <Unit>, or <Unit><Part> where the cases share a fixture or a
part of the unit of their own, so that `ctest -R '^<Unit>'` finds the file's tests (a playthrough file,
tests/playthrough/<Name>Test.cpp, is named after the screen or behaviour it plays through). No group ends in "Test" (GoogleTest's
"DeathTest" suffix for death tests excepted), and test cases live only in files named <Unit>Test.cpp. A test that
CTest runs as a script (add_test) takes its group from its script, tests/scripts/<Group>Test.py.

usage: TestGroupsTest.py <source tree>
"""
import os
import re
import sys

GROUP = re.compile(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*(\w+)\s*,\s*(\w+)", re.M)
INSTANTIATION = re.compile(r"\bINSTANTIATE_(?:TEST_SUITE_P|TYPED_TEST_SUITE_P)\(\s*(\w+)\s*,\s*(\w+)")
SCRIPT_TEST = re.compile(r"add_test\(\s*NAME\s+([^\s)]+)\s+COMMAND\s+[^)]*?scripts/(\w+)Test\.py", re.S)


def suffix_problem(group):
    if group.endswith("Test") and not group.endswith("DeathTest"):
        return "ends in Test"
    return None


def check_group(group, unit):
    problem = suffix_problem(group)
    if problem:
        return problem
    rest = group[len(unit):] if group.startswith(unit) else None
    if rest is None or (rest and not (rest[0].isupper() or rest[0].isdigit())):
        return "is neither %s nor %s<Part>" % (unit, unit)
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    tests = os.path.join(root, "tests")
    bad = []
    groups = set()
    for folder, folders, files in os.walk(tests):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found = GROUP.findall(text)
            if not found:
                continue
            if not name.endswith("Test.cpp"):
                bad.append("%s: holds tests but is not named <Unit>Test.cpp" % rel)
                continue
            unit = name[: -len("Test.cpp")]
            for group in sorted({g for g, _ in found}):
                groups.add(group)
                problem = check_group(group, unit)
                if problem:
                    bad.append("%s: group %s %s" % (rel, group, problem))
            declared = {g for g, _ in found}
            for prefix, group in INSTANTIATION.findall(text):
                if group not in declared:
                    bad.append("%s: %s/%s instantiates a group the file does not hold" % (rel, prefix, group))
    cmake = os.path.join(tests, "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as f:
        text = f.read()
    scripts = 0
    for test, script in SCRIPT_TEST.findall(text):
        scripts += 1
        group = test.split(".")[0]
        groups.add(group)
        if group != script:
            bad.append("tests/CMakeLists.txt: %s runs scripts/%sTest.py, so its group is %s" % (test, script, script))
        problem = suffix_problem(group)
        if problem:
            bad.append("tests/CMakeLists.txt: group %s %s" % (group, problem))
    for line in bad:
        print(line)
    if bad:
        print("%d test groups break the rule (README, \"Working on it\")" % len(bad))
        return 1
    if len(groups) < 10 or scripts == 0:
        print("found only %d groups and %d script tests: is %s the source tree?" % (len(groups), scripts, root))
        return 1
    print("every one of the %d test groups follows the rule" % len(groups))
    return 0


if __name__ == "__main__":
    sys.exit(main())
