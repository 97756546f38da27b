#!/usr/bin/env bash
# Runs the busy soak content (spawning, physics, navigation, scene changes, a scripted
# input) once with each of two `sendero` binaries and compares the traces and every state
# dump byte for byte. Prints one line; exit 0 when they agree.
#   scripts/check-determinism.sh [FIRST [SECOND]]   (defaults: the release and asan builds)
# The same binary twice checks that a build repeats itself. SOAK_DT sets the frame time;
# the default 1/72 s is shorter than the physics step, so frames without a step come too.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
first="${1:-$root/build/release/sendero}"
second="${2:-$root/build/asan/sendero}"
case_dir="$root/tests/scenes/soak"
frames=3000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # binary, output folder
    mkdir -p "$2"
    # A fresh store each: the script saves and loads the game.
    if ! "$1" run --headless --content "$case_dir/content" --input "$case_dir/input.json" --frames "$frames" \
        --dt "${SOAK_DT:-1/72}" --seed 7 --trace "$2/trace.jsonl" --dump "$2/dump.json" --dump-every 250 \
        --store "$work/$(basename "$2").db" >"$2/stdout.txt" 2>"$2/stderr.txt"; then
        echo "determinism: FAILED: $1 exited with status $? (see its standard error below)"
        cat "$2/stderr.txt"
        exit 1
    fi
}

for exe in "$first" "$second"; do
    if [[ ! -x "$exe" ]]; then
        echo "determinism: FAILED: no program at $exe"
        exit 1
    fi
done
run "$first" "$work/a"
run "$second" "$work/b"

files=$(cd "$work/a" && ls trace.jsonl dump.json* stdout.txt stderr.txt)
count=0
for f in $files; do
    count=$((count + 1))
    if [[ ! -f "$work/b/$f" ]]; then
        echo "determinism: FAILED: $f written by $first but not by $second"
        exit 1
    fi
    if ! cmp -s "$work/a/$f" "$work/b/$f"; then
        line=$(cmp "$work/a/$f" "$work/b/$f" | sed -n 's/.* line \([0-9]*\)$/\1/p')
        echo "determinism: FAILED: $f differs between $first and $second (from line ${line:-?})"
        diff <(sed -n "${line:-1}p" "$work/a/$f") <(sed -n "${line:-1}p" "$work/b/$f") | head -c 2000
        exit 1
    fi
done
if [[ $(ls "$work/b" | wc -l) -ne $count ]]; then
    echo "determinism: FAILED: $second wrote files $first did not"
    exit 1
fi
if [[ ! -s "$work/a/trace.jsonl" || $count -lt 10 ]]; then
    echo "determinism: FAILED: the run wrote too little to compare (an empty trace or missing dumps)"
    exit 1
fi
echo "determinism: passed: $frames frames, trace, output and $((count - 3)) state dumps byte-identical between $first and $second"
