; The banked heap: blocks carved from the data banks heap_bank_first..heap_bank_last, each
; bank holding the addresses heap_low up to (not including) heap_end, seen through the data
; window selected by __bank_data_reg.
;
; Every block is a 4-byte header and its payload; pointers handed out point at the payload.
;   header+0  size class k (payload capacity: 4 << k, at most the capacity of one bank)
;   header+1  state: QZRT_STATE_USED, QZRT_STATE_OBJECT (a class instance whose payload holds
;             its dealloc descriptor at qzc_desc_off), QZRT_STATE_INSTANCES (an array of class
;             instances, with its trailer in the last bytes of its capacity) or QZRT_STATE_FREE
;   header+2  spare
;   header+3  reference count, 1 when handed out; $FF means "never freed" (a count that
;             overflowed, or an object whose dealloc is running)
; A freed block goes onto the free list of its class (its payload's first three bytes link
; to the next free block: address low, high, bank) and serves the next request of that class.
; Payloads are zero-filled when handed out.
;
; Requests the heap cannot serve stop the run through qzrt_fail with a message: a byte count
; larger than one bank, an array whose byte count does not fit 16 bits, a class instance whose
; fields do not fit its 64-byte block, an exhausted heap, and freeing or releasing a heap
; block that is not allocated.
;
; Needs from the including text: heap_hp and heap_tmp (zero-page words: the carving pointer
; and a scratch pointer), heap_bank_first, heap_bank_last, heap_low, heap_end, and qzrt_fail
; and _obj_bank from bank-qz.asm. Zero page $9A-$9F is scratch.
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
;                         QZRT_INSTANCES_TRAILER bytes of the block's capacity, holds the size,
;                         the count (low, high) and the descriptor, for the release that runs
;                         the dealloc on every instance.
; _heap_free              A/X = payload address, Y = bank; null and non-heap addresses are
;                         ignored.
; _heap_alloc             the same as _heap_alloc16 (the name inline assembly may call).

; Offset inside an object's 64-byte payload of its dealloc descriptor: the dealloc function's
; code bank, then its address low and high. The instance uses offsets 0 to 55 (the 2-byte
; vtable pointer, then at most 54 bytes of fields); 56 to 59 hold the allocation routine's two
; arguments.
qzc_desc_off = 60
QZRT_OBJECT_BLOCK = 64
QZRT_OBJECT_INSTANCE = 56
QZRT_BLOCK_HEADER = 4
QZRT_STATE_AT = 1
QZRT_COUNT_AT = 3
QZRT_STATE_USED = $A5
QZRT_STATE_OBJECT = $A6
QZRT_STATE_FREE = $5A
QZRT_STATE_INSTANCES = $A7
QZRT_INSTANCES_TRAILER = 6
QZRT_CLASSES = 13
qzrt_bank_capacity = heap_end-heap_low-QZRT_BLOCK_HEADER
qzrt_first_payload = heap_low+QZRT_BLOCK_HEADER

_heap_init:
    LDA #<heap_low
    STA heap_hp
    LDA #>heap_low
    STA heap_hp+1
    LDA #heap_bank_first
    STA qzrt_heap_bank
    ; class capacities 4 << k, none above one bank's capacity; no free blocks yet
    LDA #$04
    STA $9C
    LDA #$00
    STA $9D
    LDX #$00
.class:
    LDA #$00
    STA qzrt_free_hi,X
    LDA #<qzrt_bank_capacity
    CMP $9C
    LDA #>qzrt_bank_capacity
    SBC $9D
    BCS .fits
    LDA #<qzrt_bank_capacity
    STA $9C
    LDA #>qzrt_bank_capacity
    STA $9D
.fits:
    LDA $9C
    STA qzrt_cap_lo,X
    LDA $9D
    STA qzrt_cap_hi,X
    ASL $9C
    ROL $9D
    INX
    CPX #QZRT_CLASSES
    BNE .class
    ; the last class is always a whole bank, whatever heap_end - heap_low is
    LDA #<qzrt_bank_capacity
    STA qzrt_cap_lo+12
    LDA #>qzrt_bank_capacity
    STA qzrt_cap_hi+12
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
; A/X = byte count, Y = the header state of the new block.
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
    BCS .classSearch
    LDA #<qzrt_msg_too_large
    LDX #>qzrt_msg_too_large
    JMP qzrt_fail
.classSearch:
    ; the smallest class whose capacity holds the request (class 12 always does)
    LDX #$00
.nextClass:
    LDA qzrt_cap_lo,X
    CMP $9C
    LDA qzrt_cap_hi,X
    SBC $9D
    BCS .classFound
    INX
    BNE .nextClass
.classFound:
    STX qzrt_new_class
    LDA qzrt_cap_lo,X
    STA $9E
    LDA qzrt_cap_hi,X
    STA $9F
    LDA qzrt_free_hi,X
    BEQ .carve
    ; reuse the first free block of the class: header = payload - 4
    LDA qzrt_free_bank,X
    STA qzrt_new_bank
    STA __bank_data_reg
    SEC
    LDA qzrt_free_lo,X
    SBC #QZRT_BLOCK_HEADER
    STA heap_tmp
    LDA qzrt_free_hi,X
    SBC #$00
    STA heap_tmp+1
    LDY #QZRT_BLOCK_HEADER
    LDA (heap_tmp),Y
    STA qzrt_free_lo,X
    INY
    LDA (heap_tmp),Y
    STA qzrt_free_hi,X
    INY
    LDA (heap_tmp),Y
    STA qzrt_free_bank,X
    JMP .ready
.carve:
    ; the block ends at heap_hp + 4 + capacity; past heap_end it goes to the next bank
    CLC
    LDA heap_hp
    ADC #QZRT_BLOCK_HEADER
    STA $9A
    LDA heap_hp+1
    ADC #$00
    STA $9B
    BCS .nextBank
    CLC
    LDA $9A
    ADC $9E
    STA $9A
    LDA $9B
    ADC $9F
    STA $9B
    BCS .nextBank
    LDA #<heap_end
    CMP $9A
    LDA #>heap_end
    SBC $9B
    BCS .carveHere
.nextBank:
    LDA qzrt_heap_bank
    CMP #heap_bank_last
    BCC .freshBank
    LDA #<qzrt_msg_out_of_memory
    LDX #>qzrt_msg_out_of_memory
    JMP qzrt_fail
.freshBank:
    INC qzrt_heap_bank
    LDA #<heap_low
    STA heap_hp
    LDA #>heap_low
    STA heap_hp+1
    JMP .carve
.carveHere:
    LDA qzrt_heap_bank
    STA qzrt_new_bank
    STA __bank_data_reg
    LDA heap_hp
    STA heap_tmp
    LDA heap_hp+1
    STA heap_tmp+1
    LDA $9A
    STA heap_hp
    LDA $9B
    STA heap_hp+1
.ready:
    ; header: class, state, spare, count 1
    LDY #$00
    LDA qzrt_new_class
    STA (heap_tmp),Y
    INY
    LDA qzrt_new_state
    STA (heap_tmp),Y
    INY
    LDA #$00
    STA (heap_tmp),Y
    INY
    LDA #$01
    STA (heap_tmp),Y
    ; payload address, then zero the capacity's bytes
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
    JSR qzrt_byte_count
    JMP _heap_alloc16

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
; trailer (payload + the capacity of its size class - QZRT_INSTANCES_TRAILER).
qzrt_instance_trailer:
    SEC
    LDA $9A
    SBC #QZRT_BLOCK_HEADER
    STA heap_tmp
    LDA $9B
    SBC #$00
    STA heap_tmp+1
    LDY #$00
    LDA (heap_tmp),Y
    TAX
    CLC
    LDA $9A
    ADC qzrt_cap_lo,X
    STA heap_tmp
    LDA $9B
    ADC qzrt_cap_hi,X
    STA heap_tmp+1
    SEC
    LDA heap_tmp
    SBC #QZRT_INSTANCES_TRAILER
    STA heap_tmp
    LDA heap_tmp+1
    SBC #$00
    STA heap_tmp+1
    RTS

; A/X = element count, Y = element size -> A/X = their byte count; stops the run above 16 bits.
qzrt_byte_count:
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
    BNE .tooLarge
    LDA $9A
    LDX $9B
    RTS
.tooLarge:
    LDA #<qzrt_msg_array_too_large
    LDX #>qzrt_msg_array_too_large
    JMP qzrt_fail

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
    ; link the block in front of its class's free list
    LDY #$00
    LDA (heap_tmp),Y
    TAX
    LDY #QZRT_STATE_AT
    LDA #QZRT_STATE_FREE
    STA (heap_tmp),Y
    LDY #QZRT_BLOCK_HEADER
    LDA qzrt_free_lo,X
    STA (heap_tmp),Y
    INY
    LDA qzrt_free_hi,X
    STA (heap_tmp),Y
    INY
    LDA qzrt_free_bank,X
    STA (heap_tmp),Y
    LDA $9A
    STA qzrt_free_lo,X
    LDA $9B
    STA qzrt_free_hi,X
    LDA _obj_bank
    STA qzrt_free_bank,X
.restore:
    PLA
    STA __bank_data_reg
.done:
    RTS

; $9A/$9B = payload address, _obj_bank = its bank. A live heap block: carry set, its bank
; selected, heap_tmp = its header. An address outside the heap (a static or stack object):
; carry clear. A heap block that is not allocated stops the run.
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
qzrt_heap_bank: .byte $00
qzrt_new_class: .byte $00
qzrt_new_state: .byte $00
qzrt_new_bank: .byte $00
qzrt_count_top: .byte $00
qzrt_inst_count: .byte $00, $00
qzrt_inst_size: .byte $00
qzrt_inst_desc: .byte $00, $00, $00
qzrt_cap_lo: .space 13
qzrt_cap_hi: .space 13
qzrt_free_lo: .space 13
qzrt_free_hi: .space 13
qzrt_free_bank: .space 13
qzrt_msg_too_large: .string "heap request larger than a heap bank"
qzrt_msg_array_too_large: .string "array larger than 65535 bytes"
qzrt_msg_object_too_large: .string "class allocation larger than the 54 field bytes of its 64-byte block"
qzrt_msg_out_of_memory: .string "heap out of memory"
qzrt_msg_not_allocated: .string "free or release of a heap block that is not allocated"
