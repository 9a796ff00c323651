#!/usr/bin/env bash
# Times the assembler on a generated 100,000-line source against 64tass on the same program
# (written with its origin syntax) and prints the ratio. Usage: compare.sh <build-dir>
set -euo pipefail
build_dir=${1:-build/cmake}
driver="$build_dir/bench/qa_assemble_file"
lines=${QA_BENCH_LINES:-100000}
[ -x "$driver" ] || { echo "compare.sh: $driver not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" --generate "$lines" "$work/qz.s" "$work/other.s"

# Best of nine wall-clock runs, in milliseconds (other work on the machine only adds time).
best_ms() {
  local best=""
  for _ in 1 2 3 4 5 6 7 8 9; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "compare.sh: failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ours=$(best_ms "$driver" "$work/qz.s" "$work/qz.bin")
echo "qz assembler, $lines lines: ${ours} ms"
if command -v 64tass >/dev/null 2>&1; then
  theirs=$(best_ms 64tass -q -b -o "$work/other.bin" "$work/other.s")
  echo "64tass,       $lines lines: ${theirs} ms"
  awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b < 1) b = 1; printf "ratio qz/64tass: %.2f\n", a / b }'
else
  echo "64tass not installed (scripts/bootstrap bench installs it); no ratio"
fi
