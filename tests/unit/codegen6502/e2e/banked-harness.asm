; Test harness for generated code on the banked qz machine (qza -L qz.lnk, qzs -m qz). The
; generated program follows this text: its unbanked code and data continue the code regions
; declared here, and its code banks are placed in the window $6000-$9FFF, one ".org" each.
; Everything the banks call must therefore come before the generated text: the print routine,
; the bank trampoline and the integer routines are included here. _main's 16-bit result is
; printed in decimal.
CONSOLE = $D5F0
EXIT    = $D5F1

.code_regions $2400-$5FFF, $D800-$FFF9
        .org $2400
start:  CLD
        LDX #$FF
        TXS
        LDA #$00
        STA __bank_code_reg
        STA __bank_data_reg
        STA $8A
        STA $8C
        LDA #$05
        STA $8B
        STA $8D
        JSR _main
        JSR print_u16
        LDA #$0A
        STA CONSOLE
        LDA #0
        STA EXIT
        RTS

    .include "tests/unit/codegen6502/e2e/print_u16.asm"
    .include "support/6502/asm/heap/bank-qz.asm"
    .include "tests/unit/codegen6502/e2e/runtime.asm"
