; Test harness for generated code: sets up the hardware stack and the software stack (at $9000,
; growing upwards), calls the entry function _main, prints its 16-bit result (A low, X high) in
; decimal with a line feed on the console port, and ends the run with status 0. The generated
; text and the runtime helpers follow this text, continuing from where it leaves the location
; counter.
CONSOLE = $D5F0
EXIT    = $D5F1

        .org $2000
start:  LDX #$FF
        TXS
        LDA #$00
        STA $8A
        STA $8C
        LDA #$90
        STA $8B
        STA $8D
        JSR _main
        JSR print_u16
        LDA #$0A
        STA CONSOLE
        LDA #0
        STA EXIT
        RTS

; Where a software-stack frame that would not fit the region goes: the run ends with status 5.
__qz_soft_stack_overflow:
        LDA #5
        STA EXIT

    .include "tests/unit/codegen6502/e2e/print_u16.asm"
