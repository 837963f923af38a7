#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from its staged folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"

if [ -x build/release/game/skimwing ]; then
    cd build/release/game
    exec ./skimwing "$@"
fi
# Until the game itself is built, run what there is: the framework's benchmarks.
for b in build/release/bench/bench_*; do
    [ -x "$b" ] && "$b" --benchmark_min_time=0.05
done
