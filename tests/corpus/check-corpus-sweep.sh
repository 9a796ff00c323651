#!/usr/bin/env bash
# The corpus as a test: sweeps every fixture under tests/fixtures through both backends with the
# whole-corpus run of qzc_corpus_sweep (the run `make run` makes, reports in doc/ included) and
# fails when any fixture does not pass. The sweep's exit status says only whether it could run
# and write its reports, so the verdict comes from its report: one line per fixture, "pass" or
# "skipped" (the companions that other fixtures link) or the outcome that failed, and the
# closing tally. Run from the tree root with the sweep program as the argument.
set -uo pipefail
sweep=${1:?usage: check-corpus-sweep.sh path/to/qzc_corpus_sweep}
log=build/corpus-test.log
mkdir -p build
# A filter or a single backend from the caller's environment would judge part of the corpus.
unset QZC_CORPUS_FILTER QZC_CORPUS_BACKEND
start=$(date +%s)
"$sweep" >"$log" 2>&1
status=$?
seconds=$(( $(date +%s) - start ))
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "corpus: the sweep could not complete (status $status)"
  exit 1
fi
# Fixture lines: "[   3/97] name<padding> outcome[  -- message]".
fixture_lines=$(grep -E '^\[ *[0-9]+/[0-9]+\] ' "$log")
failed=$(printf '%s\n' "$fixture_lines" | sed -E 's/^\[ *[0-9]+\/[0-9]+\] //' |
  awk '$2 != "pass" && $2 != "skipped"')
ran=$(printf '%s\n' "$fixture_lines" | grep -c .)
tally=$(grep -E '^=== corpus sweep: [0-9]+ / [0-9]+ pass' "$log")
if [ -n "$failed" ]; then
  echo "corpus: fixtures that do not pass (per-fixture output in build/corpus/NAME/):"
  printf '%s\n' "$failed"
  echo "$tally"
  echo "corpus: $ran fixtures swept in ${seconds} s"
  exit 1
fi
passed=$(printf '%s\n' "$tally" | sed -E 's/^=== corpus sweep: ([0-9]+) \/ ([0-9]+) pass.*/\1 \2/')
read -r pass total <<<"$passed"
if [ -z "$tally" ] || [ "$ran" -eq 0 ] || [ "$pass" != "$total" ]; then
  cat "$log"
  echo "corpus: the sweep's report is incomplete or its tally does not add up"
  exit 1
fi
echo "$tally"
echo "corpus: $ran fixtures swept in ${seconds} s"
