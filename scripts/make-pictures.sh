#!/bin/sh
# Makes the pictures of docs/pictures/ with `sendero run --screenshot` from the scenes kept
# beside them (and the built-in content's first level). Usage: scripts/make-pictures.sh [sendero]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
sendero=${1:-$root/build/release/sendero}
pics=$root/docs/pictures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp"
run() { "$sendero" run --headless --store "$tmp/p.db" "$@" >/dev/null; }
# The view fades in from dark over its first two seconds: the aim comes after it.
run --content "$pics/arc-teleport" --scene Aim --input "$pics/arc-teleport/aim.json" --frames 174 \
    --screenshot "$pics/arc-teleport.png"
run --content "$pics/arc-teleport" --scene Rig --frames 2 --screenshot "$pics/rig-anchors.png"
run --scene Inicio --frames 30 --screenshot "$pics/level-inicio.png"
echo "pictures written to $pics"
