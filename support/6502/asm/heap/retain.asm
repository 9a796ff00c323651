; Reference counting as the corpus harness takes it. The placeholders are filled in by whoever
; builds the combined program: the scratch pointer (the same word as the heap's), the code run
; before a dying object's dealloc to clear the weak references to it, the weak-reference
; routines (the include of weak-table.asm, or of weak-untracked.asm), the instruction that keeps
; the object's bank (in Y) where the heap looks for it, and qzrt_kept_message, which stops the run
; naming the class whose dealloc (descriptor bank in A, address in X/Y) kept its own object.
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

qzrt_weak_zero_all:
    {{weak.zeroAllHook}}
    RTS

    .include "support/6502/asm/heap/retain-core.asm"
{{weak.routines}}

qzrt_dealloc_depth: .byte $00
qzrt_pending_head: .byte $00, $00, $00
qzrt_pending_last: .byte $00, $00, $00
qzrt_pending_next: .byte $00, $00, $00
qzrt_running: .byte $00, $00, $00
qzrt_kept: .byte $00, $00
{{dealloc.keptMessages}}
