#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the game needs.
# Idempotent: asks apt only for what is missing, and refreshes the package lists only then.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libx11-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
    libopenal-dev libvorbis-dev libogg-dev
    libfreetype-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core xvfb python3
    evilwm # a small window manager: the playthrough switches full screen under Xvfb with one as well
    openbox # a window manager that frames windows with a title bar: the window comes back to its place under it
    xfonts-base # the fonts SDL's X11 message box draws with: without them no box shows under Xvfb
    clang libclang-rt-14-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev # the movie graph, loaded at run time
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good # playbin and its video sink; the tests encode Ogg Theora
    libexpat1-dev # benchmark only: bench_XmlBench reads its documents with expat too
    desktop-file-utils appstream dpkg-dev x11-utils # the install tests: entry and metadata validators, dpkg-shlibdeps, xprop
    lintian groff # the package test: Debian's package checker; the manual page's check
    xdotool x11-xkb-utils # a program-run test types on the window system's own keys, with a keyboard layout it sets
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup-debian: missing packages: ${missing[*]}; run as root to install them" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
