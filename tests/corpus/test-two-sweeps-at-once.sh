#!/usr/bin/env bash
# Two runs of the sweep started at once in one tree, as a user starts `QZC_CORPUS_FILTER=b
# scripts/run` while `QZC_CORPUS_FILTER=a scripts/run` goes: both end with every fixture they ran
# passing, since the second waits for the first (and says so) instead of rebuilding the arm64
# runtime archive and emptying the compiled stubs under the first one's links.
# Usage: test-two-sweeps-at-once.sh PATH-TO-qzc_corpus_sweep (from the tree root)
set -eu
sweep=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build_dir=${sweep%/src/programs/corpus_sweep/qzc_corpus_sweep}
tree=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tests/fixtures" "$scratch/scripts"
for link in support bin tests/corpus; do ln -s "$tree/$link" "$scratch/$link"; done
cp "$tree/scripts/run" "$scratch/scripts/run"
first=(arith_basic arith_compound arith_shifts arith_signed)
second=(loops_control while_loops)
for name in "${first[@]}" "${second[@]}" print_helpers; do
  cp "$tree/tests/fixtures/$name.qz" "$scratch/tests/fixtures/"
  [ ! -e "$tree/tests/fixtures/$name.expected.out" ] || cp "$tree/tests/fixtures/$name.expected.out" "$scratch/tests/fixtures/"
done

(cd "$scratch" && QZC_CORPUS_FILTER=arith_ bash scripts/run "$build_dir" >"$scratch/a.log" 2>&1; echo $? >"$scratch/a.status") &
(cd "$scratch" && QZC_CORPUS_FILTER=loop bash scripts/run "$build_dir" >"$scratch/b.log" 2>&1; echo $? >"$scratch/b.status") &
wait

status=0
for run in a b; do
  if [ "$(cat "$scratch/$run.status")" != 0 ]; then
    echo "two sweeps: the run with filter $run ended with status $(cat "$scratch/$run.status"):"
    cat "$scratch/$run.log"
    status=1
  fi
done
for name in "${first[@]}" "${second[@]}"; do
  verdict=$(cat "$scratch/build/corpus/$name/log.txt" 2>/dev/null || echo "no log.txt")
  if [ "$verdict" != "both backends pass" ]; then
    echo "two sweeps: $name: $verdict"
    cat "$scratch/build/corpus/$name/diagnostics.txt" 2>/dev/null || true
    status=1
  fi
done
# Started together, one of the two found the other going and waited for it.
if ! grep -qh "waiting for it to end" "$scratch/a.log" "$scratch/b.log"; then
  echo "two sweeps: neither run said it waited for the other"
  cat "$scratch/a.log" "$scratch/b.log"
  status=1
fi
[ $status -ne 0 ] || echo "two sweeps at once: both passed, one waiting for the other"
exit $status
