#!/usr/bin/env bash
# Rebuilds content/ from tools/assets: models, textures, sounds, the levels, the catalogue
# and the autoplay script. The script's parts are placed by where each level began in a
# run of the game, so the run is repeated until the script no longer changes.
# With --shots it also writes the level pictures of docs/levels.md (docs/levels/*.png).
#   scripts/make-assets.sh [--levels-only] [--shots]
set -euo pipefail
shots=0
args=()
for a in "$@"; do
    if [[ "$a" == --shots ]]; then shots=1; else args+=("$a"); fi
done
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 3 --target sendero sendero_assets >/dev/null
gen=build/release/tools/assets/sendero_assets
game=build/release/sendero
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$gen" content ${args[@]+"${args[@]}"}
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
        if [[ $shots == 1 ]]; then
            mkdir -p docs/levels
            # The right hand held low and forward, where a player holds it.
            echo '{"events": [{"frame": 0, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 0, 0]}}]}' \
                >"$work/pose.json"
            # Each level as it opens, once the opening fade has cleared.
            names=$(sed -n 's/.*"name": "\([^"]*\)".*/\1/p' content/catalogue.json)
            while IFS= read -r name; do
                file="docs/levels/${name// /_}.png"
                "$game" run --headless --scene "$name" --frames 60 --store "$work/shots.db" --input "$work/pose.json" \
                    --screenshot "$work/shot.png" >/dev/null
                "$gen" --thumbnail "$work/shot.png" "$file" 384
            done <<<"$names"
            du -sh docs/levels | sed 's/^/make-assets: level pictures: /'
        fi
        exit 0
    fi
done
echo "make-assets: the autoplay script did not settle" >&2
exit 1
