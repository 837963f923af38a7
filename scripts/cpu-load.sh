#!/usr/bin/env bash
# Keeps every core busy, to show that the tests hold on a loaded machine: busy loops (three per core unless told
# otherwise) that each end by themselves after the given time.
#   scripts/cpu-load.sh [seconds (default 600)] [loops (default 3 x cores)]
# For example: scripts/cpu-load.sh 1200 & ctest --test-dir build/release -j "$(nproc)"; kill $!
set -euo pipefail

seconds=${1:-600}
loops=${2:-$(($(nproc) * 3))}
case "$seconds$loops" in
*[!0-9]*)
    echo "usage: $0 [seconds] [loops]" >&2
    exit 2
    ;;
esac

# Stopped early, the script takes its loops with it.
trap 'kill $(jobs -p) 2>/dev/null; exit 143' INT TERM
echo "cpu-load: $loops busy loops for ${seconds}s"
for ((i = 0; i < loops; i++)); do
    timeout "$seconds" bash -c 'while :; do :; done' &
done
wait
