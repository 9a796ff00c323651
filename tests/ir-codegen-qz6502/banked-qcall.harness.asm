; Harness of the fixture banked-qcall, on the banked qz machine (qza -L qz.lnk, qzs -m qz).
; The generated program follows this text without a print routine: its unbanked code and data
; continue the code regions declared here, its code banks sit in the window $6000-$9FFF and
; cross-bank calls go through _qcall (bank-qz.asm). The includes are relative to
; build/qz6502-fixtures, where the self-check program writes the combined program.

.code_regions $2400-$5FFF, $D800-$FFF9
    .org $2400

qzt_start:
    CLD
    LDX #$FF
    TXS
    LDA #$00
    STA __bank_code_reg
    STA __bank_data_reg
    ; software stack at $0500, growing upwards
    STA $8A
    STA $8C
    LDA #$05
    STA $8B
    STA $8D
    JSR _heap_init
    JSR _main
    LDA #$00
    STA $D5F1
.halt:
    JMP .halt

    .include "../../tests/ir-codegen-qz6502/entries.inc"

; The heap in main memory behind the data window ($A000-$CFFF with data bank 0 selected).
heap_bank_first = $00
heap_bank_last  = $00
heap_low  = $A000
heap_end  = $D000

    .include "../../support/6502/asm/qzs_services.inc"
    .include "../../support/6502/asm/int/muldiv.asm"
    .include "../../support/6502/asm/int/shift.asm"
    .include "../../support/6502/asm/int/memory.asm"
    .include "../../support/6502/asm/heap/bank-qz.asm"
    .include "../../support/6502/asm/heap/heap-core.asm"
    .include "../../support/6502/asm/heap/retain-core.asm"
    .include "../../support/6502/asm/heap/weak-untracked.asm"
qzrt_dealloc_depth: .byte $00
qzrt_pending_head: .byte $00, $00, $00
qzrt_pending_last: .byte $00, $00, $00
qzrt_pending_next: .byte $00, $00, $00
qzrt_running: .byte $00, $00, $00
qzrt_kept: .byte $00, $00
qzrt_kept_message:
    LDA #<qzrt_msg_kept
    LDX #>qzrt_msg_kept
    JMP qzrt_fail
qzrt_msg_kept: .string "an object was kept by its own dealloc"
    .include "../../support/6502/asm/lib/fixed.asm"
    .include "../../support/6502/asm/lib/math.asm"
    .include "../../support/6502/asm/lib/system.asm"
