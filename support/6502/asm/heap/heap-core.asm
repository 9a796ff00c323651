; The banked heap: blocks cut from the data banks heap_bank_first..heap_bank_last, each bank
; holding the addresses heap_low up to (not including) heap_end, seen through the data window
; selected by __bank_data_reg.
;
; Every block is a 4-byte header and its payload; pointers handed out point at the payload. A
; block's size counts its header and is a multiple of 4, at least QZRT_MIN_BLOCK bytes.
;   header+0  size, low byte; bit 0 set when the block in front of this one is free
;   header+1  state: QZRT_STATE_USED, QZRT_STATE_OBJECT (a class instance whose payload holds
;             its dealloc descriptor at qzc_desc_off), QZRT_STATE_INSTANCES (an array of class
;             instances, with its trailer in the last bytes of its payload) or QZRT_STATE_FREE
;   header+2  size, high byte
;   header+3  reference count, 1 when handed out; $FF means "never freed" (a count that
;             overflowed, or an object whose dealloc is running)
; A free block keeps in its payload the links of its free list (the next and the previous
; block: header address low, high, bank) and in its last two bytes its size, where a block
; freed behind it finds where it begins. Two free blocks are never neighbours: a freed block
; merges with a free neighbour on either side, so a bank whose blocks are all freed is one
; free block again, as on a fresh heap. The free lists hold sizes 8 to 15, 16 to 31, ... and
; the last one whole banks; a request takes the head of its own list when that is large
; enough, else the head of the first non-empty later list (whose blocks all exceed it), and
; the part of the block it does not need becomes a free block of its own. So new and free
; take a bounded number of steps whatever the heap holds (new also zeroes its payload).
;
; Requests the heap cannot serve stop the run through qzrt_fail with a message: a byte count
; larger than one bank (a scalar array's among them, whatever its width), an array of class
; instances whose byte count does not fit 16 bits, a class instance whose
; fields do not fit its 64-byte block, an exhausted heap (unless the runtime asked for a block
; it can do without: see qzrt_alloc), and freeing or releasing a heap block that is not
; allocated.
;
; Needs from the including text: heap_hp and heap_tmp (two zero-page words of scratch
; pointers), heap_bank_first, heap_bank_last, heap_low, heap_end (heap_end - heap_low a
; multiple of 4 below 16384), and qzrt_fail and _obj_bank from bank-qz.asm. Zero page
; $9A-$9F is scratch.
;
; _heap_init              sets the heap up; call once before anything is allocated.
; _heap_alloc16           A/X = byte count -> A/X = payload address, Y = bank (a call from a
;                         class allocation routine of the corpus shape is an object request).
; _heap_alloc_array       A/X = element count, Y = element size -> as _heap_alloc16.
; _heap_alloc_object      JSR from a class allocation routine whose own two 16-bit arguments
;                         (at +3/+4 and +5/+6 of that routine) multiply to the instance size:
;                         a 64-byte object block -> as _heap_alloc16.
; qzrt_alloc_instances    A/X = instance count, Y = instance size, qzrt_inst_desc = the class's
;                         dealloc descriptor (all zero without one) -> an array of class
;                         instances, as _heap_alloc16 returns it. Its trailer, the last
;                         QZRT_INSTANCES_TRAILER bytes of the block's payload, holds the size,
;                         the count (low, high) and the descriptor, for the release that runs
;                         the dealloc on every instance.
; _heap_free              A/X = payload address, Y = bank; null and non-heap addresses are
;                         ignored.
; _heap_alloc             the same as _heap_alloc16 (the name inline assembly may call).

; Offset inside an object's 64-byte payload of its dealloc descriptor: the dealloc function's
; code bank, then its address low and high. The instance uses offsets 0 to 55 (the 2-byte
; vtable pointer, then at most 54 bytes of fields); 56 to 58 hold the head of the chain of its
; weak places (weak-table.asm), and then, once it is dying, its link in the list of pending
; deallocs (retain-core.asm).
qzc_desc_off = 60
QZRT_OBJECT_BLOCK = 64
QZRT_OBJECT_INSTANCE = 56
QZRT_BLOCK_HEADER = 4
QZRT_SIZE_LO_AT = 0
QZRT_STATE_AT = 1
QZRT_SIZE_HI_AT = 2
QZRT_COUNT_AT = 3
QZRT_FRONT_FREE = $01
QZRT_SIZE_MASK = $FC
QZRT_NEXT_AT = 4
QZRT_PREV_AT = 7
QZRT_LINKS_END = 10
QZRT_MIN_BLOCK = 12
QZRT_STATE_USED = $A5
QZRT_STATE_OBJECT = $A6
QZRT_STATE_FREE = $5A
QZRT_STATE_INSTANCES = $A7
QZRT_INSTANCES_TRAILER = 6
QZRT_LISTS = 12
QZRT_WHOLE_BANK_LIST = 11
qzrt_bank_block = heap_end-heap_low
qzrt_bank_capacity = qzrt_bank_block-QZRT_BLOCK_HEADER
qzrt_first_payload = heap_low+QZRT_BLOCK_HEADER

_heap_init:
    ; every bank one free block, on the whole-bank list in bank order
    LDA __bank_data_reg
    PHA
    LDX #QZRT_LISTS-1
    LDA #$00
.lists:
    STA qzrt_free_hi,X
    DEX
    BPL .lists
    LDA #<heap_low
    STA heap_hp
    LDA #>heap_low
    STA heap_hp+1
    LDA #heap_bank_last
    STA qzrt_blk_bank
.bank:
    LDA #<qzrt_bank_block
    STA qzrt_size
    LDA #>qzrt_bank_block
    STA qzrt_size+1
    LDA qzrt_blk_bank
    STA __bank_data_reg
    JSR qzrt_make_free
    LDA qzrt_blk_bank
    CMP #heap_bank_first
    BEQ .done
    DEC qzrt_blk_bank
    JMP .bank
.done:
    PLA
    STA __bank_data_reg
    RTS

_heap_alloc = _heap_alloc16
_heap_alloc16:
    ; A class allocation routine in the shape the corpus sweep writes asks for its block with
    ; LDX #$00, LDA #$40, JSR _heap_alloc16: recognised by those bytes in front of the return
    ; address, it is served as _heap_alloc_object serves it (the instance size checked, the block
    ; marked as an object, so that its dealloc runs). Arguments and stack are the same.
    STA $9C
    STX $9D
    TSX
    SEC
    LDA $0101,X
    SBC #$06
    STA $9A
    LDA $0102,X
    SBC #$00
    STA $9B
    LDY #$06
.compare:
    LDA ($9A),Y
    CMP qzrt_class_call,Y
    BNE .plain
    DEY
    BPL .compare
    JMP _heap_alloc_object
.plain:
    LDA $9C
    LDX $9D
    LDY #QZRT_STATE_USED
; A/X = byte count, Y = the header state of the new block. An exhausted heap stops the run,
; unless qzrt_alloc_optional is set: then X = 0 comes back and the heap is left as it was.
qzrt_alloc:
    STA $9C
    STX $9D
    STY qzrt_new_state
    LDA __bank_data_reg
    PHA
    LDA #<qzrt_bank_capacity
    CMP $9C
    LDA #>qzrt_bank_capacity
    SBC $9D
    BCS .sized
    LDA #<qzrt_msg_too_large
    LDX #>qzrt_msg_too_large
    JMP qzrt_fail
.sized:
    ; the block: the header and the payload rounded up to 4-byte units, at least the smallest
    ; block (a request of at most a bank's capacity cannot carry out of 16 bits)
    CLC
    LDA $9C
    ADC #QZRT_BLOCK_HEADER+3
    AND #QZRT_SIZE_MASK
    STA qzrt_need
    LDA $9D
    ADC #$00
    STA qzrt_need+1
    BNE .search
    LDA qzrt_need
    CMP #QZRT_MIN_BLOCK
    BCS .search
    LDA #QZRT_MIN_BLOCK
    STA qzrt_need
.search:
    ; the head of the request's own list, when it is large enough
    LDA qzrt_need
    LDY qzrt_need+1
    JSR qzrt_list_of
    LDA qzrt_free_hi,X
    BEQ .larger
    JSR qzrt_select_head
    LDY #QZRT_SIZE_LO_AT
    LDA (heap_hp),Y
    AND #QZRT_SIZE_MASK
    CMP qzrt_need
    LDY #QZRT_SIZE_HI_AT
    LDA (heap_hp),Y
    SBC qzrt_need+1
    BCS .take
.larger:
    ; else the head of the first non-empty later list: every block there is larger
    INX
    CPX #QZRT_LISTS
    BCC .nonEmpty
    LDA qzrt_alloc_optional
    BNE .refused
    LDA #<qzrt_msg_out_of_memory
    LDX #>qzrt_msg_out_of_memory
    JMP qzrt_fail
.refused:
    ; a caller that can do without the block hears so from X = 0 (no payload lies in page 0)
    PLA
    STA __bank_data_reg
    LDX #$00
    RTS
.nonEmpty:
    LDA qzrt_free_hi,X
    BEQ .larger
    JSR qzrt_select_head
.take:
    JSR qzrt_unlink
    LDA heap_hp
    STA heap_tmp
    LDA heap_hp+1
    STA heap_tmp+1
    LDA qzrt_blk_bank
    STA qzrt_new_bank
    ; what the block holds beyond the request
    LDY #QZRT_SIZE_LO_AT
    LDA (heap_tmp),Y
    AND #QZRT_SIZE_MASK
    SEC
    SBC qzrt_need
    STA qzrt_size
    LDY #QZRT_SIZE_HI_AT
    LDA (heap_tmp),Y
    SBC qzrt_need+1
    STA qzrt_size+1
    BNE .split
    LDA qzrt_size
    CMP #QZRT_MIN_BLOCK
    BCS .split
    ; too little for a block of its own: the request takes the whole block, and the block
    ; behind it (if any) no longer has a free one in front
    CLC
    LDA qzrt_need
    ADC qzrt_size
    STA qzrt_need
    LDA qzrt_need+1
    ADC #$00
    STA qzrt_need+1
    CLC
    LDA heap_tmp
    ADC qzrt_need
    STA $9E
    LDA heap_tmp+1
    ADC qzrt_need+1
    STA $9F
    LDA $9E
    CMP #<heap_end
    LDA $9F
    SBC #>heap_end
    BCS .header
    LDY #QZRT_SIZE_LO_AT
    LDA ($9E),Y
    AND #$FF-QZRT_FRONT_FREE
    STA ($9E),Y
    JMP .header
.split:
    ; the rest becomes a free block behind the one handed out
    CLC
    LDA heap_tmp
    ADC qzrt_need
    STA heap_hp
    LDA heap_tmp+1
    ADC qzrt_need+1
    STA heap_hp+1
    JSR qzrt_make_free
.header:
    ; header: size (the block in front is in use: two free blocks are never neighbours),
    ; state, count 1
    LDY #QZRT_SIZE_LO_AT
    LDA qzrt_need
    STA (heap_tmp),Y
    LDY #QZRT_STATE_AT
    LDA qzrt_new_state
    STA (heap_tmp),Y
    LDY #QZRT_SIZE_HI_AT
    LDA qzrt_need+1
    STA (heap_tmp),Y
    LDY #QZRT_COUNT_AT
    LDA #$01
    STA (heap_tmp),Y
    ; payload address, then zero the payload's size - 4 bytes
    SEC
    LDA qzrt_need
    SBC #QZRT_BLOCK_HEADER
    STA $9E
    LDA qzrt_need+1
    SBC #$00
    STA $9F
    CLC
    LDA heap_tmp
    ADC #QZRT_BLOCK_HEADER
    STA heap_tmp
    STA $9A
    LDA heap_tmp+1
    ADC #$00
    STA heap_tmp+1
    STA $9B
    LDA #$00
    LDY #$00
    LDX $9F
    BEQ .zeroTail
.zeroPage:
    STA (heap_tmp),Y
    INY
    BNE .zeroPage
    INC heap_tmp+1
    DEX
    BNE .zeroPage
.zeroTail:
    LDX $9E
    BEQ .zeroed
.zeroByte:
    STA (heap_tmp),Y
    INY
    DEX
    BNE .zeroByte
.zeroed:
    PLA
    STA __bank_data_reg
    LDA $9A
    LDX $9B
    LDY qzrt_new_bank
    RTS

_heap_alloc_array:
    ; past 16 bits the request is larger than any bank, not a wrapped smaller one
    JSR qzrt_count_bytes
    BCS .tooLarge
    JMP _heap_alloc16
.tooLarge:
    LDA #<qzrt_msg_too_large
    LDX #>qzrt_msg_too_large
    JMP qzrt_fail

qzrt_alloc_instances:
    STA qzrt_inst_count
    STX qzrt_inst_count+1
    STY qzrt_inst_size
    JSR qzrt_byte_count
    CLC
    ADC #QZRT_INSTANCES_TRAILER
    BCC .sized
    INX
    BNE .sized
    LDA #<qzrt_msg_array_too_large
    LDX #>qzrt_msg_array_too_large
    JMP qzrt_fail
.sized:
    LDY #QZRT_STATE_INSTANCES
    JSR qzrt_alloc
    LDA __bank_data_reg
    PHA
    LDA qzrt_new_bank
    STA __bank_data_reg
    JSR qzrt_instance_trailer
    LDY #$00
    LDA qzrt_inst_size
    STA (heap_tmp),Y
    INY
    LDA qzrt_inst_count
    STA (heap_tmp),Y
    INY
    LDA qzrt_inst_count+1
    STA (heap_tmp),Y
    LDX #$00
.desc:
    INY
    LDA qzrt_inst_desc,X
    STA (heap_tmp),Y
    INX
    CPX #$03
    BNE .desc
    PLA
    STA __bank_data_reg
    LDA $9A
    LDX $9B
    LDY qzrt_new_bank
    RTS

; $9A/$9B = the payload of an array of class instances, its bank selected -> heap_tmp = its
; trailer (the block's header + its size - QZRT_INSTANCES_TRAILER).
qzrt_instance_trailer:
    SEC
    LDA $9A
    SBC #QZRT_BLOCK_HEADER
    STA heap_tmp
    LDA $9B
    SBC #$00
    STA heap_tmp+1
    LDY #QZRT_SIZE_LO_AT
    LDA (heap_tmp),Y
    AND #QZRT_SIZE_MASK
    SEC
    SBC #QZRT_INSTANCES_TRAILER
    STA qzrt_other
    LDY #QZRT_SIZE_HI_AT
    LDA (heap_tmp),Y
    SBC #$00
    STA qzrt_other+1
    CLC
    LDA heap_tmp
    ADC qzrt_other
    STA heap_tmp
    LDA heap_tmp+1
    ADC qzrt_other+1
    STA heap_tmp+1
    RTS

; A/X = element count, Y = element size -> A/X = their byte count; stops the run above 16 bits.
qzrt_byte_count:
    JSR qzrt_count_bytes
    BCS .tooLarge
    RTS
.tooLarge:
    LDA #<qzrt_msg_array_too_large
    LDX #>qzrt_msg_array_too_large
    JMP qzrt_fail

; A/X = element count, Y = element size -> A/X = the low 16 bits of their byte count, C set when
; the count passes 16 bits.
qzrt_count_bytes:
    ; byte count = element count * element size, 24 bits in $9A/$9B/$9F
    STA $9C
    STX $9D
    STY $9E
    LDA #$00
    STA $9A
    STA $9B
    STA $9F
    STA qzrt_count_top
    LDX #$08
.bit:
    LSR $9E
    BCC .shift
    CLC
    LDA $9A
    ADC $9C
    STA $9A
    LDA $9B
    ADC $9D
    STA $9B
    LDA $9F
    ADC qzrt_count_top
    STA $9F
.shift:
    ASL $9C
    ROL $9D
    ROL qzrt_count_top
    DEX
    BNE .bit
    LDA $9F
    CMP #$01
    LDA $9A
    LDX $9B
    RTS

_heap_alloc_object:
    ; the caller's arguments lie above the two return addresses: +5/+6 and +7/+8
    LDA +5,SP
    STA $9C
    LDA +6,SP
    STA $9D
    LDA +7,SP
    STA $9E
    LDA +8,SP
    STA $9F
    LDA $9C
    ORA $9D
    BEQ .fits
    LDA $9E
    ORA $9F
    BEQ .fits
    LDA $9D
    ORA $9F
    BNE .tooLarge
    ; both below 256: add the first to itself as often as the second says, stopping early
    LDX $9E
    LDA #$00
    CLC
.add:
    ADC $9C
    BCS .tooLarge
    CMP #QZRT_OBJECT_INSTANCE+1
    BCS .tooLarge
    DEX
    BNE .add
.fits:
    LDA #QZRT_OBJECT_BLOCK
    LDX #$00
    LDY #QZRT_STATE_OBJECT
    JMP qzrt_alloc
.tooLarge:
    LDA #<qzrt_msg_object_too_large
    LDX #>qzrt_msg_object_too_large
    JMP qzrt_fail

_heap_free:
    STA $9A
    STX $9B
    STY _obj_bank
    ORA $9B
    BEQ .done
    LDA __bank_data_reg
    PHA
    JSR qzrt_locate
    BCC .restore
    JSR qzrt_free_block
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS

; heap_tmp = the header of a live block in bank _obj_bank, selected: the block becomes free,
; merged with the free block behind it and the one in front of it, where there are such.
qzrt_free_block:
    LDA _obj_bank
    STA qzrt_blk_bank
    ; a stale pointer to it now finds it not allocated
    LDY #QZRT_STATE_AT
    LDA #QZRT_STATE_FREE
    STA (heap_tmp),Y
    LDY #QZRT_SIZE_LO_AT
    LDA (heap_tmp),Y
    STA qzrt_front_free
    AND #QZRT_SIZE_MASK
    STA qzrt_size
    LDY #QZRT_SIZE_HI_AT
    LDA (heap_tmp),Y
    STA qzrt_size+1
    ; the block behind begins where this one ends, unless that is the end of the bank
    CLC
    LDA heap_tmp
    ADC qzrt_size
    STA heap_hp
    LDA heap_tmp+1
    ADC qzrt_size+1
    STA heap_hp+1
    LDA heap_hp
    CMP #<heap_end
    LDA heap_hp+1
    SBC #>heap_end
    BCS .front
    LDY #QZRT_STATE_AT
    LDA (heap_hp),Y
    CMP #QZRT_STATE_FREE
    BNE .front
    JSR qzrt_absorb
.front:
    LDA qzrt_front_free
    AND #QZRT_FRONT_FREE
    BEQ .merged
    ; the free block in front ends with its size, in the two bytes before this header
    SEC
    LDA heap_tmp
    SBC #$02
    STA heap_hp
    LDA heap_tmp+1
    SBC #$00
    STA heap_hp+1
    LDY #$00
    LDA (heap_hp),Y
    STA qzrt_other
    INY
    LDA (heap_hp),Y
    STA qzrt_other+1
    SEC
    LDA heap_tmp
    SBC qzrt_other
    STA heap_tmp
    STA heap_hp
    LDA heap_tmp+1
    SBC qzrt_other+1
    STA heap_tmp+1
    STA heap_hp+1
    JSR qzrt_absorb
.merged:
    LDA heap_tmp
    STA heap_hp
    LDA heap_tmp+1
    STA heap_hp+1
    JMP qzrt_make_free

; heap_hp = a free block next to the one being freed (bank qzrt_blk_bank, selected): taken
; off its list, its size added to qzrt_size.
qzrt_absorb:
    LDY #QZRT_SIZE_LO_AT
    LDA (heap_hp),Y
    AND #QZRT_SIZE_MASK
    STA qzrt_other
    CLC
    ADC qzrt_size
    STA qzrt_size
    LDY #QZRT_SIZE_HI_AT
    LDA (heap_hp),Y
    STA qzrt_other+1
    ADC qzrt_size+1
    STA qzrt_size+1
    LDA qzrt_other
    LDY qzrt_other+1
    JSR qzrt_list_of
    JMP qzrt_unlink

; heap_hp = a block of qzrt_size bytes in bank qzrt_blk_bank (selected), neither of whose
; neighbours is free: it becomes a free block (its header says the block in front is in use,
; its last two bytes hold its size), the block behind it learns that its front neighbour is
; free, and it goes on the head of its list.
qzrt_make_free:
    LDY #QZRT_SIZE_LO_AT
    LDA qzrt_size
    STA (heap_hp),Y
    LDY #QZRT_STATE_AT
    LDA #QZRT_STATE_FREE
    STA (heap_hp),Y
    LDY #QZRT_SIZE_HI_AT
    LDA qzrt_size+1
    STA (heap_hp),Y
    LDY #QZRT_COUNT_AT
    LDA #$00
    STA (heap_hp),Y
    ; $9E/$9F = its end; carry set when that is the end of the bank
    CLC
    LDA heap_hp
    ADC qzrt_size
    STA $9E
    LDA heap_hp+1
    ADC qzrt_size+1
    STA $9F
    LDA $9E
    CMP #<heap_end
    LDA $9F
    SBC #>heap_end
    PHP
    SEC
    LDA $9E
    SBC #$02
    STA $9E
    BCS .footer
    DEC $9F
.footer:
    LDY #$00
    LDA qzrt_size
    STA ($9E),Y
    INY
    LDA qzrt_size+1
    STA ($9E),Y
    PLP
    BCS .listed
    LDY #$02+QZRT_SIZE_LO_AT
    LDA ($9E),Y
    ORA #QZRT_FRONT_FREE
    STA ($9E),Y
.listed:
    LDA qzrt_size
    LDY qzrt_size+1
    JSR qzrt_list_of
    JMP qzrt_push

; A = block size low, Y = high -> X = its free list: the whole-bank list for a whole bank,
; else floor(log2(size)) - 3 (sizes 8 to 15 on list 0, 8192 to 16383 on list 10), read from a
; table of floor(log2(v)) for v below 64: of the high byte, or of the low byte's top six bits.
qzrt_list_of:
    CMP #<qzrt_bank_block
    BNE .log
    CPY #>qzrt_bank_block
    BNE .log
    LDX #QZRT_WHOLE_BANK_LIST
    RTS
.log:
    CPY #$00
    BEQ .low
    LDX qzrt_log2,Y
    INX
    INX
    INX
    INX
    INX
    RTS
.low:
    LSR A
    LSR A
    TAY
    LDX qzrt_log2,Y
    DEX
    RTS

; X = a non-empty list: heap_hp = its head, qzrt_blk_bank = the head's bank, selected.
qzrt_select_head:
    LDA qzrt_free_lo,X
    STA heap_hp
    LDA qzrt_free_hi,X
    STA heap_hp+1
    LDA qzrt_free_bank,X
    STA qzrt_blk_bank
    STA __bank_data_reg
    RTS

; heap_hp = a free block of bank qzrt_blk_bank (selected), X = its list: it goes on the head.
; The old head, perhaps in another bank, links back to it; qzrt_blk_bank is selected after.
qzrt_push:
    LDY #QZRT_NEXT_AT
    LDA qzrt_free_lo,X
    STA (heap_hp),Y
    INY
    LDA qzrt_free_hi,X
    STA (heap_hp),Y
    INY
    LDA qzrt_free_bank,X
    STA (heap_hp),Y
    LDA #$00
    LDY #QZRT_PREV_AT
    STA (heap_hp),Y
    INY
    STA (heap_hp),Y
    INY
    STA (heap_hp),Y
    LDA qzrt_free_hi,X
    BEQ .head
    STA $9F
    LDA qzrt_free_lo,X
    STA $9E
    LDA qzrt_free_bank,X
    STA __bank_data_reg
    LDY #QZRT_PREV_AT
    LDA heap_hp
    STA ($9E),Y
    INY
    LDA heap_hp+1
    STA ($9E),Y
    INY
    LDA qzrt_blk_bank
    STA ($9E),Y
    STA __bank_data_reg
.head:
    LDA heap_hp
    STA qzrt_free_lo,X
    LDA heap_hp+1
    STA qzrt_free_hi,X
    LDA qzrt_blk_bank
    STA qzrt_free_bank,X
    RTS

; heap_hp = a free block of bank qzrt_blk_bank (selected), X = its list: it leaves the list,
; its neighbours on the list (perhaps in other banks) linked to each other; qzrt_blk_bank is
; selected after.
qzrt_unlink:
    LDY #QZRT_NEXT_AT
.copy:
    LDA (heap_hp),Y
    STA qzrt_links-QZRT_NEXT_AT,Y
    INY
    CPY #QZRT_LINKS_END
    BNE .copy
    ; the previous block's next, or the list's head, becomes this block's next
    LDA qzrt_links+4
    BEQ .first
    STA $9F
    LDA qzrt_links+3
    STA $9E
    LDA qzrt_links+5
    STA __bank_data_reg
    LDY #QZRT_NEXT_AT
    LDA qzrt_links
    STA ($9E),Y
    INY
    LDA qzrt_links+1
    STA ($9E),Y
    INY
    LDA qzrt_links+2
    STA ($9E),Y
    JMP .next
.first:
    LDA qzrt_links
    STA qzrt_free_lo,X
    LDA qzrt_links+1
    STA qzrt_free_hi,X
    LDA qzrt_links+2
    STA qzrt_free_bank,X
.next:
    ; the next block's previous becomes this block's previous
    LDA qzrt_links+1
    BEQ .done
    STA $9F
    LDA qzrt_links
    STA $9E
    LDA qzrt_links+2
    STA __bank_data_reg
    LDY #QZRT_PREV_AT
    LDA qzrt_links+3
    STA ($9E),Y
    INY
    LDA qzrt_links+4
    STA ($9E),Y
    INY
    LDA qzrt_links+5
    STA ($9E),Y
.done:
    LDA qzrt_blk_bank
    STA __bank_data_reg
    RTS

; $9A/$9B = payload address, _obj_bank = its bank. A live heap block: carry set, its bank
; selected, heap_tmp = its header. An address outside the heap (a static or stack object):
; carry clear. A heap block that is not allocated stops the run, unless qzrt_deleting is set:
; then carry clear too (the delete stops the run in its own words).
qzrt_locate:
    LDA #heap_bank_last
    CMP _obj_bank
    BCC .foreign
    LDA _obj_bank
    CMP #heap_bank_first
    BCC .foreign
    LDA $9A
    CMP #<qzrt_first_payload
    LDA $9B
    SBC #>qzrt_first_payload
    BCC .foreign
    LDA $9A
    CMP #<heap_end
    LDA $9B
    SBC #>heap_end
    BCS .foreign
    LDA _obj_bank
    STA __bank_data_reg
    SEC
    LDA $9A
    SBC #QZRT_BLOCK_HEADER
    STA heap_tmp
    LDA $9B
    SBC #$00
    STA heap_tmp+1
    LDY #QZRT_STATE_AT
    LDA (heap_tmp),Y
    CMP #QZRT_STATE_USED
    BEQ .live
    CMP #QZRT_STATE_OBJECT
    BEQ .live
    CMP #QZRT_STATE_INSTANCES
    BEQ .live
    ; a delete says so in its own words
    LDA qzrt_deleting
    BNE .foreign
    LDA #<qzrt_msg_not_allocated
    LDX #>qzrt_msg_not_allocated
    JMP qzrt_fail
.live:
    SEC
    RTS
.foreign:
    CLC
    RTS

qzrt_class_call: .byte $A2, $00, $A9, $40, $20, <_heap_alloc16, >_heap_alloc16
qzrt_new_state: .byte $00
qzrt_new_bank: .byte $00
qzrt_count_top: .byte $00
qzrt_inst_count: .byte $00, $00
qzrt_inst_size: .byte $00
qzrt_inst_desc: .byte $00, $00, $00
; the block being cut or freed: its bank, whether the block in front of it is free, the size
; of the block handed out, the size of a free block, a neighbour's size
qzrt_blk_bank: .byte $00
; set while a delete looks its address up
qzrt_deleting: .byte $00
; set while a caller asks for a block it can do without (see qzrt_alloc)
qzrt_alloc_optional: .byte $00
qzrt_front_free: .byte $00
qzrt_need: .byte $00, $00
qzrt_size: .byte $00, $00
qzrt_other: .byte $00, $00
; a block's list links while it leaves its list: next (low, high, bank), previous
qzrt_links: .space 6
; the head of each free list (high byte 0: empty)
qzrt_free_lo: .space 12
qzrt_free_hi: .space 12
qzrt_free_bank: .space 12
; floor(log2(v)) for v = 0 to 63 (0 for 0)
qzrt_log2: .byte 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3
    .byte 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4
    .byte 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5
qzrt_msg_too_large: .string "heap request larger than a heap bank"
qzrt_msg_array_too_large: .string "array larger than 65535 bytes"
qzrt_msg_object_too_large: .string "class allocation larger than the 54 field bytes of its 64-byte block"
qzrt_msg_out_of_memory: .string "heap out of memory"
qzrt_msg_not_allocated: .string "free or release of a heap block that is not allocated"
qzrt_msg_not_deletable: .string "delete of an address that is not a live heap block"
