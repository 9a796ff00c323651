#!/usr/bin/env bash
# The front end cold, one fresh process per run, on the parser benchmark's program at 10,000
# and 100,000 lines: the best wall-clock time of seven runs and that run's stage times and peak
# memory. The goal at 100,000 lines: at most 250 ms and 60 MB. The wall time covers the whole
# process (start, reading, release of the tree, exit); the driver's "front end" figure is the
# preprocess, lex and parse stages alone, and it prints the release separately.
# Usage: cold.sh <build-dir>
set -euo pipefail
build_dir=${1:-build/cmake}
driver="$build_dir/bench/qz_frontend_cold"
[ -x "$driver" ] || { echo "cold.sh: $driver not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for lines in ${QZ_COLD_LINES:-10000 100000}; do
  "$driver" --generate "$lines" "$work/program.qz"
  best="" report=""
  for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s%N)
    out=$("$driver" "$work/program.qz")
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; report=$out; fi
  done
  echo "front end cold, $lines lines: ${best} ms wall; $report"
done
