#!/bin/sh
# The qz programs under examples/ compile and run on both backends as a newcomer runs one of
# their own: copied with their expected output (and the companion their //qzc-link: line names)
# into tests/fixtures of a scratch tree, and swept with their name as the filter, which makes
# the sweep exit 1 when the program does not pass. The assembly programs there are assembled and
# run with qza and qzs.
# Usage: run_examples.sh PATH-TO-qzc_corpus_sweep
set -eu
sweep=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # the sweeps run in the scratch tree
tree=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tests/fixtures"
for link in support bin tests/corpus; do ln -s "$tree/$link" "$scratch/$link"; done
status=0
for program in "$tree"/examples/*.qz; do
  name=$(basename "$program" .qz)
  cp "$program" "$tree/examples/$name.expected.out" "$scratch/tests/fixtures/"
  companion=$(sed -n 's,^//qzc-link: *,,p' "$program")
  if [ -n "$companion" ]; then cp "$tree/tests/fixtures/$companion.qz" "$scratch/tests/fixtures/"; fi
  if (cd "$scratch" && QZC_CORPUS_FILTER=$name "$sweep") && \
     [ "$(cat "$scratch/build/corpus/$name/log.txt")" = "both backends pass" ]; then
    echo "examples/$name.qz passes on both backends"
  else
    echo "examples/$name.qz does not pass: $(cat "$scratch/build/corpus/$name/log.txt" 2>/dev/null)"
    cat "$scratch/build/corpus/$name/diagnostics.txt" 2>/dev/null || true
    status=1
  fi
done
# The hand-written assembly under examples/ assembles with qza and prints its expected output
# under qzs, by the commands its opening comment gives.
for program in "$tree"/examples/*.asm; do
  name=$(basename "$program" .asm)
  if "$tree/bin/osx/qza" -o "$scratch/$name.xex" "$program" 2>"$scratch/$name.qza.txt" && \
     "$tree/bin/osx/qzs" -d "$scratch/$name.xex" >"$scratch/$name.out" && \
     cmp -s "$scratch/$name.out" "$tree/examples/$name.expected.out"; then
    echo "examples/$name.asm assembles and prints its expected output"
  else
    echo "examples/$name.asm does not assemble and print its expected output:"
    cat "$scratch/$name.qza.txt" "$scratch/$name.out" 2>/dev/null || true
    status=1
  fi
done
exit $status
