#!/usr/bin/env bash
# The corpus test's verdict, against stand-in sweeps that print a report and exit: a fixture
# line with any outcome but "pass" or "skipped" fails it, whatever the sweep's status; a report
# without fixture lines or whose tally does not add up fails it; a clean report passes. Then the
# corpus dealt out to shards, against a stand-in that reports the fixtures its shard holds.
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
  QZ_CORPUS_JOBS=1 bash "$check" ./sweep >output 2>&1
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

# A stand-in that reports each fixture of its tests/fixtures: "pass", "skipped" for a companion,
# and a failure for a fixture named broken_*; it notes each fixture it "compiled" in $COMPILED.
cat > shard-sweep <<'EOF'
#!/usr/bin/env bash
n=0 pass=0 total=0 skipped=0
for f in tests/fixtures/*.qz; do
  name=$(basename "$f" .qz); n=$((n + 1))
  mkdir -p "build/corpus/$name"; echo "$name" >"build/corpus/$name/log.txt"
  if grep -q "qzc-flags: skip" "$f"; then
    printf '[%4d/9] %-40s skipped\n' $n "$name" >&2; skipped=$((skipped + 1)); continue
  fi
  echo "$name" >>"$COMPILED"
  total=$((total + 1))
  case $name in
    broken_*) printf '[%4d/9] %-40s runtime  -- qz6502: output differs\n' $n "$name" >&2 ;;
    *) printf '[%4d/9] %-40s pass\n' $n "$name" >&2; pass=$((pass + 1)) ;;
  esac
done
printf '\n=== corpus sweep: %d / %d pass (0.0%%), %d skipped ===\n' $pass $total $skipped >&2
EOF
chmod +x shard-sweep
export COMPILED=$work/compiled

# sharded NAME WANT-STATUS FIXTURE...: a tree of those fixtures swept with three jobs; every
# fixture but the companion must be compiled exactly once
sharded() {
  local name=$1 want=$2; shift 2
  rm -rf tree "$COMPILED" && mkdir -p tree/tests/fixtures tree/support tree/bin tree/tests/corpus
  for f in "$@"; do
    case $f in
      print_helpers) echo "//qzc-flags: skip" >"tree/tests/fixtures/$f.qz" ;;
      *) echo "//qzc-link: print_helpers" >"tree/tests/fixtures/$f.qz" ;;
    esac
    echo 1 >"tree/tests/fixtures/$f.expected.out"
  done
  (cd tree && QZ_CORPUS_JOBS=3 bash "$check" ../shard-sweep >../output 2>&1)
  local got=$? twice
  twice=$(sort "$COMPILED" | uniq -d)
  if [ "$got" != "$want" ] || [ -n "$twice" ] || [ "$(sort -u "$COMPILED" | wc -l)" != $(($# - 1)) ]; then
    echo "FAIL: $name: status $got (expected $want); compiled twice: ${twice:-none}; compiled $(wc -l <"$COMPILED")"
    cat output
    failures=$((failures + 1))
  fi
}

sharded "sharded: each fixture compiled once, the companion in every shard" 0 \
  print_helpers a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11
grep -q "11 / 11 pass, 1 skipped" output || { echo "FAIL: the sharded tally"; cat output; failures=$((failures + 1)); }
sharded "sharded: one failing fixture fails the whole" 1 print_helpers a1 a2 a3 broken_b a4 a5
grep -q "broken_b" output || { echo "FAIL: the failing fixture is not named"; cat output; failures=$((failures + 1)); }
[ -f tree/build/corpus/broken_b/log.txt ] ||
  { echo "FAIL: a shard's fixture output is not in build/corpus"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "11 passed, 0 failed" || echo "$((11 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
