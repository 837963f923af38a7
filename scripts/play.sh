#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the build folder, beside its staged res/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target skimwing qv_res

cd build/release
exec ./skimwing "$@"
