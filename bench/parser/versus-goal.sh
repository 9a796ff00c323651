#!/usr/bin/env bash
# The front end (preprocess, lex, parse; the cold driver's "front end" figure) on the parser
# benchmark's 100,000-line program, against the front end of commit a84cfe3, where the goal of
# cold.sh (at most 250 ms and 60 MB) was met: paired runs (one of each, back to back, so both
# meet the same load, in alternating order), each a fresh process; the ratio is of the two best
# times, as cold.sh takes its best, and the median of the runs' own ratios is shown beside it
# (on a shared virtual machine a run now and then waits tens of milliseconds for the kernel to
# find and clear its memory, which moves a median but seldom both bests). With this build's
# peak memory. Goals: at most 1.10 and 64 MB. The yardstick's driver is built once from
# that commit's files into <build-dir>/frontend-goal (git archive; ccache makes it quick).
# Usage: versus-goal.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/../PairedRuns.sh"
build_dir=${1:-build/cmake}
goal_commit=a84cfe3
driver="$build_dir/bench/qz_frontend_cold"
runs=${QZ_FRONTEND_RUNS:-9}
[ -x "$driver" ] || { echo "versus-goal.sh: $driver not built" >&2; exit 1; }
goal_dir="$(cd "$build_dir" && pwd)/frontend-goal"
goal_driver="$goal_dir/build/bench/qz_frontend_cold"
if [ ! -x "$goal_driver" ]; then
  git cat-file -e "$goal_commit^{commit}" 2>/dev/null || { echo "versus-goal.sh: commit $goal_commit not in this checkout; no ratio"; exit 0; }
  rm -rf "$goal_dir" && mkdir -p "$goal_dir/src"
  git archive "$goal_commit" | tar -x -C "$goal_dir/src"
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$goal_dir/src" -B "$goal_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$goal_dir/build" --target qz_frontend_cold -j "${JOBS:-3}" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" --generate 100000 "$work/program.qz"

# The driver's "front end" milliseconds, and its peak megabytes.
front_end_ms() { sed -E 's/.*front end ([0-9.]+) ms.*/\1/' <<<"$1"; }
peak_mb() { sed -E 's/.*, peak ([0-9.]+) MB$/\1/' <<<"$1"; }
ours=() theirs=() ratios=() peaks=()
for run in $(seq "$runs"); do
  if yardstick_first "$run"; then
    b=$("$goal_driver" "$work/program.qz")
    a=$("$driver" "$work/program.qz")
  else
    a=$("$driver" "$work/program.qz")
    b=$("$goal_driver" "$work/program.qz")
  fi
  ours+=("$(front_end_ms "$a")") theirs+=("$(front_end_ms "$b")") peaks+=("$(peak_mb "$a")")
  ratios+=("$(quotient "$(front_end_ms "$a")" "$(front_end_ms "$b")")")
done
best() { printf '%s\n' "$@" | sort -g | head -1; }
printf 'front end %.1f ms, at %s %.1f ms on 100,000 lines (bests of %d paired runs; median of the pairs'"'"' ratios %.2f); ratio: %.2f (goal: at most 1.10); peak %.1f MB (goal: at most 64)\n' \
  "$(best "${ours[@]}")" "$goal_commit" "$(best "${theirs[@]}")" "$runs" "$(median "${ratios[@]}")" \
  "$(quotient "$(best "${ours[@]}")" "$(best "${theirs[@]}")")" "$(median "${peaks[@]}")"
