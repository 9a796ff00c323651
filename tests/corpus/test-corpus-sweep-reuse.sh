#!/usr/bin/env bash
# The corpus test reusing the sweep `make run` recorded, in a scratch tree holding this tree's
# scripts/run, check-corpus-sweep.sh and sweep-inputs-key.sh beside stand-ins for the sweep, qza
# and qzs: with nothing changed the test judges the recorded report and sweeps nothing; after
# each kind of change to what the verdict depends on it sweeps anew (and once the change is
# undone, the record stands again); a recorded run that failed, stopped short, was filtered or
# saw its inputs change while it ran is never reused.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
export SWEEPS=$work/sweeps  # the stand-in notes each sweep here
failures=0 checks=0

mkdir -p "$tree/scripts" "$tree/tests/corpus" "$tree/tests/fixtures/inc" "$tree/support/lib" "$tree/bin/osx" \
  "$tree/build/cmake/src/programs/corpus_sweep" "$work/fakebin"
cp "$here/../../scripts/run" "$tree/scripts/run"
cp "$here/check-corpus-sweep.sh" "$here/sweep-inputs-key.sh" "$tree/tests/corpus/"
echo "; harness" >"$tree/tests/corpus/qz6502-corpus-harness.asm"
for name in alpha beta; do
  echo "void main() { }" >"$tree/tests/fixtures/$name.qz"
  echo "$name" >"$tree/tests/fixtures/$name.expected.out"
done
echo "//qzc-flags: skip" >"$tree/tests/fixtures/helpers.qz"
echo ".byte 1" >"$tree/tests/fixtures/inc/data.inc"
echo "// library" >"$tree/support/lib/strings.qz"
printf '#!/bin/sh\necho qza\n' >"$tree/bin/osx/qza"
printf '#!/bin/sh\necho qzs\n' >"$tree/bin/osx/qzs"
printf '#!/bin/sh\necho "clang version 0 (a stand-in)"\n' >"$work/fakebin/clang"
chmod +x "$tree/scripts/run" "$tree/bin/osx/qza" "$tree/bin/osx/qzs" "$work/fakebin/clang"
sweep=build/cmake/src/programs/corpus_sweep/qzc_corpus_sweep

# The stand-in sweep reports each fixture of its tests/fixtures, "pass" but for one named in
# STANDIN_FAIL, and "skipped" for a companion; STANDIN_STATUS is its exit status, STANDIN_SHORT
# leaves out the tally (a run cut off), and STANDIN_TOUCH is a file it changes while it runs.
cat >"$tree/$sweep" <<'EOF'
#!/usr/bin/env bash
echo swept >>"$SWEEPS"
[ -n "${STANDIN_TOUCH:-}" ] && echo "changed meanwhile" >>"$STANDIN_TOUCH"
n=0 pass=0 total=0 skipped=0
for f in tests/fixtures/*.qz; do
  name=$(basename "$f" .qz); n=$((n + 1))
  if grep -q "qzc-flags: skip" "$f"; then
    printf '[%4d/9] %-40s skipped\n' $n "$name" >&2; skipped=$((skipped + 1)); continue
  fi
  total=$((total + 1))
  if [ "$name" = "${STANDIN_FAIL:-}" ]; then
    printf '[%4d/9] %-40s runtime  -- qz6502: output differs\n' $n "$name" >&2
  else
    printf '[%4d/9] %-40s pass\n' $n "$name" >&2; pass=$((pass + 1))
  fi
done
[ -n "${STANDIN_SHORT:-}" ] && exit 0
printf '\n=== corpus sweep: %d / %d pass (0.0%%), %d skipped ===\n' $pass $total $skipped >&2
exit "${STANDIN_STATUS:-0}"
EOF
chmod +x "$tree/$sweep"

sweeps() { [ -f "$SWEEPS" ] && wc -l <"$SWEEPS" || echo 0; }

# make_run [VAR=VALUE...]: `make run`'s sweep in the scratch tree, with that environment.
make_run() { (cd "$tree" && env "$@" bash scripts/run build/cmake >"$work/run.out" 2>&1); }

# expect_test WANT-STATUS reuse|sweep NAME [VAR=VALUE...]: the corpus test in the scratch tree
# (one job, or two for a sharded sweep) exits with that status and reuses the record or sweeps.
expect_test() {
  local want=$1 how=$2 name=$3 before got swept; shift 3
  before=$(sweeps)
  (cd "$tree" && env QZ_CORPUS_JOBS=1 "$@" bash tests/corpus/check-corpus-sweep.sh "$sweep" >"$work/test.out" 2>&1)
  got=$?
  swept=$(($(sweeps) - before))
  checks=$((checks + 1))
  local judged=no
  grep -q "judged the sweep \`make run\` made at" "$work/test.out" && judged=yes
  if [ "$got" != "$want" ] || { [ "$how" = reuse ] && { [ "$swept" != 0 ] || [ $judged != yes ]; }; } ||
    { [ "$how" = sweep ] && { [ "$swept" = 0 ] || [ $judged != no ]; }; }; then
    echo "FAIL: $name: status $got (expected $want), $swept new sweep(s), judged the record: $judged (expected: $how)"
    cat "$work/test.out"
    failures=$((failures + 1))
  fi
}

make_run
grep -q "corpus sweep: 2 / 2 pass" "$work/run.out" ||
  { echo "FAIL: make run does not show the sweep's report"; cat "$work/run.out"; failures=$((failures + 1)); }
expect_test 0 reuse "nothing changed since make run"
grep -q "=== corpus sweep: 2 / 2 pass, 1 skipped ===" "$work/test.out" ||
  { echo "FAIL: the reused verdict's tally"; cat "$work/test.out"; failures=$((failures + 1)); }
expect_test 0 reuse "nothing changed, asked again" QZ_CORPUS_JOBS=2
expect_test 0 reuse "a variable the sweep does not read" CORPUS_TAG=nightly

# Each change: a command that makes it and one that undoes it. Files are changed in their bytes
# only (size and times aside, as a rebuild that keeps the size would).
changes=(
  "a fixture's program|sed -i s/main/mane/ tests/fixtures/alpha.qz|sed -i s/mane/main/ tests/fixtures/alpha.qz"
  "an expected output|echo alphb >tests/fixtures/alpha.expected.out|echo alpha >tests/fixtures/alpha.expected.out"
  "a fixture added|cp tests/fixtures/beta.qz tests/fixtures/gamma.qz|rm tests/fixtures/gamma.qz"
  "a fixture removed|mv tests/fixtures/beta.qz beta.away|mv beta.away tests/fixtures/beta.qz"
  "a fixture renamed|mv tests/fixtures/beta.qz tests/fixtures/betb.qz|mv tests/fixtures/betb.qz tests/fixtures/beta.qz"
  "a file an include directory holds|echo .byte 2 >tests/fixtures/inc/data.inc|echo .byte 1 >tests/fixtures/inc/data.inc"
  "a support file|sed -i s/library/librarz/ support/lib/strings.qz|sed -i s/librarz/library/ support/lib/strings.qz"
  "the corpus harness|echo '; harnesz' >tests/corpus/qz6502-corpus-harness.asm|echo '; harness' >tests/corpus/qz6502-corpus-harness.asm"
  "qza rebuilt|sed -i s/qza/qzb/ bin/osx/qza|sed -i s/qzb/qza/ bin/osx/qza"
  "qzs rebuilt|sed -i s/qzs/qzt/ bin/osx/qzs|sed -i s/qzt/qzs/ bin/osx/qzs"
  "the sweep rebuilt|sed -i s/swept/swepu/ $sweep|sed -i s/swepu/swept/ $sweep"
)
for change in "${changes[@]}"; do
  IFS='|' read -r name make undo <<<"$change"
  (cd "$tree" && eval "$make")
  [ "$name" = "the sweep rebuilt" ] && { expect_test 0 sweep "$name" QZ_CORPUS_JOBS=2; } ||
    expect_test 0 sweep "$name"
  (cd "$tree" && eval "$undo")
  expect_test 0 reuse "$name, undone"
done
expect_test 0 sweep "a compiler switch in the environment" QZC_DEBUG_CLOAK_INFER=1
expect_test 0 sweep "another clang first in PATH" PATH="$work/fakebin:$PATH"

# A new `make run` after a change records the new inputs.
(cd "$tree" && echo "gamma" >tests/fixtures/alpha.expected.out)
make_run
expect_test 0 reuse "make run again after a change"

# An include the key cannot follow leaves no key: `make run` records none, and the test sweeps.
for include in '#include "../../outside.qz"' '#include "/etc/outside.qz"' '        .include "scripts/run"' \
  '#import "../../outside.qz"' '# include <../outside.qz>' '#use ../../outside' '#include \' \
  '        .INCLUDE ../outside.inc' 'there: .include "/etc/outside.inc"' '        LDA #1 : .include <~/outside.inc>'; do
  printf 'void main() {\n%s\n}\n' "$include" >"$tree/tests/fixtures/reaching.qz"
  make_run
  expect_test 0 sweep "a fixture whose include the key cannot follow: $include"
done
rm "$tree/tests/fixtures/reaching.qz"
mkdir -p "$tree/tests/fixtures/asm"
echo "; beside" >"$tree/tests/fixtures/asm/beside.inc"
printf '// a .include is looked up beside the file\nvoid main() {\n    asm {\n        .include "asm/beside.inc"\n    }\n}\n' >"$tree/tests/fixtures/reaching.qz"
make_run
expect_test 0 reuse "a fixture whose assembly include is beside it"

# Records that must not stand.
make_run STANDIN_STATUS=1
expect_test 0 sweep "the recorded sweep exited with a failure"
make_run STANDIN_SHORT=1
expect_test 0 sweep "the recorded sweep stopped before its tally"
make_run STANDIN_FAIL=alpha
expect_test 1 sweep "a fixture failed in the recorded sweep" STANDIN_FAIL=alpha
grep -q "^alpha" "$work/test.out" || { echo "FAIL: the failing fixture is not named"; failures=$((failures + 1)); }
make_run STANDIN_TOUCH=support/lib/strings.qz
expect_test 0 sweep "the inputs changed while the recorded sweep ran"
make_run
make_run QZC_CORPUS_FILTER=alpha
expect_test 0 sweep "a filtered make run after a whole one"
make_run
: >"$tree/build/corpus-run/report.log"
expect_test 0 sweep "the recorded report emptied"
make_run
rm "$tree/build/corpus-run/key"
expect_test 0 sweep "no key recorded"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
