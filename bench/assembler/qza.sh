#!/usr/bin/env bash
# The qza program, cold, on the every-addressing-mode program (24,750 and 49,500 lines) and on
# compare.sh's program (100,000 and 200,000 lines): the median wall-clock time of 15 runs each,
# and how the time grows when the program doubles (linear growth: at most 2.2). The yardstick
# for the 24,750 lines is 43 ms, another assembler's time on such a program. Usage:
# qza.sh <build-dir>
set -euo pipefail
build_dir=${1:-build/cmake}
qza="$build_dir/src/programs/qza/qza"
driver="$build_dir/bench/qa_assemble_file"
for tool in "$qza" "$driver"; do
  [ -x "$tool" ] || { echo "qza.sh: $tool not built" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() {
  local times=()
  for _ in $(seq 15); do
    local start end
    start=$(date +%s%N)
    "$qza" "$1" -o "$work/out.xex" >/dev/null 2>&1 || { echo "qza.sh: qza failed on $1" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

report() {  # label, lines, file of N lines, file of 2N lines
  local one two
  one=$(median_ms "$3")
  two=$(median_ms "$4")
  echo "qza, $1, $2 lines: $one ms; $(( $2 * 2 )) lines: $two ms; growth $(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.2f", b / a }')"
}

"$driver" --every-mode 24750 "$work/modes1.s"
"$driver" --every-mode 49500 "$work/modes2.s"
report "every mode" 24750 "$work/modes1.s" "$work/modes2.s"
"$driver" --generate 100000 "$work/plain1.s" "$work/other1.s"
"$driver" --generate 200000 "$work/plain2.s" "$work/other2.s"
report "compare.sh program" 100000 "$work/plain1.s" "$work/plain2.s"
