; Reference counting as the corpus harness takes it. The placeholders are filled in by whoever
; builds the combined program: the scratch pointer (the same word as the heap's), the code run
; before a dying object's dealloc to clear the weak references to it, the weak-reference
; routines (the include of weak-table.asm with its capacity and message, or of
; weak-untracked.asm), and the instruction that keeps the object's bank (in Y) where the heap
; looks for it.
retain_tmp = {{zp.tmp}}

__qzc_retain:
    {{heap.objBankStash}}
    JMP qzrt_retain

__qzc_release:
    {{heap.objBankStash}}
    JMP qzrt_release

; `delete p`: the pointer comes on the stack (address low, high, bank), as a call's argument.
__qzc_delete:
    LDA +5,SP
    TAY
    LDA +4,SP
    TAX
    LDA +3,SP
    {{heap.objBankStash}}
    JMP qzrt_delete

; A method dispatched through a null receiver: the method's name ("Shape.area", a string in main
; memory) comes on the stack as a call's argument (low, high); the run stops with
; "qz: 'Shape.area' called on a null pointer" and the runtime's failure status.
__qzc_null_receiver:
    LDA #$00
    STA __bank_data_reg
    LDA +4,SP
    TAX
    LDA +3,SP
    PHA
    TXA
    PHA
    LDA #<qzrt_msg_null_open
    LDX #>qzrt_msg_null_open
    JSR qzrt_print_error_text
    PLA
    TAX
    PLA
    JSR qzrt_print_error_text
    LDA #<qzrt_msg_null_receiver
    LDX #>qzrt_msg_null_receiver
    JSR qzrt_print_error_text
    LDA #$0A
    STA QZRT_ERROR_PORT
    LDA #QZRT_FAIL_STATUS
    STA QZRT_EXIT_PORT
.halt:
    JMP .halt

qzrt_weak_zero_all:
    {{weak.zeroAllHook}}
    RTS

    .include "support/6502/asm/heap/retain-core.asm"
{{weak.routines}}

qzrt_dealloc_depth: .byte $00
qzrt_pending_head: .byte $00, $00, $00
qzrt_pending_last: .byte $00, $00, $00
qzrt_pending_next: .byte $00, $00, $00
qzrt_msg_null_open: .byte $71, $7A, $3A, $20, $27, $00
qzrt_msg_null_receiver: .byte $27
    .string " called on a null pointer"
