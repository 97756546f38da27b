#!/usr/bin/env bash
# Installs what is missing, builds the game (Release) and plays the built-in content.
# Extra arguments go to `sendero` (for example: run --headless --frames 100).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target sendero
exec ./build/release/sendero "$@"
