#!/usr/bin/env bash
# The corpus as a test: sweeps every fixture under tests/fixtures through both backends and fails
# when any fixture does not pass. The sweep's exit status says only whether it could run and
# write its reports, so the verdict comes from its report: one line per fixture, "pass" or
# "skipped" (the companions that other fixtures link) or the outcome that failed, and the
# closing tally. Run from the tree root with the sweep program as the argument.
#
# The sweep works through its fixtures one after the other, so on a machine with several cores
# the corpus is dealt out to shards, each a scratch tree (build/corpus-shards/N) whose
# tests/fixtures links its share of the fixtures beside everything the fixtures read (expected
# outputs, companions, include directories), and the shards run QZ_CORPUS_JOBS at a time (else
# as many as this process may use cores). Every fixture is compiled once, in one shard; its
# output is moved to build/corpus/NAME/ afterwards. With one job the sweep runs in the tree
# itself, as `make run` does, and writes the reports in doc/ too.
#
# A sweep `make run` recorded (build/corpus-run, see scripts/run) stands for this one when it
# completed, every fixture in it passes, and the key of what the verdict depends on
# (sweep-inputs-key.sh) is the one it recorded: its report is judged and nothing is swept again.
set -uo pipefail
sweep=${1:?usage: check-corpus-sweep.sh path/to/qzc_corpus_sweep}
sweep=$(cd "$(dirname "$sweep")" && pwd)/$(basename "$sweep")  # the shards run elsewhere
inputs_key="$(cd "$(dirname "$0")" && pwd)/sweep-inputs-key.sh"
recorded=build/corpus-run
mkdir -p build
# A filter or a single backend from the caller's environment would judge part of the corpus.
unset QZC_CORPUS_FILTER QZC_CORPUS_BACKEND
jobs=${QZ_CORPUS_JOBS:-$(nproc 2>/dev/null || echo 1)}
start=$(date +%s)

# judge LOG: prints the fixtures of the log that do not pass and exits 1, or prints
# "PASS TOTAL" from its tally; any other fault of the log is printed and exits 2.
judge() {
  local log=$1
  # Fixture lines: "[   3/97] name<padding> outcome[  -- message]".
  local fixture_lines failed ran tally pass total
  fixture_lines=$(grep -E '^\[ *[0-9]+/[0-9]+\] ' "$log")
  failed=$(printf '%s\n' "$fixture_lines" | sed -E 's/^\[ *[0-9]+\/[0-9]+\] //' |
    awk '$2 != "pass" && $2 != "skipped"')
  ran=$(printf '%s\n' "$fixture_lines" | grep -c .)
  tally=$(grep -E '^=== corpus sweep: [0-9]+ / [0-9]+ pass' "$log")
  if [ -n "$failed" ]; then
    printf '%s\n' "$failed"
    return 1
  fi
  read -r pass total < <(printf '%s\n' "$tally" | sed -E 's/^=== corpus sweep: ([0-9]+) \/ ([0-9]+) pass.*/\1 \2/')
  if [ -z "$tally" ] || [ "$ran" -eq 0 ] || [ "$pass" != "$total" ]; then
    cat "$log"
    echo "corpus: the sweep's report is incomplete or its tally does not add up ($log)"
    return 2
  fi
  echo "$pass $total"
}

# run_sweep DIR LOG: the sweep in DIR, its report in LOG; a status other than 0 is printed.
run_sweep() {
  (cd "$1" && "$sweep") >"$2" 2>&1
  local status=$?
  if [ "$status" -ne 0 ]; then
    cat "$2"
    echo "corpus: the sweep could not complete (status $status)"
  fi
  return $status
}

# is_companion FILE: whether the fixture's flags line says "skip" (the sweep's own test).
is_companion() { grep -qE '^[[:blank:]]*// ?qzc-flags:.*skip' "$1"; }

# make_shards COUNT: fills build/corpus-shards/0 .. COUNT-1 and prints their directories.
make_shards() {
  local count=$1 shards=build/corpus-shards root entry name k=0
  rm -rf "$shards"
  root=$(pwd)
  for ((i = 0; i < count; i++)); do
    mkdir -p "$shards/$i/tests/fixtures"
    for link in support bin tests/corpus; do ln -s "$root/$link" "$shards/$i/$link"; done
    echo "$shards/$i"
  done
  for entry in tests/fixtures/*; do
    name=${entry##*/}
    # a fixture another links (it runs as part of that one) is in every shard; so is every file
    # that is not a fixture of its own
    if [[ $name != *.qz ]] || is_companion "$entry"; then
      for ((i = 0; i < count; i++)); do ln -s "$root/$entry" "$shards/$i/tests/fixtures/$name"; done
    else
      ln -s "$root/$entry" "$shards/$((k % count))/tests/fixtures/$name"
      k=$((k + 1))
    fi
  done
}

# judge_whole LOG: the verdict of one whole-corpus report; sets pass, total and skipped, or prints
# what fails and returns 1.
judge_whole() {
  local log=$1 verdict status ran
  verdict=$(judge "$log")
  status=$?
  if [ $status -eq 1 ]; then
    echo "corpus: fixtures that do not pass (per-fixture output in build/corpus/NAME/):"
    printf '%s\n' "$verdict"
    grep -E '^=== corpus sweep: ' "$log"
  fi
  [ $status -ne 0 ] && return 1
  read -r pass total <<<"$verdict"
  ran=$(grep -cE '^\[ *[0-9]+/[0-9]+\] ' "$log")
  skipped=$((ran - total))
}

# recorded_sweep_stands: whether the sweep `make run` recorded stands for this one; when there is
# a record that does not, prints why.
recorded_sweep_stands() {
  [ -f "$recorded/key" ] || return 1
  local key
  if ! key=$(bash "$inputs_key" "$sweep"); then
    echo "corpus: sweeping anew (the key of the sweep's inputs could not be computed)"
    return 1
  fi
  if [ "$key" != "$(cat "$recorded/key")" ]; then
    echo "corpus: sweeping anew (the sweep's inputs changed since \`make run\` swept the corpus)"
    return 1
  fi
  if ! judge "$recorded/report.log" >/dev/null 2>&1; then
    echo "corpus: sweeping anew (not every fixture passed in \`make run\`'s sweep)"
    return 1
  fi
}

if recorded_sweep_stands; then
  echo "corpus: judged the sweep \`make run\` made at $(date -r "$recorded/key" '+%Y-%m-%d %H:%M:%S') (its inputs are unchanged)"
  judge_whole "$recorded/report.log" || exit 1
  reused=1
elif [ "$jobs" -le 1 ]; then
  log=build/corpus-test.log
  run_sweep . "$log" || exit 1
  judge_whole "$log" || exit 1
else
  # more shards than jobs, so that a core whose shard ends early takes another
  mapfile -t dirs < <(make_shards $((jobs * 3)))
  export -f run_sweep
  export sweep
  printf '%s\n' "${dirs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_sweep {} {}/sweep.log' || exit 1
  mkdir -p build/corpus
  pass=0 total=0 failures="" fault=0
  for dir in "${dirs[@]}"; do
    for work in "$dir"/build/corpus/*/; do
      name=$(basename "$work")
      [ -e "$dir/tests/fixtures/$name.qz" ] || continue
      rm -rf "build/corpus/$name"
      mv "$work" "build/corpus/$name"
    done
    verdict=$(judge "$dir/sweep.log")
    case $? in
      0) read -r p t <<<"$verdict"; pass=$((pass + p)); total=$((total + t)) ;;
      1) failures+="$verdict"$'\n' ;;
      *) printf '%s\n' "$verdict"; fault=1 ;;
    esac
  done
  [ $fault -ne 0 ] && exit 1
  if [ -n "$failures" ]; then
    echo "corpus: fixtures that do not pass (per-fixture output in build/corpus/NAME/):"
    printf '%s' "$failures" | sort
    exit 1
  fi
  skipped=0
  for entry in tests/fixtures/*.qz; do is_companion "$entry" && skipped=$((skipped + 1)); done
fi
seconds=$(( $(date +%s) - start ))
echo "=== corpus sweep: $pass / $total pass, $skipped skipped ==="
if [ -n "${reused:-}" ]; then
  echo "corpus: $((total + skipped)) fixtures judged in ${seconds} s from the recorded sweep"
else
  echo "corpus: $((total + skipped)) fixtures swept in ${seconds} s with $jobs job(s)"
fi
