#!/usr/bin/env bash
# Runs the fuzz targets of the `clang` build: each target's regression inputs first,
# then its pending inputs (known faults not fixed yet: reported, never a failure), then
# a fresh budget of fuzzing from the corpus kept in the build folder and seeds made from
# content/ and the fixtures. Prints executions per target; exits 1 when a regression
# input fails or fuzzing finds a fault that no pending input already shows.
#
#   tests/fuzz/run.sh [--seconds N | --minutes N] [--jobs N] [--keep] [--no-build] [target...]
#
# --jobs N fuzzes each target in N processes; --keep copies each new crashing input to
# tests/fuzz/pending/<target>/. Targets: scene_check input_script model_obj model_gltf
# audio_clip store_open (default: all).
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
fuzzdir="$src/tests/fuzz"
all_targets=(scene_check input_script model_obj model_gltf audio_clip store_open)

seconds=20 jobs=1 keep=0 build=1 targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --minutes) seconds=$(( $2 * 60 )); shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "run.sh: no fuzz target \"$t\" (${all_targets[*]})" >&2; exit 2; }
done

bin="$src/build/clang/tests/fuzz"
if [ "$build" = 1 ]; then
  (cd "$src" && cmake --preset clang -DSENDERO_WERROR=ON >/dev/null && cmake --build --preset clang -j "$jobs" >/dev/null)
fi
# The corpus and the faults found stay in the build folder between runs; seeds and
# scratch files are this run's own, so runs of different targets may overlap.
work="$src/build/clang/fuzz"
mkdir -p "$work"
run="$(mktemp -d "$work/run.XXXXXX")"
# Each run's logs apart from the others': two runs of one target at once would write
# over each other's log and lose the figures.
logs="$work/logs/$(basename "$run")"
mkdir -p "$logs"
# Scratch files on a memory file system when there is one: the store syncs every write.
scratch_root="$work"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
scratch="$(mktemp -d "$scratch_root/sendero-fuzz.XXXXXX")"
trap 'rm -rf "$run" "$scratch"' EXIT
"$bin/sendero_fuzz_seeds" "$src" "$run/seeds"

export TMPDIR="$scratch"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="intercept_tls_get_addr=0"
common=(-timeout=10 -rss_limit_mb=2048)

# What fault an input shows, in a form that stays the same between runs of the same
# code: the kind of report and the first frame in our sources (or the broken promise).
signature() {
  local out kind where
  out="$("$1" "${common[@]}" "$2" 2>&1 || true)"
  if where="$(grep -m1 -o '^fuzz: [^:]*' <<<"$out")"; then echo "$where"; return; fi
  kind="$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+( [a-z]+)?|SUMMARY: UndefinedBehaviorSanitizer: [a-z-]+|terminate called after throwing [^ ]+ [^ ]+ [^ ]+' <<<"$out" || true)"
  where="$(grep -m1 -oE '(src|tests)/[A-Za-z0-9_/.]+\.(cpp|h):[0-9]+' <<<"$out" || true)"
  [ -n "$where" ] || where="$(grep -m1 -oE ' in [A-Za-z_][A-Za-z0-9_:]* \(/[^ ]*/lib[^ )]*' <<<"$out" | grep -vE 'interceptor|sanitizer|fuzzer' || true)"
  echo "${kind:-no fault} at ${where:-unknown place}"
}

failed=0 summary=()
for t in "${targets[@]}"; do
  exe="$bin/fuzz_$t"
  echo "== $t"
  # Regression inputs: each must now run clean.
  shopt -s nullglob
  for f in "$fuzzdir/regressions/$t"/*; do
    if ! "$exe" "${common[@]}" "$f" >"$logs/$t.regression" 2>&1; then
      echo "FAIL regression $t/$(basename "$f"): $(signature "$exe" "$f")"
      failed=1
    fi
  done
  # Pending inputs: known faults; fuzzing that meets them again is no news.
  known=()
  for f in "$fuzzdir/pending/$t"/*; do
    if "$exe" "${common[@]}" "$f" >/dev/null 2>&1; then
      echo "fixed: pending/$t/$(basename "$f") runs clean now; move it to regressions/$t/"
    else
      known+=("$(signature "$exe" "$f")")
    fi
  done
  corpus="$work/corpus/$t" artifacts="$work/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  dict="$run/seeds/dicts/$t.dict"
  [ -f "$dict" ] || dict="$fuzzdir/dicts/$t.dict"
  before="$(ls "$artifacts" | sort)"
  "$exe" "${common[@]}" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -dict="$dict" -artifact_prefix="$artifacts/" \
    "$corpus" "$run/seeds/$t" >"$logs/$t.log" 2>&1 || true
  stats="$(grep -aE '^#[0-9]+:? ' "$logs/$t.log" | tail -1 || true)"
  execs="$(grep -oE '^#[0-9]+' <<<"$stats" | tr -d '#' || true)"
  rate="$(grep -oE 'exec/s:? [0-9]+' <<<"$stats" | grep -oE '[0-9]+' || true)"
  # Fork mode's last line may come from a job cut short; the average is what counts.
  [ -n "$execs" ] && [ "${rate:-0}" = 0 ] && rate=$(( execs / seconds ))
  new=0 seen=0
  for a in $(comm -13 <(echo "$before") <(ls "$artifacts" | sort)); do
    sig="$(signature "$exe" "$artifacts/$a")"
    if [ "$sig" = "no fault at unknown place" ]; then continue; fi  # flaky: it did not happen again
    is_known=0
    for k in "${known[@]}"; do [ "$k" = "$sig" ] && is_known=1; done
    if [ "$is_known" = 1 ]; then
      seen=$((seen + 1))
    else
      new=$((new + 1)) failed=1
      known+=("$sig")
      echo "NEW $t: $sig"
      echo "    input: $artifacts/$a"
      if [ "$keep" = 1 ]; then
        mkdir -p "$fuzzdir/pending/$t" && cp "$artifacts/$a" "$fuzzdir/pending/$t/"
        echo "    kept as tests/fuzz/pending/$t/$a"
      fi
    fi
  done
  line="$(printf '%-13s %12s executions %8s exec/s  new faults: %d  known faults met: %d' \
    "$t" "${execs:-0}" "${rate:-0}" "$new" "$seen")"
  echo "$line"
  summary+=("$line")
done
echo "== executions in $seconds s per target, $jobs job(s) each"
printf '%s\n' "${summary[@]}"
exit "$failed"
