#!/usr/bin/env bash
# Makes the Debian package to ship: a build folder of its own (build/deb, or the first argument) configured with
# Debian's games layout (/usr/games/skimwing, /usr/share/games/skimwing) and the compiler and linker flags that
# dpkg-buildflags gives (fortify, stack protector, relro and now, PIE), the game and its asset tools only (no tests,
# no benchmarks), the font linked to the system's, then `cpack -G DEB`. Prints the package's path as its last line.
# Reproducible: file times come from SOURCE_DATE_EPOCH, the last commit's time when it is not set, so two runs give
# the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/deb}
jobs=${QV_JOBS:-$(nproc)}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "package-deb: no SOURCE_DATE_EPOCH and no git history to take it from" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH

# Every hardening feature, bindnow included. CMake reads CFLAGS, CXXFLAGS and LDFLAGS from the environment at its
# first configure, but not CPPFLAGS, which carries _FORTIFY_SOURCE: it joins the compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# A new configure each time, so that flags changed since the last run are taken.
rm -f "$build/CMakeCache.txt"
# Build type None: the optimisation and debugging flags are dpkg-buildflags' alone, as Debian builds do
# (DEB_BUILD_OPTIONS=noopt: -O0 for every file, the reducer's included).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games -DQV_SYSTEM_FONT=ON \
    -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_FUZZ=OFF -DQV_SANITIZE=OFF "${launcher[@]}" >&2
cmake --build "$build" -j "$jobs" >&2
rm -f "$build"/skimwing_*.deb
(cd "$build" && cpack -G DEB) >&2
ls "$PWD/$build"/skimwing_*.deb
