#!/usr/bin/env bash
# The whole compilation cold (source text to 6502 assembly text), one fresh process per run, on
# the pipeline benchmark's program at 10,000, 50,000 and 100,000 lines: the best wall-clock time
# of five runs, with that run's stage times, lines a second and peak memory. The goal: at least
# 150,000 lines a second. Usage: cold.sh <build-dir>
set -euo pipefail
build_dir=${1:-build/cmake}
driver="$build_dir/bench/qz_pipeline_cold"
[ -x "$driver" ] || { echo "cold.sh: $driver not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for lines in ${QZ_COLD_LINES:-10000 50000 100000}; do
  "$driver" --generate "$lines" "$work/program.qz"
  best="" report=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    out=$("$driver" "$work/program.qz")
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; report=$out; fi
  done
  echo "whole compilation cold, $lines lines: ${best} ms wall ($(( lines * 1000 / (best > 0 ? best : 1) )) lines/s); $report"
done
