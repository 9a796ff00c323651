; Reference counting and weak references over the heap of heap-core.asm.
;
; Needs retain_tmp, a zero-page word of scratch, besides what heap-core.asm needs.
;
; The including text defines the entries __qzc_retain and __qzc_release, which take an object
; pointer in A (address low), X (address high) and Y (bank), keep the bank in _obj_bank and
; continue at qzrt_retain / qzrt_release; and qzrt_weak_zero_all, run when an object's count
; reaches 0, before its dealloc.
;
; Only heap blocks are counted: null, and objects outside the heap (static instances, objects
; on a stack), are left alone. The count lives in the block header (heap-core.asm); a count
; that reaches $FF sticks there and the object is never freed. When a release brings the
; count to 0 the object is marked $FF while it dies (so the dealloc may retain and release it
; freely), the weak-reference hook runs, the dealloc named by the object's descriptor (code
; bank, address low, address high at qzc_desc_off) is called with the object as its one
; argument - through _qcall, so it may live in any code bank - and the block is freed. Blocks
; that are not class instances, or whose class has no dealloc, are freed at once.
;
; Weak references without a side table: __qzc_weak_register stores the object's address
; (A low, X high) into the slot at $85/$86, __qzc_weak_unregister clears the two address
; bytes of the slot at A/X, __qzc_weak_load returns the slot at A/X as a pointer in A, X
; and Y ($89 = 0). Nothing clears a weak slot when its object dies.

; The names inline assembly may call.
_retain = __qzc_retain
_release = __qzc_release

qzrt_retain:
    STA $9A
    STX $9B
    ORA $9B
    BEQ .done
    LDA __bank_data_reg
    PHA
    JSR qzrt_locate
    BCC .restore
    LDY #QZRT_COUNT_AT
    LDA (heap_tmp),Y
    CMP #$FF
    BEQ .restore
    ADC #$01
    STA (heap_tmp),Y
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS

qzrt_release:
    STA $9A
    STX $9B
    ORA $9B
    BEQ .done
    LDA __bank_data_reg
    PHA
    JSR qzrt_locate
    BCC .restore
    LDY #QZRT_COUNT_AT
    LDA (heap_tmp),Y
    CMP #$FF
    BEQ .restore
    SEC
    SBC #$01
    STA (heap_tmp),Y
    BNE .restore
    LDA #$FF
    STA (heap_tmp),Y
    ; keep the object for the free that follows its dealloc
    LDA _obj_bank
    PHA
    LDA $9B
    PHA
    LDA $9A
    PHA
    JSR qzrt_weak_zero_all
    JSR qzrt_call_dealloc
    PLA
    TAX
    PLA
    STA $9B
    PLA
    TAY
    TXA
    LDX $9B
    JSR _heap_free
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS

; The object is on the stack above the return address (+3 low, +4 high, +5 bank); its block
; is located again, since the hook may have used the scratch bytes.
qzrt_call_dealloc:
    LDA +3,SP
    STA $9A
    LDA +4,SP
    STA $9B
    LDA +5,SP
    STA _obj_bank
    JSR qzrt_locate
    LDY #QZRT_STATE_AT
    LDA (heap_tmp),Y
    CMP #QZRT_STATE_OBJECT
    BNE .none
    LDY #QZRT_BLOCK_HEADER+qzc_desc_off
    LDA (heap_tmp),Y
    STA _qc_bank
    INY
    LDA (heap_tmp),Y
    STA _qcall_vec
    INY
    LDA (heap_tmp),Y
    STA _qcall_vec+1
    ORA _qcall_vec
    BEQ .none
    ; the dealloc's argument: the object pointer, bank byte pushed first
    LDA +5,SP
    PHA
    LDA +5,SP
    PHA
    LDA +5,SP
    PHA
    JSR _qcall
    PLA
    PLA
    PLA
.none:
    RTS

__qzc_weak_register:
    LDY #$00
    STA ($85),Y
    INY
    TXA
    STA ($85),Y
    RTS

__qzc_weak_unregister:
    STA retain_tmp
    STX retain_tmp+1
    LDA #$00
    TAY
    STA (retain_tmp),Y
    INY
    STA (retain_tmp),Y
    RTS

__qzc_weak_load:
    STA retain_tmp
    STX retain_tmp+1
    LDA #$00
    STA $89
    LDY #$02
    LDA (retain_tmp),Y
    PHA
    DEY
    LDA (retain_tmp),Y
    TAX
    DEY
    LDA (retain_tmp),Y
    TAY
    PLA
    STA $9A
    TYA
    LDY $9A
    RTS
