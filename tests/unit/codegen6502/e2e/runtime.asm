; The integer and block routines of the support tree that generated code calls, with the
; staging contract of the code generator (operands from $B0, result from $B0). Included from
; the tree root (qza -I).
    .include "support/6502/asm/int/shift.asm"
    .include "support/6502/asm/int/muldiv.asm"
    .include "support/6502/asm/int/memory.asm"
