#!/usr/bin/env bash
# qzs against sim65 (cc65's 6502 simulator, which scripts/bootstrap bench installs) on three NMOS
# loops, each run as a user runs it: the qzs program (`qzs -c -l N -d loop.xex`) and sim65 on the
# same bytes (bench_qzs --xex and --sim65-image write them), each for about 500 million cycles.
# "call" is an indexed load and store, a JSR and a pull each pass; "branch" nested DEY/BNE,
# DEX/BNE and DEC zp/BNE loops; "rmw" (zp),Y loads and stores and zero-page read-modify-writes.
# Emulated cycles per CPU second (user + system, which a loaded machine inflates less than the
# wall clock) of each, in paired runs (one of each, back to back, in alternating order, so both
# meet the same load), and the median of the runs' ratios per loop. The goal is at least 3.
# Usage: sim65.sh <build-dir>
set -euo pipefail
source "$(dirname "$0")/../PairedRuns.sh"
build_dir=${1:-build/cmake}
bench="$build_dir/bench/bench_qzs"
qzs="$build_dir/tools/qzs/qzs"
runs=${QZS_BENCH_RUNS:-7}
sim65_cycles=500000000  # sim65 stops after this many cycles
[ -x "$bench" ] || { echo "sim65.sh: $bench not built" >&2; exit 1; }
[ -x "$qzs" ] || { echo "sim65.sh: $qzs not built" >&2; exit 1; }
command -v sim65 >/dev/null 2>&1 || { echo "sim65 not installed (scripts/bootstrap bench installs it); no ratio"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds of one run of the command, its standard error kept in $work/stderr, into the
# variable named first. The program ends through its budget or limit with a non-zero status.
cpu_seconds_into() {
  local -n cpu_seconds=$1
  shift
  local TIMEFORMAT='%3U %3S' times
  times=$( { time "$@" >/dev/null 2>"$work/stderr" || true; } 2>&1 )
  cpu_seconds=$(awk '{ print $1 + $2 }' <<<"$times")
}

# Million cycles a second from a count of cycles and a number of seconds.
rate() { awk -v c="$1" -v s="$2" 'BEGIN { print c / s / 1e6 }'; }

# Instructions for about 500 million cycles of each loop (they average 3.8, 2.5 and 4.3 cycles).
declare -A budget=([call]=130000000 [branch]=200000000 [rmw]=115000000)
for loop in call branch rmw; do
  "$bench" --xex "$loop" "$work/$loop.xex"
  "$bench" --sim65-image "$loop" "$work/$loop.sim65"
  ratios=() ours=() theirs=()
  for run in $(seq "$runs"); do
    for side in $(yardstick_first "$run" && echo sim65 qzs || echo qzs sim65); do
      if [ "$side" = qzs ]; then
        cpu_seconds_into seconds "$qzs" -c -l "${budget[$loop]}" -d "$work/$loop.xex"
        cycles=$(awk '/^qzs: cycles:/ { print $3 }' "$work/stderr")
        [ -n "$cycles" ] || { echo "sim65.sh: qzs printed no cycle count on $loop" >&2; exit 1; }
        qzs_rate=$(rate "$cycles" "$seconds")
      else
        cpu_seconds_into seconds sim65 -x "$sim65_cycles" "$work/$loop.sim65"
        sim65_rate=$(rate "$sim65_cycles" "$seconds")
      fi
    done
    ours+=("$qzs_rate") theirs+=("$sim65_rate")
    ratios+=("$(quotient "$qzs_rate" "$sim65_rate")")
  done
  printf 'qzs %s loop: qzs %.0f, sim65 %.0f million cycles a CPU second (medians of %d paired runs); ratio qzs/sim65: %.2f (goal: at least 3)\n' \
    "$loop" "$(median "${ours[@]}")" "$(median "${theirs[@]}")" "$runs" "$(median "${ratios[@]}")"
done
