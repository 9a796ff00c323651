; Reference counting and weak references over the heap of heap-core.asm.
;
; Needs retain_tmp, a zero-page word of scratch, besides what heap-core.asm needs.
;
; The including text defines the entries __qzc_retain and __qzc_release, which take an object
; pointer in A (address low), X (address high) and Y (bank), keep the bank in _obj_bank and
; continue at qzrt_retain / qzrt_release; qzrt_weak_zero_all, run when an object's count
; reaches 0 (heap_tmp at its header, its bank selected, both left so), before its dealloc runs
; or is put off; the weak-reference routines (weak-table.asm, or
; weak-untracked.asm for a program without weak places); and the state bytes
; qzrt_dealloc_depth (1), qzrt_pending_head, qzrt_pending_last, qzrt_pending_next and
; qzrt_running (3 each) and qzrt_kept (2), all 0 at the start; and qzrt_kept_message (below).
;
; While an object's dealloc runs (qzrt_running), the retains and releases of that object are
; counted in qzrt_kept: what is still retained when the dealloc returns would be a place
; holding a freed block, so the run stops there, naming the class.
;
; Only heap blocks are counted: null, and objects outside the heap (static instances, objects
; on a stack), are left alone. The count lives in the block header (heap-core.asm) up to
; QZRT_COUNT_HIGH ($FE); what an object is held beyond that is counted in the overflow table
; (QZRT_OVERFLOW_ENTRIES entries of 5 bytes: the object's address low, high and bank, and the
; count beyond $FE, 16 bits; an entry whose count is 0 is free). A retain of an object whose
; header says $FE counts in its entry (taking a free one the first time); a release of such an
; object takes one from its entry while it has one, else from the header. So an object may be
; held up to 254 + 65535 times, and up to QZRT_OVERFLOW_ENTRIES objects may be held more than
; 254 times at once; past either, the run stops through qzrt_fail with a message, never with
; a count that no longer falls to 0. When a release brings the
; count to 0 the object is marked $FF while it dies (so the dealloc may retain and release
; it, as long as it releases what it retains), the weak-reference hook runs, the dealloc named
; by the object's descriptor (code bank, address low, address high at qzc_desc_off) is called
; with the object as its one argument - through _qcall, so it may live in any code bank - and the block is freed. Blocks
; that are not class instances, or whose class has no dealloc, are freed at once.
;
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
    CMP #QZRT_COUNT_HIGH
    BCS .high
    ADC #$01
    STA (heap_tmp),Y
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS
.high:
    ; $FF: a dying object, counted only while its own dealloc runs; $FE: the count goes on in
    ; the overflow table
    BNE .dying
    JSR qzrt_overflow_retain
    JMP .restore
.dying:
    JSR qzrt_running_match
    BNE .restore
    INC qzrt_kept
    BNE .restore
    INC qzrt_kept+1
    JMP .restore

; Deallocs never nest: a dealloc releases its fields, which may run their own deallocs, and
; however little stack each needs, a long chain of them would wrap the stack page. A release
; inside a running dealloc puts the dying object on a pending list instead, linked through
; payload bytes 56-58 (address low, high, bank), where the live object kept the chain of its
; weak places (weak-table.asm), which its death has taken off. The outermost release runs the
; pending deallocs before it returns, one at a time, so a chain of any length is freed in the
; stack of one dealloc. The objects one dealloc puts off run right after it, in the order it
; released them and before those put off earlier: the order deallocs would run in if each
; ran at once when its object's last reference went, for deallocs that release their fields
; at their end, as the generated ones do. The arm64 harness orders its deallocs the same way.
QZRT_PENDING_LINK = 56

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
    CMP #QZRT_COUNT_HIGH
    BCS .high
.lower:
    SEC
    SBC #$01
    STA (heap_tmp),Y
    BNE .restore
    LDA #$FF
    STA (heap_tmp),Y
    ; its weak places read 0 from its death on, also while its dealloc waits on the pending list
    JSR qzrt_weak_zero_all
    ; only class instances run code that can release further objects
    LDA qzrt_dealloc_depth
    BEQ .now
    LDY #QZRT_STATE_AT
    LDA (heap_tmp),Y
    CMP #QZRT_STATE_OBJECT
    BNE .now
    JSR qzrt_defer_dealloc
    JMP .restore
.now:
    JSR qzrt_dealloc_and_free
    LDA qzrt_dealloc_depth
    BNE .restore
    JSR qzrt_run_pending
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS
.high:
    ; $FF: a dying object, counted only while its own dealloc runs; $FE: the overflow table's
    ; count goes down first
    BNE .dying
    JSR qzrt_overflow_release
    BCS .restore
    LDY #QZRT_COUNT_AT
    LDA #QZRT_COUNT_HIGH
    BNE .lower
.dying:
    JSR qzrt_running_match
    BNE .restore
    LDA qzrt_kept
    BNE .low
    DEC qzrt_kept+1
.low:
    DEC qzrt_kept
    JMP .restore

; A delete: A/X = address, _obj_bank = its bank. Null does nothing and a live heap block is
; released; any other address stops the run, since freeing it would corrupt what lies there: an
; address outside the heap (a global, a stack instance, an integer made a pointer), one that is
; no payload's start (payloads start on 4-byte steps from heap_low, and a live block's state and
; count say so), or a block already freed. An address inside a block whose 4 bytes in front
; happen to read as a live header cannot be told from a block.
qzrt_delete:
    STA $9A
    STX $9B
    ORA $9B
    BEQ .done
    LDA $9A
    SEC
    SBC #<heap_low
    AND #$03
    BNE .refused
    LDA __bank_data_reg
    PHA
    INC qzrt_deleting
    JSR qzrt_locate
    DEC qzrt_deleting
    BCC .refused
    LDY #QZRT_COUNT_AT
    LDA (heap_tmp),Y
    BEQ .refused
    PLA
    STA __bank_data_reg
    LDA $9A
    LDX $9B
    JMP qzrt_release
.refused:
    LDA #<qzrt_msg_not_deletable
    LDX #>qzrt_msg_not_deletable
    JMP qzrt_fail
.done:
    RTS

; Runs the dealloc of the dying object at $9A/$9B, bank _obj_bank, and frees its block.
qzrt_dealloc_and_free:
    INC qzrt_dealloc_depth
    ; keep the object for the free that follows its dealloc
    LDA _obj_bank
    PHA
    LDA $9B
    PHA
    LDA $9A
    PHA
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
    DEC qzrt_dealloc_depth
    RTS

; Puts the dying object at $9A/$9B, bank _obj_bank, on the pending list, after the objects
; the running dealloc has put off before it (qzrt_pending_last, high byte 0 when there are
; none yet: then at the head). Leaves the data bank register changed.
qzrt_defer_dealloc:
    LDA qzrt_pending_last+1
    BNE .afterLast
    ; first of this dealloc: the old head follows it, and it becomes the head
    LDA _obj_bank
    STA __bank_data_reg
    LDY #QZRT_PENDING_LINK
    LDA qzrt_pending_head
    STA ($9A),Y
    INY
    LDA qzrt_pending_head+1
    STA ($9A),Y
    INY
    LDA qzrt_pending_head+2
    STA ($9A),Y
    LDA $9A
    STA qzrt_pending_head
    LDA $9B
    STA qzrt_pending_head+1
    LDA _obj_bank
    STA qzrt_pending_head+2
    JMP .last
.afterLast:
    ; the last one's link moves to the new object, which the last one then links to
    LDA qzrt_pending_last+2
    STA __bank_data_reg
    LDA qzrt_pending_last
    STA heap_tmp
    LDA qzrt_pending_last+1
    STA heap_tmp+1
    LDX #$02
    LDY #QZRT_PENDING_LINK+2
.take:
    LDA (heap_tmp),Y
    STA qzrt_pending_next,X
    DEY
    DEX
    BPL .take
    LDY #QZRT_PENDING_LINK
    LDA $9A
    STA (heap_tmp),Y
    INY
    LDA $9B
    STA (heap_tmp),Y
    INY
    LDA _obj_bank
    STA (heap_tmp),Y
    STA __bank_data_reg
    LDX #$00
    LDY #QZRT_PENDING_LINK
.give:
    LDA qzrt_pending_next,X
    STA ($9A),Y
    INY
    INX
    CPX #$03
    BNE .give
.last:
    LDA $9A
    STA qzrt_pending_last
    LDA $9B
    STA qzrt_pending_last+1
    LDA _obj_bank
    STA qzrt_pending_last+2
    RTS

; Takes the pending objects off the head of the list one by one and runs their deallocs; those
; may put off further objects, which go in front of the rest. Leaves the data bank register
; changed.
qzrt_run_pending:
    LDA qzrt_pending_head+1
    BEQ .empty
    STA $9B
    LDA qzrt_pending_head
    STA $9A
    LDA qzrt_pending_head+2
    STA _obj_bank
    STA __bank_data_reg
    LDY #QZRT_PENDING_LINK
    LDA ($9A),Y
    STA qzrt_pending_head
    INY
    LDA ($9A),Y
    STA qzrt_pending_head+1
    INY
    LDA ($9A),Y
    STA qzrt_pending_head+2
    LDA #$00
    STA qzrt_pending_last+1
    JSR qzrt_dealloc_and_free
    JMP qzrt_run_pending
.empty:
    ; no dealloc runs now: the next outermost one puts its objects off at the head
    STA qzrt_pending_last+1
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
    CMP #QZRT_STATE_INSTANCES
    BNE .single
    JMP qzrt_call_instance_deallocs
.single:
    CMP #QZRT_STATE_OBJECT
    BNE .none
    LDA $9A
    STA qzrt_running
    LDA $9B
    STA qzrt_running+1
    LDA _obj_bank
    STA qzrt_running+2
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
    ; what the dealloc retained of its own object and did not release is a place that would
    ; hold the block once it is freed
    LDA qzrt_kept
    ORA qzrt_kept+1
    BNE qzrt_kept_by_dealloc
    STA qzrt_running+1
.none:
    RTS

; The dealloc of the object at +3 (low), +4 (high), +5 (bank) from the caller's return address
; kept its own object: the run stops, naming the object's class (qzrt_kept_message, made with
; the program, looks the class up by its dealloc descriptor, bank in A, address in X/Y).
qzrt_kept_by_dealloc:
    LDA +3,SP
    STA $9A
    LDA +4,SP
    STA $9B
    LDA +5,SP
    STA _obj_bank
    JSR qzrt_locate
    LDY #QZRT_BLOCK_HEADER+qzc_desc_off+2
    LDA (heap_tmp),Y
    PHA
    DEY
    LDA (heap_tmp),Y
    TAX
    DEY
    LDA (heap_tmp),Y
    STA qzrt_kept
    PLA
    TAY
    LDA qzrt_kept
    JMP qzrt_kept_message

; Z set when the object at $9A/$9B, bank _obj_bank, is the one whose dealloc runs.
qzrt_running_match:
    LDA $9A
    CMP qzrt_running
    BNE .out
    LDA $9B
    CMP qzrt_running+1
    BNE .out
    LDA _obj_bank
    CMP qzrt_running+2
.out:
    RTS

; The check a weak store makes first (place in $85/$86/$87, object in A/X/Y): an object whose
; count says it is dying (its dealloc runs, or waits to run) is dead for a weak place, which
; then holds 0 and is given 0 to register, as the place of any dead object. Otherwise A/X/Y
; come back as they were.
qzrt_weak_dead_to_null:
    STA $9A
    STX $9B
    STY _obj_bank
    ORA $9B
    BEQ .same
    LDA __bank_data_reg
    PHA
    JSR qzrt_locate
    BCC .live
    LDY #QZRT_COUNT_AT
    LDA (heap_tmp),Y
    CMP #$FF
    BNE .live
    LDA $87
    STA __bank_data_reg
    LDA #$00
    TAY
    STA ($85),Y
    INY
    STA ($85),Y
    INY
    STA ($85),Y
    PLA
    STA __bank_data_reg
    LDA #$00
    TAX
    TAY
    RTS
.live:
    PLA
    STA __bank_data_reg
.same:
    LDA $9A
    LDX $9B
    LDY _obj_bank
    RTS

; An array of class instances: the dealloc its trailer names runs on every instance, first to
; last, as it would on an object of its own. Reached by JMP from qzrt_call_dealloc, so the block
; lies at +3 (low), +4 (high), +5 (bank) on entry. A dealloc may release anything (another array
; of instances among it, whose deallocs run at once), so the walk keeps its place on the stack:
; after the four bytes it pushes, +1/+2 the instance, +3/+4 the instances left, +7/+8/+9 the block.
qzrt_call_instance_deallocs:
    JSR qzrt_instance_trailer
    LDY #$03
    LDA (heap_tmp),Y
    INY
    ORA (heap_tmp),Y
    INY
    ORA (heap_tmp),Y
    BEQ .none
    LDY #$02
    LDA (heap_tmp),Y
    PHA
    DEY
    LDA (heap_tmp),Y
    PHA
    LDA $9B
    PHA
    LDA $9A
    PHA
.next:
    LDA +3,SP
    BNE .one
    LDA +4,SP
    BEQ .done
.one:
    JSR .trailer
    LDY #$03
    LDA (heap_tmp),Y
    STA _qc_bank
    INY
    LDA (heap_tmp),Y
    STA _qcall_vec
    INY
    LDA (heap_tmp),Y
    STA _qcall_vec+1
    ; the dealloc's argument: the instance, bank byte pushed first
    LDA +9,SP
    PHA
    LDA +3,SP
    PHA
    LDA +3,SP
    PHA
    JSR _qcall
    PLA
    PLA
    PLA
    JSR .trailer
    LDY #$00
    CLC
    LDA (heap_tmp),Y
    ADC +1,SP
    STA +1,SP
    LDA +2,SP
    ADC #$00
    STA +2,SP
    SEC
    LDA +3,SP
    SBC #$01
    STA +3,SP
    LDA +4,SP
    SBC #$00
    STA +4,SP
    JMP .next
.done:
    PLA
    PLA
    PLA
    PLA
.none:
    RTS
; the block's trailer again (a dealloc may have used every scratch byte): heap_tmp
.trailer:
    LDA +11,SP
    STA __bank_data_reg
    LDA +9,SP
    STA $9A
    LDA +10,SP
    STA $9B
    JMP qzrt_instance_trailer

QZRT_COUNT_HIGH = $FE
QZRT_OVERFLOW_ENTRIES = 8
QZRT_OVERFLOW_ENTRY = 5

; One more for the object at $9A/$9B, bank _obj_bank, whose header count is $FE.
qzrt_overflow_retain:
    JSR qzrt_overflow_find
    BCS .found
    CPX #$FF
    BNE .claim
    LDA #<qzrt_msg_overflow_full
    LDX #>qzrt_msg_overflow_full
    JMP qzrt_fail
.claim:
    LDA $9A
    STA qzrt_overflow,X
    LDA $9B
    STA qzrt_overflow+1,X
    LDA _obj_bank
    STA qzrt_overflow+2,X
.found:
    INC qzrt_overflow+3,X
    BNE .out
    INC qzrt_overflow+4,X
    BNE .out
    LDA #<qzrt_msg_count_top
    LDX #>qzrt_msg_count_top
    JMP qzrt_fail
.out:
    RTS

; One less from the overflow entry of the object at $9A/$9B, bank _obj_bank: C set when it had
; one (the entry is free again once its count is 0), C clear when it has none.
qzrt_overflow_release:
    JSR qzrt_overflow_find
    BCC .out
    LDA qzrt_overflow+3,X
    BNE .low
    DEC qzrt_overflow+4,X
.low:
    DEC qzrt_overflow+3,X
    SEC
.out:
    RTS

; X = the offset of the object's entry and C set; else C clear and X = the offset of a free
; entry, $FF when there is none.
qzrt_overflow_find:
    LDY #$FF
    LDX #$00
.next:
    LDA qzrt_overflow+3,X
    ORA qzrt_overflow+4,X
    BEQ .free
    LDA qzrt_overflow,X
    CMP $9A
    BNE .skip
    LDA qzrt_overflow+1,X
    CMP $9B
    BNE .skip
    LDA qzrt_overflow+2,X
    CMP _obj_bank
    BNE .skip
    SEC
    RTS
.free:
    CPY #$FF
    BNE .skip
    TXA
    TAY
.skip:
    TXA
    CLC
    ADC #QZRT_OVERFLOW_ENTRY
    TAX
    CPX #QZRT_OVERFLOW_ENTRIES*QZRT_OVERFLOW_ENTRY
    BNE .next
    TYA
    TAX
    CLC
    RTS

qzrt_msg_overflow_full: .string "more than 8 objects held over 254 times at once"
qzrt_msg_count_top: .string "an object held over 65789 times at once"
qzrt_overflow: .space 40
