#!/usr/bin/env bash
# Cycles a weak place takes on the 6502, measured with qzs -c on the banked qz machine, with 1, 10,
# 100 and 1,000 weak places in use (sprites holding a texture weakly), the places visited in the
# order they were made and in the reverse order. Each figure is the difference between two
# programs that differ only in the phase measured, less the same difference of the twin program
# whose field is a plain byte, divided by the stores made:
#   move   a store that moves a place from one object to another (four rounds over every place)
#   clear  a store of 0 into a place holding an object, and a store of the object back
#   death  an object dying while the places hold it, beyond its death after they were cleared
#          (each place's clear at the death, less a store of 0)
# A figure that stays flat down a column is a cost that does not grow with the places in use.
# A second table measures the move on a heap whose room is all in pieces: the places' table is
# taken at 64 buckets by an early store, then sprites fill the heap and every other one goes
# (68-byte pieces), and 100 or 1,000 of the sprites left hold the texture weakly; the table has
# no room to double, so its lists grow with the places.
# Usage: weak.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build/cmake}
sweep="$build_dir/src/programs/corpus_sweep/qzc_corpus_sweep"
for program in "$sweep" bin/osx/qza bin/osx/qzs; do
  [ -x "$program" ] || { echo "weak.sh: $program is not built (make build)" >&2; exit 1; }
done
sweep=$(realpath "$sweep")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The sweep compiles what it finds under tests/fixtures of the tree it starts in: a tree of its
# own holds the measured programs beside links to everything else it reads.
mkdir -p "$work/tests/fixtures" "$work/bin"
ln -s "$PWD/support" "$work/support"
ln -s "$PWD/tests/corpus" "$work/tests/corpus"
ln -s "$PWD/bin/osx" "$work/bin/osx"
cp tests/fixtures/print_helpers.qz "$work/tests/fixtures/"

# program NAME PLACES ORDER FIELD SWITCHES CLEAR DEATH
program() {
  python3 - "$@" >"$work/tests/fixtures/$1.qz" <<'PY'
import sys
name, n, order, field, switches, clear, death = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6] == "1", sys.argv[7] == "1"
weak = field == "weak"
def visit(body):
    if order == "made":
        return f"for (u16 i = 0; i < {n}; i++) {{ {body} }}"
    return f"for (u16 j = {n}; j > 0; j--) {{ u16 i = j - 1; {body} }}"
def store(value):
    return f"sprites[i].tex = {value};" if weak else f"sprites[i].tex = {value}.id;"
print(f"""//qzc-flags: target=qz6502
//qzc-link: print_helpers
class Texture {{
    u8 id;
    void init(u8 k) {{ id = k; }}
}}
class Sprite {{
    u8 x;
    {"weak:Texture@" if weak else "u8"} tex;
}}
Sprite@ sprites[{n}];
void main() {{
    Texture@ a = new Texture(1);
    Texture@ b = new Texture(2);
    for (u16 i = 0; i < {n}; i++) {{ sprites[i] = new Sprite(); {store("a")} }}
    for (u8 s = 0; s < {switches}; s++) {{
        Texture@ t = b;
        if ((s & 1) == 1) t = a;
        {visit(store("t"))}
    }}
    {visit(store("0" if weak else "b") + " " + store("a")) if clear else ""}
    {visit(store("b"))}
    {"" if death else visit(store("0" if weak else "a"))}
    b = 0;
    u16 sum = 0;
    for (u16 i = 0; i < {n}; i++) {{ {"if (sprites[i].tex == 0) sum = sum + 1;" if weak else "sum = sum + sprites[i].tex;"} }}
    putU16(sum); newline();
}}""")
PY
}

# pieces_program NAME PLACES FIELD SWITCHES: 2,874 sprites fill the heap beside the two textures
# and the early store's entry and table.
pieces_program() {
  python3 - "$@" >"$work/tests/fixtures/$1.qz" <<'PY'
import sys
name, n, field, switches = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
weak = field == "weak"
def store(i, value):
    return f"sprites[{i}].tex = {value};" if weak else f"sprites[{i}].tex = {value}.id;"
print(f"""//qzc-flags: target=qz6502
//qzc-link: print_helpers
class Texture {{
    u8 id;
    void init(u8 k) {{ id = k; }}
}}
class Sprite {{
    u8 x;
    {"weak:Texture@" if weak else "u8"} tex;
}}
Sprite@ sprites[2874];
void main() {{
    Texture@ a = new Texture(1);
    Texture@ b = new Texture(2);
    sprites[0] = new Sprite();
    {store(0, "a")}
    for (u16 i = 1; i < 2874; i++) sprites[i] = new Sprite();
    for (u16 i = 1; i < 2874; i += 2) sprites[i] = 0;
    for (u16 i = 1; i <= {n}; i++) {{ {store("2 * i", "a")} }}
    for (u8 s = 0; s < {switches}; s++) {{
        Texture@ t = b;
        if ((s & 1) == 1) t = a;
        for (u16 i = 1; i <= {n}; i++) {{ {store("2 * i", "t")} }}
    }}
    u16 sum = 0;
    for (u16 i = 1; i <= {n}; i++) {{ {"if (sprites[2 * i].tex == a) sum = sum + 1;" if weak else "sum = sum + sprites[2 * i].tex;"} }}
    putU16(sum); newline();
}}""")
PY
}

sizes="1 10 100 1000"
pieces_sizes="100 1000"
for n in $sizes; do
  for order in made reverse; do
    for field in weak byte; do
      program "wk_${n}_${order}_${field}_base" "$n" "$order" "$field" 0 0 0
      program "wk_${n}_${order}_${field}_move" "$n" "$order" "$field" 4 0 0
      program "wk_${n}_${order}_${field}_clear" "$n" "$order" "$field" 0 1 0
      program "wk_${n}_${order}_${field}_death" "$n" "$order" "$field" 0 0 1
    done
  done
done
for n in $pieces_sizes; do
  for field in weak byte; do
    pieces_program "wk_${n}_pieces_${field}_base" "$n" "$field" 0
    pieces_program "wk_${n}_pieces_${field}_move" "$n" "$field" 4
  done
done
(cd "$work" && QZC_CORPUS_FILTER=wk_ QZC_CORPUS_BACKEND=qz6502 "$sweep" >/dev/null 2>&1) || true

cycles() {
  local image="$work/build/corpus/$1/fixture.xex"
  [ -f "$image" ] || { echo "weak.sh: $1 did not compile (see $work/build/corpus/$1)" >&2; exit 1; }
  bin/osx/qzs -m qz -c -l 4000000000 -d "$image" 2>&1 >/dev/null | grep -o '[0-9][0-9]*' | tail -1
}

printf '%-8s %-8s %8s %8s %8s\n' places order move clear death
for n in $sizes; do
  for order in made reverse; do
    declare -A c=()
    for field in weak byte; do
      for phase in base move clear death; do c[$field$phase]=$(cycles "wk_${n}_${order}_${field}_$phase"); done
    done
    move=$(( (c[weakmove] - c[weakbase] - c[bytemove] + c[bytebase]) / (4 * n) ))
    clear=$(( (c[weakclear] - c[weakbase] - c[byteclear] + c[bytebase]) / n ))
    death=$(( (c[weakdeath] - c[weakbase] - c[bytedeath] + c[bytebase]) / n ))
    printf '%-8s %-8s %8s %8s %8s\n' "$n" "$order" "$move" "$clear" "$death"
    unset c
  done
done

printf '\n%-8s %-8s %8s\n' places heap move
for n in $pieces_sizes; do
  declare -A c=()
  for field in weak byte; do
    for phase in base move; do c[$field$phase]=$(cycles "wk_${n}_pieces_${field}_$phase"); done
  done
  printf '%-8s %-8s %8s\n' "$n" pieces $(( (c[weakmove] - c[weakbase] - c[bytemove] + c[bytebase]) / (4 * n) ))
  unset c
done
