; The heap as the corpus harness takes it: the two zero-page words are filled in by whoever
; builds the combined program (the corpus sweep writes $96 and $98), the heap's layout comes
; from the heap configuration equates written before this text.
heap_hp = {{zp.hp}}
heap_tmp = {{zp.tmp}}
    .include "support/6502/asm/heap/heap-core.asm"
