#!/usr/bin/env bash
# The corpus test's verdict, against stand-in sweeps that print a report and exit: a fixture
# line with any outcome but "pass" or "skipped" fails it, whatever the sweep's status; a report
# without fixture lines or whose tally does not add up fails it; a clean report passes.
set -u
check="$(cd "$(dirname "$0")" && pwd)/check-corpus-sweep.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# expect STATUS NAME REPORT-LINES [SWEEP-STATUS]
expect() {
  local want=$1 name=$2 report=$3 sweep_status=${4:-0}
  printf '#!/usr/bin/env bash\nprintf "%%b" "%s" >&2\nexit %s\n' "$report" "$sweep_status" > sweep
  chmod +x sweep
  ./sweep >/dev/null 2>&1  # the stand-in itself must run
  bash "$check" ./sweep >output 2>&1
  local got=$?
  if { [ "$want" = 0 ] && [ "$got" != 0 ]; } || { [ "$want" != 0 ] && [ "$got" = 0 ]; }; then
    echo "FAIL: $name: status $got, expected $([ "$want" = 0 ] && echo 0 || echo non-zero)"
    cat output
    failures=$((failures + 1))
  fi
}

pass_line='[   1/3] arith_basic                              pass\n'
skip_line='[   2/3] print_helpers                            skipped\n'
tally_ok='\n=== corpus sweep: 2 / 2 pass (100.0%), 1 skipped ===\n'

expect 0 "every fixture passes" "${pass_line}${skip_line}[   3/3] while_loops                              pass\n${tally_ok}"
expect 1 "a fixture fails at run time" \
  "${pass_line}${skip_line}[   3/3] while_loops                              runtime  -- qz6502: output differs\n\n=== corpus sweep: 1 / 2 pass (50.0%), 1 skipped ===\n"
expect 1 "a fixture fails, and the whole-corpus sweep still exits 0" \
  "[   1/1] a_name_longer_than_the_forty_columns_of_padding timeout  -- arm64: timed out after 10s\n\n=== corpus sweep: 0 / 1 pass (0.0%) ===\n"
expect 1 "no fixture line at all" "\n=== corpus sweep: 0 / 0 pass (0.0%) ===\n"
expect 1 "a tally that does not add up" "${pass_line}\n=== corpus sweep: 1 / 2 pass (50.0%) ===\n"
expect 1 "no tally" "${pass_line}"
expect 1 "the sweep could not run" "qzc_corpus_sweep: cannot read tests/fixtures\n" 1

[ "$failures" = 0 ] && echo "7 passed, 0 failed" || echo "$((7 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
