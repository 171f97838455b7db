#!/usr/bin/env bash
# Runs each fuzz program of a fuzz build for a while, one after another, and prints what each
# reached. Usage: fuzz/run.sh <build dir> <seconds per target> [target ...]
# With FUZZ_RUNS set, each target runs that many executions instead, however long it takes.
# FUZZ_TIMEOUT (10 seconds by default) is how long one input may take before it counts as a hang;
# raise it on a machine busy with other work, where a starved input can take longer.
# Each run starts from a copy of the committed seed corpus, so new inputs never land in the
# repository; inputs that crash are kept under <build dir>/fuzz-artifacts/.
set -euo pipefail

build=${1:?usage: fuzz/run.sh <build dir> <seconds per target> [target ...]}
seconds=${2:?usage: fuzz/run.sh <build dir> <seconds per target> [target ...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in "$here"/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

logs="$build/fuzz-logs"
artifacts="$build/fuzz-artifacts"
mkdir -p "$logs" "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
printf '%-14s %12s %9s %6s  %s\n' target executions exec/s secs result
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzz"
  [ -x "$program" ] || { echo "fuzz: no program $program (build the fuzz preset first)" >&2; exit 2; }
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp -R "$here/corpus/$target/." "$corpus/"
  log="$logs/$target.log"
  status=0
  if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi
  # A rule pattern or a glob is a short text: longer inputs only spend the time in PCRE2's own
  # compiler and matcher, which took a run from thousands of inputs a second to hundreds.
  case "$target" in
    translate | glob) limit+=(-max_len=256) ;;
  esac
  "$program" "$corpus" "${limit[@]}" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status, see $log)"
    failed+=("$target")
  fi
  printf '%-14s %12s %9s %6s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${took:-?}" "$result"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; the inputs are under $artifacts" >&2
  exit 1
fi
