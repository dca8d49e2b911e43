#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Installs what is missing, builds everything and runs every test suite:
# the release build, the sanitizer build, and the Windows plug-in under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# The OpenFX sources: the copy beside the repository where there is one
# (machines without network access, CI among them), else CMake fetches the
# same commit.
openfx_args=()
if [ -d ../shared/third_party/openfx ]; then
    openfx_args=("-DFETCHCONTENT_SOURCE_DIR_OPENFX=$(cd ../shared/third_party/openfx && pwd)")
fi

echo "== linux (release)"
cmake --preset linux "${openfx_args[@]}"
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

echo "== asan (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake --preset asan "${openfx_args[@]}"
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

for step in scripts/test-steps/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    bash "$step"
done

echo "test-all: every suite passed"
