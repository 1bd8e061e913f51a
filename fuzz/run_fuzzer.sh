#!/usr/bin/env bash
# Builds the fuzz preset and runs the position line fuzzer for SECONDS
# (default 75) on a copy of the checked-in seed corpus, so that the inputs
# it finds stay in the build folder. Exits non-zero on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-75}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
build/fuzz/bin/fuzz_position_line -max_total_time="$SECONDS_TO_RUN" -timeout=10 \
    -print_final_stats=1 build/fuzz/corpus fuzz/corpus/position_line
