; Harness of the corpus sweep's 6502 programs on the banked qz machine.
;
; The sweep appends to this text, in order: the allocation routines of the program's classes
; and arrays, the heap configuration (heap_bank_first .. heap_end) and _tmp, bank-qz.asm,
; heap.asm, retain.asm, the store of a float as a double (for a program that calls it), the
; printer of floats and doubles, lib/fixed.asm (for a program that names one of its entry
; points), the float/double thunks, the generated program (its unbanked code and data continue
; the flow of the code regions declared here; its code banks and the float and double runtime
; banks sit in the window $6000-$9FFF) and the banked runtime.
;
; Memory: the program starts at $2400 and fills $2400-$5FFF, then moves on to $D800-$FFF9.
; The window $A000-$CFFF shows the heap's data banks, so nothing of the program may live there.
; Zero page: $85-$8D and $93 belong to the calling conventions, $90-$92 and $96-$99 to the
; allocation routines and the heap, $9A-$9F is runtime scratch, $B0-$BF the staging bytes,
; $A0-$AF and $C0-$FF the program's variables. The software stack grows upwards from $0500.

.code_regions $2400-$5FFF, $D800-$FFF9
    .org $2400
    ; What fills the main region when a program does not fit: the generated program names
    ; its own functions and globals with .part lines of their own.
    .part the runtime

qzrt_start:
    CLD
    LDX #$FF
    TXS
    LDA #$00
    STA __bank_code_reg
    STA __bank_data_reg
    LDA #$00
    STA $8A
    STA $8C
    LDA #$05
    STA $8B
    STA $8D
    JSR _heap_init
    JSR _qz_main
    LDA #$00
    STA QZRT_EXIT_PORT
.halt:
    JMP .halt

; _putc(u8): the byte argument above the return address goes to the console port.
__putc:
    LDA +3,SP
    STA QZRT_CONSOLE_PORT
    RTS

    .include "support/6502/asm/qzs_services.inc"
    .include "support/6502/asm/int/muldiv.asm"
    .include "support/6502/asm/int/shift.asm"
    .include "support/6502/asm/int/memory.asm"
    .include "support/6502/asm/lib/math.asm"
    .include "support/6502/asm/lib/system.asm"
    .include "support/6502/asm/lib/print.asm"
