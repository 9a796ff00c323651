#!/usr/bin/env bash
# qza against 64tass on the every-addressing-mode program (24,750 lines, the program qza.sh
# times; for 64tass each ".org $X" is written "* = $X", its spelling of an origin): paired runs
# (one of each, back to back, so both meet the same load, in alternating order), each one fresh
# process timed alone, and the median of the runs' time ratios. The goal is at most 0.6.
# Usage: versus64tass.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/../PairedRuns.sh"
build_dir=${1:-build/cmake}
qza="$build_dir/src/programs/qza/qza"
driver="$build_dir/bench/qa_assemble_file"
runs=${QZA_BENCH_RUNS:-15}
for tool in "$qza" "$driver"; do
  [ -x "$tool" ] || { echo "versus64tass.sh: $tool not built" >&2; exit 1; }
done
command -v 64tass >/dev/null 2>&1 || { echo "64tass not installed (scripts/bootstrap bench installs it); no ratio"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" --every-mode 24750 "$work/modes.s"
sed 's/^ *\.org /* = /' "$work/modes.s" >"$work/modes64.s"

ours=() theirs=() ratios=()
for run in $(seq "$runs"); do
  if yardstick_first "$run"; then
    time_us_into b 64tass -q -b -o "$work/out.bin" "$work/modes64.s"
    time_us_into a "$qza" "$work/modes.s" -o "$work/out.xex"
  else
    time_us_into a "$qza" "$work/modes.s" -o "$work/out.xex"
    time_us_into b 64tass -q -b -o "$work/out.bin" "$work/modes64.s"
  fi
  ours+=("$a") theirs+=("$b")
  ratios+=("$(quotient "$a" "$b")")
done
printf 'qza %.1f ms, 64tass %.1f ms on 24,750 lines of every mode (medians of %d paired runs); ratio qza/64tass: %.2f (goal: at most 0.6)\n' \
  "$(median "${ours[@]}" | awk '{ print $1 / 1000 }')" "$(median "${theirs[@]}" | awk '{ print $1 / 1000 }')" "$runs" "$(median "${ratios[@]}")"
