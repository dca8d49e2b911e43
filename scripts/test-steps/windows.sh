#!/usr/bin/env bash
# The Windows plug-in: cross-compiles the windows preset with MinGW-w64, runs
# its tests (the module check, and the smoke run of QelRadialBlur.aex under
# wine64), then compares the smoke run's output with the Linux build's, byte
# for byte. Run by scripts/test-all.sh after the Linux suites; works on its own
# from a fresh clone too.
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
trap 'sh scripts/wine.sh "$wine_prefix" stop' EXIT
ctest --preset windows -j "$jobs"

# The same smoke run from the Linux build.
if [ ! -f build/linux/CMakeCache.txt ]; then
    cmake --preset linux
fi
cmake --build --preset linux -j "$jobs" --target qel_smoke QelRadialBlur
ctest --preset linux -R '^smoke_plugin$'

echo "== comparing the Linux and the Windows smoke output"
build/linux/smoke/qel_smoke --compare build/linux/smoke/smoke-output.bin build/windows/smoke/smoke-output.bin
