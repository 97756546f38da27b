#!/usr/bin/env bash
# Rebuilds content/ from tools/assets: models, textures, sounds, the levels, the catalogue
# and the autoplay script. The script's parts are placed by where each level began in a
# run of the game, so the run is repeated until the script no longer changes.
#   scripts/make-assets.sh [--levels-only]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target sendero sendero_assets >/dev/null
gen=build/release/tools/assets/sendero_assets
game=build/release/sendero
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$gen" content "$@"
for round in $(seq 1 60); do
    cp content/autoplay.json "$work/before.json"
    rm -f "$work/store.db"
    "$game" run --headless --input content/autoplay.json --trace "$work/trace.jsonl" --store "$work/store.db" \
        >/dev/null 2>"$work/stderr.txt" || { cat "$work/stderr.txt"; exit 1; }
    "$gen" content --levels-only --starts "$work/trace.jsonl"
    if cmp -s content/autoplay.json "$work/before.json"; then
        echo "make-assets: the autoplay script is settled after $round runs"
        grep -c '"type":"scene"' "$work/trace.jsonl" | sed 's/^/make-assets: scenes visited: /'
        du -sh content | sed 's/^/make-assets: content: /'
        exit 0
    fi
done
echo "make-assets: the autoplay script did not settle" >&2
exit 1
