; Reference counting as the corpus harness takes it. The placeholders are filled in by whoever
; builds the combined program: the scratch pointer (the same word as the heap's), the code run
; before a dying object's dealloc to clear the weak references to it, and the instruction that
; keeps the object's bank (in Y) where the heap looks for it.
retain_tmp = {{zp.tmp}}

__qzc_retain:
    {{heap.objBankStash}}
    JMP qzrt_retain

__qzc_release:
    {{heap.objBankStash}}
    JMP qzrt_release

qzrt_weak_zero_all:
    {{weak.zeroAllHook}}
    RTS

    .include "support/6502/asm/heap/retain-core.asm"
