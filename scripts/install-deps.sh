#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Installs the Debian 12 packages the project builds and tests with, only
# those that are missing. Needs root (or sudo).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libopenimageio-dev openimageio-tools libpng-dev zlib1g-dev libdeflate-dev
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine64
    python3 python3-distributed
    python3-dev pybind11-dev python3-pytest
    ffmpeg
    frei0r-plugins-dev melt
    libgegl-dev gegl gir1.2-gegl-0.4 python3-gi python3-numpy python3-openimageio
    libexpat1-dev
    clang-14 libclang-rt-14-dev libomp-14-dev
    dpkg-dev man-db lintian zsh time
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
