#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from its staged folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"

# The game runs from the build folder, where the staged resource folder res/ sits beside it.
if [ -x build/release/skimwing ]; then
    cd build/release
    exec ./skimwing "$@"
fi
# Until the game itself is built, run what there is: the framework's benchmarks.
for b in build/release/bench/bench_*; do
    [ -x "$b" ] && "$b" --benchmark_min_time=0.05
done
