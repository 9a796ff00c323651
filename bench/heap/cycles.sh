#!/usr/bin/env bash
# Cycles the 6502 heap takes per new and per free, measured with qzs -c on the banked qz machine.
# Each pattern runs three programs over the same loops: with stub routines, with the heap's new
# and the stub free, and with both of the heap's; the differences divided by the number of calls
# are the cycles of one new and of one free (a JSR to the stub is a dozen cycles). A new also
# zero-fills its payload, which takes about 11 cycles a byte.
# Usage: cycles.sh [build-dir]. HEAP_BEFORE=<git revision> also measures that revision's
# heap-core.asm first, for a before-and-after table.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1 = the new routine, $2 = the free routine, $3 = the free order (forward or backward),
# $4 = the request sizes, one a line.
program() {
    cat tests/corpus/qz6502-corpus-harness.asm
    printf 'heap_bank_first = $01\nheap_bank_last  = $10\nregC_heap_bank_first = $00\nregC_heap_bank_last  = $00\n'
    printf 'heap_low  = $A000\nheap_end  = $D000\nregC_heap_low = $0000\nregC_heap_end = $0000\n'
    printf '_tmp: .byte $00, $00\n'
    cat support/6502/asm/heap/bank-qz.asm
    sed -e 's/{{zp.hp}}/$96/' -e 's/{{zp.tmp}}/$98/' \
        -e 's#"support/6502/asm/heap/heap-core.asm"#"heap-core.asm"#' support/6502/asm/heap/heap.asm
    sed -e 's/{{zp.tmp}}/$98/' -e 's/{{weak.zeroAllHook}}//' -e 's%{{weak.routines}}%    .include "support/6502/asm/heap/weak-untracked.asm"%' -e 's/{{heap.objBankStash}}/STY _obj_bank/' \
        support/6502/asm/heap/retain.asm
    local count
    count=$(wc -l <"$4")
    local step=3 start=qzb_table
    if [ "$3" = backward ]; then step=-3; start="qzb_table+$((3 * (count - 1)))"; fi
    cat <<ASM
_qz_main:
    LDA #<qzb_sizes
    STA \$C0
    LDA #>qzb_sizes
    STA \$C1
    LDA #<qzb_table
    STA \$C2
    LDA #>qzb_table
    STA \$C3
    JSR qzb_reset_count
.new:
    LDY #\$01
    LDA (\$C0),Y
    TAX
    DEY
    LDA (\$C0),Y
    JSR $1
    STY \$C6
    LDY #\$00
    STA (\$C2),Y
    INY
    TXA
    STA (\$C2),Y
    INY
    LDA \$C6
    STA (\$C2),Y
    CLC
    LDA \$C0
    ADC #\$02
    STA \$C0
    BCC .sized
    INC \$C1
.sized:
    CLC
    LDA \$C2
    ADC #\$03
    STA \$C2
    BCC .counted
    INC \$C3
.counted:
    JSR qzb_count_down
    BNE .new
    LDA #<($start)
    STA \$C2
    LDA #>($start)
    STA \$C3
    JSR qzb_reset_count
.free:
    LDY #\$02
    LDA (\$C2),Y
    PHA
    DEY
    LDA (\$C2),Y
    TAX
    DEY
    LDA (\$C2),Y
    STA \$C6
    PLA
    TAY
    LDA \$C6
    JSR $2
    CLC
    LDA \$C2
    ADC #<($step)
    STA \$C2
    LDA \$C3
    ADC #>($step)
    STA \$C3
    JSR qzb_count_down
    BNE .free
    RTS
qzb_reset_count:
    LDA #<$count
    STA \$C4
    LDA #>$count
    STA \$C5
    RTS
qzb_count_down:
    LDA \$C4
    BNE .low
    DEC \$C5
.low:
    DEC \$C4
    LDA \$C4
    ORA \$C5
    RTS
qzb_new_stub:
    LDA #\$04
    LDX #\$A0
    LDY #\$01
    RTS
qzb_free_stub:
    RTS
qzb_sizes:
ASM
    sed 's/^/    .word /' "$4"
    echo "qzb_table: .space $((3 * count))"
}

# Cycles of one run, from qzs -c's report on standard error.
cycles() {
    program "$@" >"$work/p.asm"
    bin/osx/qza -I . -L support/atari/layouts/qz.lnk -o "$work/p.xex" "$work/p.asm" >"$work/qza.out" 2>&1 ||
        { cat "$work/qza.out" >&2; exit 1; }
    bin/osx/qzs -m qz -c -d "$work/p.xex" >"$work/qzs.out" 2>"$work/qzs.err" ||
        { cat "$work/qzs.out" "$work/qzs.err" >&2; exit 1; }
    grep -o '[0-9][0-9]*' "$work/qzs.err" | tail -1
}

# $1 = label, $2 = free order, $3 = sizes file
measure() {
    local none new both n
    n=$(wc -l <"$3")
    none=$(cycles qzb_new_stub qzb_free_stub "$2" "$3")
    new=$(cycles _heap_alloc16 qzb_free_stub "$2" "$3")
    both=$(cycles _heap_alloc16 _heap_free "$2" "$3")
    printf '%-60s new %6d  free %5d cycles\n' "$1" $(((new - none) / n)) $(((both - new) / n))
}

patterns() {
    seq 1 2000 | sed 's/.*/64/' >"$work/objects"
    measure "2,000 64-byte requests, freed last first" backward "$work/objects"
    measure "2,000 64-byte requests, freed first first" forward "$work/objects"
    seq 1 1000 | awk '{ print ($1 * 37) % 100 + 1 }' >"$work/mixed"
    measure "1,000 requests of 1 to 100 bytes, freed first first" forward "$work/mixed"
    seq 1 40 | awk '{ print ($1 % 2) ? 8 : 3000 }' >"$work/alternate"
    measure "40 requests of 8 and 3,000 bytes by turns, freed last first" backward "$work/alternate"
}

if [ -n "${HEAP_BEFORE:-}" ]; then
    git show "$HEAP_BEFORE:support/6502/asm/heap/heap-core.asm" >"$work/heap-core.asm"
    echo "heap of $HEAP_BEFORE:"
    patterns
    echo "heap of this tree:"
fi
cp support/6502/asm/heap/heap-core.asm "$work/heap-core.asm"
patterns
