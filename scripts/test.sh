#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in Release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; compares the two builds on a busy scene;
# then builds with clang and runs each
# fuzz target on its regression inputs and for a short fresh budget (docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
# Tests never touch the user's progress store or devices.
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null

cmake --preset release -DSENDERO_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset asan -DSENDERO_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The same scene, script, frame time and seed give the same bytes in both builds.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=intercept_tls_get_addr=0 ./scripts/check-determinism.sh build/release/sendero build/asan/sendero

cmake --preset clang -DSENDERO_WERROR=ON >/dev/null
cmake --build --preset clang -j "$jobs"
tests/fuzz/run.sh --no-build --seconds "${SENDERO_FUZZ_SECONDS:-20}" --jobs "$jobs"
