#!/usr/bin/env bash
# Builds the fuzz preset and runs the position line fuzzer for SECONDS
# (default 75) on a copy of the checked-in seed corpus, so that the inputs
# it finds stay in the build folder. Exits non-zero on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-75}"
# A fixed seed (FUZZ_SEED, e.g. in CI) makes a run repeat the same inputs in the
# same order, so a slower machine tries a subset of what a faster one tried;
# unset, libFuzzer picks a new seed and explores further.
SEED_OPTION=()
if [ -n "${FUZZ_SEED:-}" ]; then
    SEED_OPTION=(-seed="$FUZZ_SEED")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
build/fuzz/bin/fuzz_position_line "${SEED_OPTION[@]}" -max_total_time="$SECONDS_TO_RUN" -timeout=10 \
    -print_final_stats=1 build/fuzz/corpus fuzz/corpus/position_line
