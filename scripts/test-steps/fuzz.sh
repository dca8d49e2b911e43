#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Builds the libFuzzer target (preset "fuzz": clang-14 with AddressSanitizer
# and UndefinedBehaviorSanitizer), replays the committed corpus, then fuzzes
# for FUZZ_SECONDS (default 180). New inputs go to fuzz/corpus-work (not
# committed); a failing input is written to build/fuzz/artifacts and the
# script exits non-zero.
#   FUZZ_SECONDS=1800 bash scripts/test-steps/fuzz.sh   # a longer run
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${FUZZ_SECONDS:-180}"
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

fuzzer=build/fuzz/fuzz/qel_fuzz_commands
mkdir -p fuzz/corpus-work build/fuzz/artifacts

# Small thread teams that sleep instead of spinning between the render's
# parallel passes; leak checks on, any sanitizer report fatal.
export OMP_WAIT_POLICY=passive
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
options=(-timeout=30 -rss_limit_mb=4096 -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1)

echo "fuzz: replaying the committed corpus"
"$fuzzer" "${options[@]}" -runs=0 fuzz/corpus

echo "fuzz: fuzzing for ${seconds} s"
set +e
"$fuzzer" "${options[@]}" -max_total_time="$seconds" fuzz/corpus-work fuzz/corpus > build/fuzz/last-run.log 2>&1
status=$?
set -e
# The end of the log without the fuzzer's dictionary suggestions.
grep -v -E '^"|Uses: |^###### ' build/fuzz/last-run.log | tail -n 25
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' build/fuzz/last-run.log | grep -o '[0-9]*$' || echo 0)
if [ "$status" -ne 0 ]; then
    echo "fuzz: failed after ${runs} inputs (log: build/fuzz/last-run.log, input in build/fuzz/artifacts)"
    exit "$status"
fi
echo "fuzz: ${runs} inputs, no failure"
