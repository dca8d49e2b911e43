#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Builds the libFuzzer targets (preset "fuzz": clang-14 with AddressSanitizer
# and UndefinedBehaviorSanitizer), replays each committed corpus, then fuzzes
# each target for a bounded time: the command scenarios for FUZZ_SECONDS
# (default 180), each reader and parser for FUZZ_TARGET_SECONDS (default
# 45). New inputs go to fuzz/corpus-work/<target> (not committed); a
# failing input is written to build/fuzz/artifacts and the script exits
# non-zero. Temporary files of the targets stay in build/fuzz/tmp.
#   FUZZ_SECONDS=1800 FUZZ_TARGET_SECONDS=3600 bash scripts/test-steps/fuzz.sh   # longer runs
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${FUZZ_SECONDS:-180}"
target_seconds="${FUZZ_TARGET_SECONDS:-45}"
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

mkdir -p fuzz/corpus-work build/fuzz/artifacts
scratch=$(mktemp -d "$PWD/build/fuzz/tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

# Small thread teams that sleep instead of spinning between the render's
# parallel passes; leak checks on, any sanitizer report fatal.
export OMP_WAIT_POLICY=passive
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
options=(-timeout=30 -rss_limit_mb=4096 -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1)

# fuzz TARGET CORPUS SECONDS: replays the corpus, then fuzzes (not for 0 s).
fuzz() {
    local name="$1" corpus="$2" time="$3"
    local fuzzer="build/fuzz/fuzz/$name" work="fuzz/corpus-work/$name" log="build/fuzz/$name.log"
    mkdir -p "$work"
    echo "fuzz: $name: replaying $corpus"
    "$fuzzer" "${options[@]}" -runs=0 "$corpus"
    [ "$time" -gt 0 ] || return 0  # (libFuzzer takes 0 s as no limit)
    echo "fuzz: $name: fuzzing for ${time} s"
    set +e
    "$fuzzer" "${options[@]}" -max_total_time="$time" "$work" "$corpus" > "$log" 2>&1
    local status=$?
    set -e
    # The end of the log without the fuzzer's dictionary suggestions.
    grep -v -E '^"|Uses: |^###### ' "$log" | tail -n 25
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $name failed after ${runs} inputs (log: $log, input in build/fuzz/artifacts)"
        exit "$status"
    fi
    echo "fuzz: $name: ${runs} inputs, no failure"
}

fuzz qel_fuzz_commands fuzz/corpus "$seconds"
# One thread for the readers and parsers: the same code runs, many times
# more inputs a second.
for target in png text probe frei0r oiio; do
    OMP_NUM_THREADS=1 fuzz "qel_fuzz_$target" "fuzz/corpus-$target" "$target_seconds"
done
