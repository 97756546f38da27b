#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once in Release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds with clang and runs each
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

cmake --preset clang -DSENDERO_WERROR=ON >/dev/null
cmake --build --preset clang -j "$jobs"
tests/fuzz/run.sh --no-build --seconds "${SENDERO_FUZZ_SECONDS:-20}" --jobs "$jobs"
