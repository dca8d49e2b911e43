#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The Windows plug-in: cross-compiles the windows preset with MinGW-w64, runs
# its tests (the module check, and the smoke run of QelRadialBlur.aex under
# wine64), then compares the smoke run's output with the Linux build's, byte
# for byte, and packs the archive users get (cpack -G ZIP), which must hold
# the very module tested, with our licence and the third-party notices. Run
# by scripts/test-all.sh after the Linux suites; works on its own from a
# fresh clone too.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)

# The OpenFX sources: the copy beside the repository where there is one
# (machines without network access, CI among them), else CMake fetches the
# same commit.
openfx_args=()
if [ -d ../shared/third_party/openfx ]; then
    openfx_args=("-DFETCHCONTENT_SOURCE_DIR_OPENFX=$(cd ../shared/third_party/openfx && pwd)")
fi
wine_prefix="$PWD/build/windows/wine-prefix"  # CMAKE_BINARY_DIR/wine-prefix of the preset

cmake --preset windows "${openfx_args[@]}"
cmake --build --preset windows -j "$jobs"

# Create the wine prefix once (it takes a while) and start wine's server and
# services detached from the output CTest reads; the tests' wine fixture
# finds them running and stops them when done.
sh scripts/wine.sh "$wine_prefix" start
unpacked=$(mktemp -d)
trap 'sh scripts/wine.sh "$wine_prefix" stop; rm -rf "$unpacked"' EXIT
ctest --preset windows -j "$jobs"
# The module the module check and the smoke run had.
cp build/windows/QelRadialBlur.aex "$unpacked/tested.aex"
cp build/windows/ofx/QelRadialBlur.ofx.bundle/Contents/Win64/QelRadialBlur.ofx "$unpacked/tested.ofx"

# The same smoke run from the Linux build.
if [ ! -f build/linux/CMakeCache.txt ]; then
    cmake --preset linux "${openfx_args[@]}"
fi
cmake --build --preset linux -j "$jobs" --target qel_smoke QelRadialBlur qel_ofx_frames qel_ofx_plugin
ctest --preset linux -R '^(smoke_plugin|ofx_frames)$'

echo "== comparing the Linux and the Windows smoke output"
build/linux/smoke/qel_smoke --compare build/linux/smoke/smoke-output.bin build/windows/smoke/smoke-output.bin

echo "== comparing the Linux and the Windows OpenFX bundle's frames"
# The same frames through each build's bundle in each build's OpenFX host
# (HostSupport; the Windows one under wine).
cmp build/linux/ofx/ofx-frames.bin build/windows/ofx/ofx-frames.bin ||
    { echo "windows: the Windows OpenFX bundle renders differently from the Linux one" >&2; exit 1; }
echo "windows: the OpenFX bundles render the same $(stat -c %s build/linux/ofx/ofx-frames.bin) bytes"

echo "== the Windows archive"
# The version is the effect's: kEffectVersion in host/effect_info.h, packed
# as major << 19 | minor << 15 | bugfix << 11 | stage << 9 | build.
packed=$(sed -n 's/.*kEffectVersion = \(0x[0-9A-Fa-f]*\);.*/\1/p' host/effect_info.h)
version="$((packed >> 19)).$(((packed >> 15) & 15)).$(((packed >> 11) & 15))"
zip="$PWD/build/windows/QelRadialBlur-$version-win64.zip"
rm -f "$zip"
(cd build/windows && cpack -G ZIP)
# It holds the modules that were tested, byte for byte (the .aex, and the
# OpenFX bundle with its icon and the notices), the texts on installing them,
# our licence and the third-party notices, at its top; nothing else.
mkdir "$unpacked/zip"
(cd "$unpacked/zip" && cmake -E tar xf "$zip")
listing=$(cd "$unpacked/zip" && find . -mindepth 1 -type f | LC_ALL=C sort | tr '\n' ' ')
bundle=./QelRadialBlur.ofx.bundle/Contents
want="./LICENSE ./QelRadialBlur.aex $bundle/Resources/LICENSE $bundle/Resources/THIRD-PARTY-NOTICES.md $bundle/Resources/com.qel.RadialBlur.png $bundle/Win64/QelRadialBlur.ofx ./README-OpenFX.txt ./README-plugin.txt ./THIRD-PARTY-NOTICES.md "
if [ "$listing" != "$want" ]; then
    echo "windows: $zip holds $listing, not $want" >&2
    exit 1
fi
cmp "$unpacked/zip/LICENSE" LICENSE
cmp "$unpacked/zip/THIRD-PARTY-NOTICES.md" THIRD-PARTY-NOTICES.md
while IFS= read -r -d '' found; do
    cmp "$found/Contents/Resources/THIRD-PARTY-NOTICES.md" THIRD-PARTY-NOTICES.md
    cmp "$found/Contents/Resources/LICENSE" LICENSE
done < <(find "$unpacked/zip" -type d -name '*.ofx.bundle' -print0)
cmp "$unpacked/zip/QelRadialBlur.aex" "$unpacked/tested.aex"
cmp "$unpacked/zip/QelRadialBlur.aex" build/windows/QelRadialBlur.aex
cmp "$unpacked/zip/$bundle/Win64/QelRadialBlur.ofx" "$unpacked/tested.ofx"
grep -q "Qel RadialBlur $version" "$unpacked/zip/README-plugin.txt"
grep -q "Qel RadialBlur $version" "$unpacked/zip/README-OpenFX.txt"
grep -qF 'C:\Program Files\Common Files\OFX\Plugins' "$unpacked/zip/README-OpenFX.txt"
echo "windows: $(basename "$zip") holds the tested QelRadialBlur.aex and QelRadialBlur.ofx.bundle"
