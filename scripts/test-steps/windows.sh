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
wine_prefix="$PWD/build/windows/wine-prefix"  # CMAKE_BINARY_DIR/wine-prefix of the preset

cmake --preset windows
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

# The same smoke run from the Linux build.
if [ ! -f build/linux/CMakeCache.txt ]; then
    cmake --preset linux
fi
cmake --build --preset linux -j "$jobs" --target qel_smoke QelRadialBlur
ctest --preset linux -R '^smoke_plugin$'

echo "== comparing the Linux and the Windows smoke output"
build/linux/smoke/qel_smoke --compare build/linux/smoke/smoke-output.bin build/windows/smoke/smoke-output.bin

echo "== the Windows archive"
# The version is the effect's: kEffectVersion in host/effect_info.h, packed
# as major << 19 | minor << 15 | bugfix << 11 | stage << 9 | build.
packed=$(sed -n 's/.*kEffectVersion = \(0x[0-9A-Fa-f]*\);.*/\1/p' host/effect_info.h)
version="$((packed >> 19)).$(((packed >> 15) & 15)).$(((packed >> 11) & 15))"
zip="$PWD/build/windows/QelRadialBlur-$version-win64.zip"
rm -f "$zip"
(cd build/windows && cpack -G ZIP)
# It holds the module that was tested, byte for byte, the text on installing
# it, our licence and the third-party notices, at its top; nothing else but
# an OpenFX bundle, which carries the notices too.
mkdir "$unpacked/zip"
(cd "$unpacked/zip" && cmake -E tar xf "$zip")
listing=$(cd "$unpacked/zip" && find . -mindepth 1 -maxdepth 1 ! -name '*.ofx.bundle' | LC_ALL=C sort | tr '\n' ' ')
expected="./LICENSE ./QelRadialBlur.aex ./README-plugin.txt ./THIRD-PARTY-NOTICES.md "
if [ "$listing" != "$expected" ]; then
    echo "windows: $zip holds $listing, not $expected" >&2
    exit 1
fi
cmp "$unpacked/zip/LICENSE" LICENSE
cmp "$unpacked/zip/THIRD-PARTY-NOTICES.md" THIRD-PARTY-NOTICES.md
while IFS= read -r -d '' bundle; do
    cmp "$bundle/Contents/Resources/THIRD-PARTY-NOTICES.md" THIRD-PARTY-NOTICES.md
done < <(find "$unpacked/zip" -type d -name '*.ofx.bundle' -print0)
cmp "$unpacked/zip/QelRadialBlur.aex" "$unpacked/tested.aex"
cmp "$unpacked/zip/QelRadialBlur.aex" build/windows/QelRadialBlur.aex
grep -q "Qel RadialBlur $version" "$unpacked/zip/README-plugin.txt"
echo "windows: $(basename "$zip") holds the tested QelRadialBlur.aex"
