#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a given time on its seeds, at most PARALLEL at once,
# each on one core under nice, then prints runs and coverage per target.
#   fuzz/run-fuzzers.sh BUILD-DIR SECONDS [PARALLEL] [TARGET...]
# SECONDS "summary" prints the table of the last runs without running anything.
# New inputs go to BUILD-DIR/fuzz-work/<target>/ (the committed seeds stay as they are), crash
# inputs to BUILD-DIR/fuzz-artifacts/<target>/, the fuzzer's output to BUILD-DIR/fuzz-logs/.
# The exit status is non-zero when a target crashed or could not run.
set -uo pipefail

build=${1:?usage: run-fuzzers.sh BUILD-DIR SECONDS [PARALLEL] [TARGET...]}
seconds=${2:?usage: run-fuzzers.sh BUILD-DIR SECONDS [PARALLEL] [TARGET...]}
parallel=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
source_dir=$(cd "$(dirname "$0")/.." && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] && targets+=("$(basename "$bin")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers: no fuzz targets in $build/fuzz (make fuzz)"; exit 1; }

run_one() {
  local t=$1
  local work="$build/fuzz-work/$t" artifacts="$build/fuzz-artifacts/$t" log="$build/fuzz-logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local seeds="$source_dir/fuzz/corpus/$t"
  [ -d "$seeds" ] || seeds=""
  nice -n 10 "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$work" $seeds >"$log" 2>&1
  echo $? >"$log.status"
}

if [ "$seconds" != summary ]; then
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    echo "run-fuzzers: $t for ${seconds}s"
    run_one "$t" &
  done
  wait
fi

failed=0
# Coverage at half the runs too: a target whose coverage stayed flat through the second half
# of its run has likely found what it can.
printf '%-22s %12s %8s %8s %8s %8s  %s\n' target runs cov@half cov ft corpus result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$line")
  half=$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' |
         awk -v total="${runs:-0}" '{n = substr($1, 2) + 0; if (n <= total / 2) c = $0}
                                   END {sub(/.* cov: /, "", c); sub(/ .*/, "", c); print c}')
  status=$(cat "$log.status" 2>/dev/null || echo 1)
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (exit $status, see $log)"
    failed=1
  fi
  printf '%-22s %12s %8s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "${half:-?}" "${cov:-?}" "${ft:-?}" \
    "${corpus:-?}" "$result"
done
exit $failed
