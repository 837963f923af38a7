#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small trees made for each case, and once on the real tree (its includes and its
README's folder table).

Each case puts one file with one include into an otherwise empty tree (the included header exists, so that a
look-up beside the including file finds what the compiler would find) and checks the script's verdict.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("QV_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(SOURCE, "scripts", "check-layers.py")


def run_script(root):
    return subprocess.run([sys.executable, SCRIPT, root], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=60)


class CheckLayers(unittest.TestCase):
    def check_tree(self, files, upwards):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            result = run_script(root)
            self.assertEqual(result.returncode, 1 if upwards else 0, result.stdout)
            if upwards:
                self.assertIn("run upwards", result.stdout)

    def test_each_include_form_and_suffix_running_upwards_fails(self):
        headers = {"game/Score.h": "", "layout/Layout.h": "", "foundation/Util.h": ""}
        cases = [
            ("app/Host.cpp", '#include "game/Score.h"\n'),
            ("app/Host.cpp", "#include <game/Score.h>\n"),
            ("app/Host.cpp", "  #  include<game/Score.h>\n"),
            ("app/Host.cpp", '#include "../game/Score.h"\n'),
            ("app/Host.cpp", '#include "./../game/Score.h"\n'),
            ("app/sub/Host.cpp", '#include "../../game/Score.h"\n'),
            ("app/Host.cpp", '#include "../foundation/../game/Score.h"\n'),
            ("foundation/Util.cpp", '#include "..\\\\layout\\\\Layout.h"\n'),
        ]
        for suffix in [".c", ".cc", ".cxx", ".c++", ".C", ".hh", ".hpp", ".hxx", ".h++", ".H", ".inc", ".inl",
                       ".ipp", ".tcc", ".tpp"]:
            cases.append(("foundation/Part" + suffix, '#include "layout/Layout.h"\n'))
        for path, text in cases:
            with self.subTest(path=path, include=text.strip()):
                self.check_tree(dict(headers, **{path: text}), upwards=True)

    def test_includes_on_the_own_floor_or_below_pass(self):
        headers = {"game/Score.h": "", "app/Host.h": "", "foundation/Util.h": "", "game/app/Setup.h": ""}
        cases = [
            ("app/Host.cpp", '#include "Host.h"\n'),
            ("app/Host.cpp", '#include "../foundation/Util.h"\n'),
            ("app/Host.cpp", "#include <foundation/Util.h>\n"),
            ("app/Host.cpp", "#include <AL/al.h>\n#include <vector>\n"),
            ("game/Score.cpp", '#include "app/Host.h"\n'),
            # Beside the including file, "app/Setup.h" names game/app/Setup.h, as the compiler finds it.
            ("game/Setup.cpp", '#include "app/Setup.h"\n'),
            ("app/Host.cpp", "// #include \"game/Score.h\"\n"),
            ("app/notes.txt", '#include "game/Score.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path, include=text.strip()):
                self.check_tree(dict(headers, **{path: text}), upwards=False)

    def test_readme_folder_table_follows_the_floors(self):
        rows = ["platform", "foundation", "audio", "graphics", "voxel", "input", "assets", "online", "layout", "app",
                "ads", "game"]

        def readme(folders):
            return "| floor | folder |\n|---|---|\n" + "".join("| x | `%s/` | y |\n" % f for f in folders) + \
                "\n| folder |\n|---|\n| `res/` | z |\n"

        cases = [
            ("the floors' order, folders of one floor in any order", rows, None),
            ("a folder above the one after it", ["foundation", "platform"] + rows[2:], "lists platform/ after foundation/"),
            ("a folder missing", rows[:-1], "lacks game/"),
            ("a folder twice", rows + ["layout"], "lists layout/ more than once"),
        ]
        for name, folders, fault in cases:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as root:
                    with open(os.path.join(root, "README.md"), "w") as f:
                        f.write(readme(folders))
                    result = run_script(root)
                    self.assertEqual(result.returncode, 1 if fault else 0, result.stdout)
                    if fault:
                        self.assertIn(fault, result.stdout)

    def test_the_real_tree_passes(self):
        result = run_script(SOURCE)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
