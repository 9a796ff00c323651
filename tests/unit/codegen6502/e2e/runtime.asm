; The integer and block routines of the support tree that generated code calls, and its store of
; a float as a double, with the staging contract of the code generator (operands from $B0, result
; from $B0). Included from the tree root (qza -I).
    .include "support/6502/asm/int/shift.asm"
    .include "support/6502/asm/int/muldiv.asm"
    .include "support/6502/asm/int/memory.asm"
    .include "support/6502/asm/lib/store-float-as-double.asm"
