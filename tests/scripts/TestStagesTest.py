#!/usr/bin/env python3
"""Checks the helpers scripts/test.sh runs its stages with (scripts/test-stages.sh): a run that fails while jobs it
started have ended signals only the jobs that still run, and the package stage's check that its test ran refuses a
filter that names no test and a test that skipped.

Usage: TestStagesTest.py <source folder> <tests_install program>
"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INSTALL_TESTS = sys.argv[2] if len(sys.argv) > 2 else None
STAGES = os.path.join(SOURCE, "scripts", "test-stages.sh")


def run_bash(script, cwd):
    return subprocess.run(["bash", "-c", script], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=120)


class StopOnExit(unittest.TestCase):
    def test_a_failing_step_signals_only_the_jobs_that_still_run(self):
        # `kill` is replaced by one that writes what it was asked, so nothing is signalled for real; the jobs that
        # still run are stopped by this test afterwards. The ended jobs are waited out as the shell sees them (their
        # end collected), which is when their numbers are free for other processes.
        script = r"""
set -euo pipefail
source "$1"
asked=$2
kill() { echo "kill $*" >>"$asked"; }
ends() { true; }
waits() { exec sleep 600; }
export -f ends waits
configure ended true
configure long sleep 600
background_stage ended-stage build/ended.log ends
ended_stage=$!
background_stage long-stage build/long.log waits
long_stage=$!
for pid in "${configure_running[ended]}" "$ended_stage"; do
    while is_running "$pid" "$(running_jobs)"; do sleep 0.05; done
done
echo "ended ${configure_running[ended]} $ended_stage"
echo "running ${configure_running[long]} $long_stage"
false
"""
        with tempfile.TemporaryDirectory() as work:
            asked = os.path.join(work, "asked")
            result = subprocess.run(["bash", "-c", script, "stages", STAGES, asked], cwd=work,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                                    timeout=120)
            lines = dict(line.split(" ", 1) for line in result.stdout.splitlines()
                         if line.startswith(("ended ", "running ")))
            long_configure, long_stage = lines["running"].split()
            try:
                self.assertNotEqual(result.returncode, 0, result.stdout)
                with open(asked) as f:
                    kills = f.read().splitlines()
                self.assertEqual(sorted(kills), sorted(["kill -TERM -- -" + long_stage, "kill -TERM " + long_configure]),
                                 result.stdout)
            finally:
                for pid, group in ((int(long_configure), False), (int(long_stage), True)):
                    try:
                        (os.killpg if group else os.kill)(pid, signal.SIGTERM)
                    except ProcessLookupError:
                        pass


class PackageTestRan(unittest.TestCase):
    def ran(self, output_text):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "output")
            with open(path, "w") as f:
                f.write(output_text)
            return run_bash('source "%s"; tests_ran "%s"' % (STAGES, path), work).returncode == 0

    @unittest.skipIf(INSTALL_TESTS is None, "no tests_install program given")
    def test_the_real_program_with_no_test_named_or_skipped_is_refused_and_a_run_test_taken(self):
        env = dict(os.environ)
        env.pop("QV_PACKAGE_DEB", None)
        cases = [
            ("Install.NoSuchTestAtAll*", False),
            ("Install.TheShippedPackage*", False),  # without a package it skips
        ]
        for test_filter, ran in cases:
            with self.subTest(test_filter=test_filter):
                output = subprocess.run([INSTALL_TESTS, "--gtest_filter=" + test_filter], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                                        timeout=120)
                self.assertEqual(output.returncode, 0, output.stdout)
                self.assertEqual(self.ran(output.stdout), ran, output.stdout)
        # A test that ran and passed, as GoogleTest prints it.
        self.assertTrue(self.ran("[==========] 1 test from 1 test suite ran. (5 ms total)\n"
                                       "[  PASSED  ] 1 test.\n"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
