#!/usr/bin/env bash
# qzs against sim65 (cc65's 6502 simulator, which scripts/bootstrap bench installs) on the same
# NMOS loop (bench_qzs --nmos; bench_qzs --sim65-image writes it in sim65's format): emulated
# cycles per second of each, in paired runs (one of each, back to back, so both meet the same
# load), and the median of the runs' ratios. The goal is at least 3. Usage: sim65.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/../PairedRuns.sh"
build_dir=${1:-build/cmake}
bench="$build_dir/bench/bench_qzs"
runs=${QZS_BENCH_RUNS:-7}
cycles=400000000  # sim65 stops after this many cycles (about a second)
[ -x "$bench" ] || { echo "sim65.sh: $bench not built" >&2; exit 1; }
command -v sim65 >/dev/null 2>&1 || { echo "sim65 not installed (scripts/bootstrap bench installs it); no ratio"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --sim65-image "$work/loop.sim65"

ratios=() ours=() theirs=()
for _ in $(seq "$runs"); do
  qzs_rate=$("$bench" --nmos | awk '{ print $3 / $6 / 1e6 }')
  start=$(date +%s%N)
  # sim65 ends a run that reaches its cycle limit with status 126 (and says so).
  sim65 -x "$cycles" "$work/loop.sim65" >/dev/null 2>&1 || [ $? -eq 126 ]
  end=$(date +%s%N)
  sim65_rate=$(awk -v c="$cycles" -v ns=$((end - start)) 'BEGIN { print c / (ns / 1e9) / 1e6 }')
  ours+=("$qzs_rate") theirs+=("$sim65_rate")
  ratios+=("$(quotient "$qzs_rate" "$sim65_rate")")
done
printf 'qzs %.0f, sim65 %.0f million cycles a second (medians of %d paired runs); ratio qzs/sim65: %.2f (goal: at least 3)\n' \
  "$(median "${ours[@]}")" "$(median "${theirs[@]}")" "$runs" "$(median "${ratios[@]}")"
