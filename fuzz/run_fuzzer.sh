#!/usr/bin/env bash
# Builds the fuzz preset and runs the fuzzers for SECONDS in all (default
# 75), shared out: fuzz_position_line on single lines and fuzz_position_lines
# on sequences of lines a quarter each; fuzz_log_blocks on whole logs read in
# blocks and the whole-line classification's two (its versions built in,
# then the portable one) a sixth each. Each starts from a copy of its
# checked-in seed corpus, so that the inputs it finds stay in the build
# folder. Stops at the first difference, with a non-zero exit.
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
LINE_SECONDS=$(( SECONDS_TO_RUN / 4 ))
LINES_SECONDS=$(( SECONDS_TO_RUN / 4 ))
BLOCKS_SECONDS=$(( SECONDS_TO_RUN / 6 ))
CLASSIFIER_SECONDS=$(( SECONDS_TO_RUN / 6 ))
PORTABLE_SECONDS=$(( SECONDS_TO_RUN - LINE_SECONDS - LINES_SECONDS - BLOCKS_SECONDS \
    - CLASSIFIER_SECONDS ))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run_fuzzer() {
    local NAME="$1" CORPUS="$2" TIME="$3"
    if [ "$TIME" -le 0 ]; then
        return
    fi
    mkdir -p "build/fuzz/corpus/$CORPUS"
    "build/fuzz/bin/$NAME" "${SEED_OPTION[@]}" -max_total_time="$TIME" -timeout=10 \
        -print_final_stats=1 "build/fuzz/corpus/$CORPUS" "fuzz/corpus/$CORPUS"
}
run_fuzzer fuzz_position_line position_line "$LINE_SECONDS"
run_fuzzer fuzz_position_lines position_lines "$LINES_SECONDS"
run_fuzzer fuzz_log_blocks log_blocks "$BLOCKS_SECONDS"
run_fuzzer fuzz_plain_line_classifier plain_line "$CLASSIFIER_SECONDS"
run_fuzzer fuzz_plain_line_classifier_portable plain_line "$PORTABLE_SECONDS"
