#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, the same
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, and short fuzz runs of the parsers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage prints its own time at its end, and the last line the whole run's. The Debian package's stage (a build of
# the game on every core with Debian's flags, then the package made twice, lintian and its program's start) runs
# beside the sanitizer stage at the lowest priority, after the release tests (whose install tests share its build
# folder's install record), taking the processor time the sanitizer tests leave; its output and its time are printed
# once it is waited for. The release and sanitizer builds do not run beside the tests: a compiler beside them slows
# them by more than it saves, whatever its priority (the processors' sibling threads and caches are shared).
source scripts/test-stages.sh

bash scripts/setup-debian.sh
stage_done "setup"

jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

echo "== layering of the folders"
python3 scripts/check-layers.py
stage_done "layering of the folders"

configure release cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure asan cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF
fuzz=no
if ls fuzz/*Fuzz.cpp >/dev/null 2>&1; then
    fuzz=yes
    configure fuzz env CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF
fi

echo "== release build and tests"
wait_configure release
cmake --build build/release -j "$jobs"

# The package is made twice from its own build folder (build/deb) and must give the same bytes; then lintian, its
# contents and its program started from the root.
package_stage() {
    local first second
    first=$(bash scripts/package-deb.sh | tail -n 1)
    cp "$first" build/release/first-package.deb
    second=$(bash scripts/package-deb.sh | tail -n 1)
    if ! cmp build/release/first-package.deb "$second"; then
        echo "== two runs of scripts/package-deb.sh gave different packages"
        return 1
    fi
    rm build/release/first-package.deb
    QV_PACKAGE_DEB=$second build/release/tests/tests_install --gtest_filter='Install.TheShippedPackage*' \
        | tee build/release/package-test.log
    if ! tests_ran build/release/package-test.log; then
        echo "== the package's test (Install.TheShippedPackage*) did not run: renamed, or skipped"
        return 1
    fi
}
export -f package_stage tests_ran

ctest --test-dir build/release -j "$jobs" --output-on-failure
stage_done "release build and tests"

package_log=build/release/package-stage.log
background_stage "Debian package" "$package_log" package_stage
package_pid=$!

echo "== sanitizer build and tests"
wait_configure asan
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build/asan -j "$jobs" --output-on-failure
stage_done "sanitizer build and tests"

wait_stage "$package_pid" "Debian package: lintian, contents, its program started from the root; two runs give the same bytes" "$package_log"

if [ "$fuzz" = yes ]; then
    stage_start=$SECONDS
    echo "== fuzz runs"
    wait_configure fuzz
    cmake --build build/fuzz -j "$jobs"
    seconds=${QV_FUZZ_SECONDS:-20}
    if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
        echo "== QV_FUZZ_SECONDS must be a whole number of seconds above 0, not '$seconds'"
        exit 1
    fi
    # Each target gets about the same processor time, `seconds` of it. The targets are spread evenly over as few
    # rounds as hold them at up to two per core (so that no more than two per core are in memory at once), and a round
    # with more targets than cores runs its targets for longer in proportion: 20 targets on 8 cores are 2 rounds of 10
    # for 25 s each, where rounds of one target per core would leave half the cores idle in their third round. Each one's output goes to a log of
    # its own, shown once all have ended, and an input that breaks one is kept beside its log; any target that fails
    # fails the script.
    logs=build/fuzz/logs
    rm -rf "$logs"
    mkdir -p "$logs"
    targets=()
    for f in build/fuzz/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        targets+=("$f")
    done
    if [ ${#targets[@]} -eq 0 ]; then
        echo "== the fuzz build made no targets (build/fuzz/fuzz/fuzz_*)"
        exit 1
    fi
    rounds=$(((${#targets[@]} + 2 * jobs - 1) / (2 * jobs)))
    at_once=$(((${#targets[@]} + rounds - 1) / rounds))
    wall=$seconds
    if [ "$at_once" -gt "$jobs" ]; then
        wall=$(((seconds * at_once + jobs - 1) / jobs))
    fi
    names=()
    running=0
    for f in "${targets[@]}"; do
        name=$(basename "$f")
        corpus=build/fuzz/corpus/$name
        mkdir -p "$corpus"
        seeds=fuzz/corpus/${name#fuzz_}
        [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
        if [ "$running" -ge "$at_once" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        (
            if "$f" -max_total_time="$wall" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$logs/$name-" \
                "$corpus" >"$logs/$name.log" 2>&1; then
                echo 0 >"$logs/$name.status"
            else
                echo $? >"$logs/$name.status"
            fi
        ) &
        names+=("$name")
        running=$((running + 1))
    done
    wait
    echo "-- ${#names[@]} targets, $at_once at a time on $jobs cores, each for ${wall}s (about ${seconds}s of processor time)"
    failed=()
    for name in "${names[@]}"; do
        status=$(cat "$logs/$name.status" 2>/dev/null || echo "none")
        if [ "$status" = 0 ]; then
            echo "-- $name"
            tail -n 12 "$logs/$name.log"
        else
            echo "-- $name FAILED (status $status); its whole log, $logs/$name.log:"
            cat "$logs/$name.log"
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "== fuzz targets failed: ${failed[*]}"
        exit 1
    fi
    stage_done "fuzz runs"
fi
echo "== all tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
