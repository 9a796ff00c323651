; Weak references, for programs that have weak places.
;
; Every live class instance on the heap keeps the chain of the weak places registered with it:
; its head lies in the instance's payload at QZRT_WEAK_HEAD (address low, high, bank; high 0 for
; none), and each entry is a heap block of 6 payload bytes, the place (address low, high, bank)
; and the next entry. So a weak store, an unregister and a death each touch only the entries of
; the objects involved, whatever else is registered: a store or an unregister walks the chain of
; the object the place held (up to the place's entry), a death walks its own. A place is in the
; chain of the object it holds and in no other; a place holding 0, or an object that is no heap
; instance (a static instance, one on a stack, one inside an array of instances), has no entry.
; A place that moves keeps its entry; entries that go become spares for the next ones (see
; qzrt_weak_free_entry). An entry taken from an exhausted heap stops the run as any allocation
; does ("heap out of memory").
;
; Needs heap-core.asm and what retain-core.asm needs; zero page $9A-$9F is scratch, as for the
; heap, and the place comes in $85-$87 as every runtime routine's address argument does.
;
; __qzc_weak_register     place in $85/$86/$87, object in A/X/Y, called before the place is
;                         written: the place leaves the chain of the object it holds now and
;                         joins the object's. A dying object (count $FF) has no chain: a place
;                         that holds it has no entry, and one given it holds 0. Returns in
;                         A/X/Y what the caller stores into the place: the object, or 0 for a
;                         dying one (a dealloc storing its own object).
; __qzc_weak_unregister   place in A/X/Y: it leaves the chain of the object it holds (the place
;                         is left as it is).
; __qzc_weak_load         place in A/X/Y -> its pointer in A/X/Y ($89 = 0): a plain read, since
;                         a place whose object died holds 0.
; qzrt_weak_clear_object  run when the object at $9A/$9B, bank _obj_bank, whose header
;                         heap_tmp points at in the selected bank, has just died: every place in
;                         its chain is set to 0 (3 bytes, written through the place's bank) and
;                         the entries become spares. Leaves $9A/$9B, _obj_bank, heap_tmp and
;                         the selected bank as it found them.
QZRT_WEAK_HEAD = 56
QZRT_WEAK_ENTRY = 6
QZRT_WEAK_NEXT_AT = 3
QZRT_DYING = $FF

__qzc_weak_register:
    JSR qzrt_weak_dead_to_null
    STA qzrt_weak_object
    STX qzrt_weak_object+1
    STY qzrt_weak_object+2
    LDA __bank_data_reg
    PHA
    JSR qzrt_weak_read_place
    ; a place storing the object it holds keeps its entry
    LDX #$02
.same:
    LDA qzrt_weak_old,X
    CMP qzrt_weak_object,X
    BNE .moves
    DEX
    BPL .same
    BMI .done
.moves:
    JSR qzrt_weak_drop
    JSR qzrt_weak_add
    ; an entry the new object did not take goes back
    LDA qzrt_weak_entry+1
    BEQ .done
    JSR qzrt_weak_free_entry
.done:
    PLA
    STA __bank_data_reg
    LDA qzrt_weak_object
    LDX qzrt_weak_object+1
    LDY qzrt_weak_object+2
    RTS

__qzc_weak_unregister:
    STA $85
    STX $86
    STY $87
    LDA __bank_data_reg
    PHA
    JSR qzrt_weak_read_place
    JSR qzrt_weak_drop
    LDA qzrt_weak_entry+1
    BEQ .none
    JSR qzrt_weak_free_entry
.none:
    PLA
    STA __bank_data_reg
    RTS

__qzc_weak_load:
    STA $9C
    STX $9D
    LDA __bank_data_reg
    PHA
    STY __bank_data_reg
    LDA #$00
    STA $89
    LDY #$02
    LDA ($9C),Y
    STA $9E
    DEY
    LDA ($9C),Y
    TAX
    DEY
    LDA ($9C),Y
    STA $9F
    PLA
    STA __bank_data_reg
    LDY $9E
    LDA $9F
    RTS

qzrt_weak_clear_object:
    LDY #QZRT_STATE_AT
    LDA (heap_tmp),Y
    CMP #QZRT_STATE_OBJECT
    BNE .none
    LDY #QZRT_BLOCK_HEADER+QZRT_WEAK_HEAD+1
    LDA (heap_tmp),Y
    BNE .places
.none:
    RTS
.places:
    ; the chain comes off the object
    STA qzrt_weak_next+1
    LDA #$00
    STA (heap_tmp),Y
    DEY
    LDA (heap_tmp),Y
    STA qzrt_weak_next
    INY
    INY
    LDA (heap_tmp),Y
    STA qzrt_weak_next+2
.entry:
    JSR qzrt_weak_enter_next
    LDY #$00
    LDA ($9E),Y
    STA $9C
    INY
    LDA ($9E),Y
    STA $9D
    INY
    LDA ($9E),Y
    ; (the place's bank)
    STA qzrt_weak_old
    JSR qzrt_weak_take_next
    ; the place reads 0 from now on
    LDA qzrt_weak_old
    STA __bank_data_reg
    LDA #$00
    LDY #$02
.clear:
    STA ($9C),Y
    DEY
    BPL .clear
    JSR qzrt_weak_free_entry
    LDA qzrt_weak_next+1
    BNE .entry
    LDA _obj_bank
    STA __bank_data_reg
    RTS

; qzrt_weak_old = the three bytes the place at $85/$86/$87 holds; the place's bank is left selected.
qzrt_weak_read_place:
    LDA $87
    STA __bank_data_reg
    LDY #$02
.copy:
    LDA ($85),Y
    STA qzrt_weak_old,Y
    DEY
    BPL .copy
    RTS

; The place at $85/$86/$87 leaves the chain of the object qzrt_weak_old, where it has an entry:
; the entry is kept in qzrt_weak_entry (high byte 0 for none).
qzrt_weak_drop:
    LDA #$00
    STA qzrt_weak_entry+1
    LDA qzrt_weak_old
    LDX qzrt_weak_old+1
    LDY qzrt_weak_old+2
    JSR qzrt_weak_chain_of
    BCC .out
.next:
    JSR qzrt_weak_read_link
    LDA qzrt_weak_next+1
    BEQ .absent
    JSR qzrt_weak_enter_next
    LDY #$00
    LDA ($9E),Y
    CMP $85
    BNE .on
    INY
    LDA ($9E),Y
    CMP $86
    BNE .on
    INY
    LDA ($9E),Y
    CMP $87
    BNE .on
    ; what follows the entry takes its place in the chain
    JSR qzrt_weak_take_next
    JMP qzrt_weak_write_link
.on:
    CLC
    LDA qzrt_weak_entry
    ADC #QZRT_WEAK_NEXT_AT
    STA qzrt_weak_link
    LDA qzrt_weak_entry+1
    ADC #$00
    STA qzrt_weak_link+1
    LDA qzrt_weak_entry+2
    STA qzrt_weak_link+2
    JMP .next
.absent:
    STA qzrt_weak_entry+1
.out:
    RTS

; The place at $85/$86/$87 joins the chain of qzrt_weak_object, at its head, in the entry
; qzrt_weak_entry when there is one (high byte 0 for none), which it then takes (the high byte
; becomes 0).
qzrt_weak_add:
    LDA qzrt_weak_object
    LDX qzrt_weak_object+1
    LDY qzrt_weak_object+2
    JSR qzrt_weak_chain_of
    BCC .out
    LDA qzrt_weak_entry+1
    BNE .entry
    JSR qzrt_weak_new_entry
.entry:
    JSR qzrt_weak_read_link
    LDA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_entry+1
    STA $9F
    LDA qzrt_weak_entry+2
    STA __bank_data_reg
    LDY #$00
    LDA $85
    STA ($9E),Y
    INY
    LDA $86
    STA ($9E),Y
    INY
    LDA $87
    STA ($9E),Y
    INY
.next:
    LDA qzrt_weak_next-QZRT_WEAK_NEXT_AT,Y
    STA ($9E),Y
    INY
    CPY #QZRT_WEAK_ENTRY
    BNE .next
    LDX #$02
.head:
    LDA qzrt_weak_entry,X
    STA qzrt_weak_next,X
    DEX
    BPL .head
    JSR qzrt_weak_write_link
    LDA #$00
    STA qzrt_weak_entry+1
.out:
    RTS

; C set when A/X/Y is a live class instance on the heap: qzrt_weak_link then names its chain's
; head, heap_tmp its header (its bank selected). Anything else (0, an address outside the heap
; or off a payload's 4-byte step, a freed block, a block of another kind, a dying object) clears C.
qzrt_weak_chain_of:
    STA $9A
    STX $9B
    STY _obj_bank
    ORA $9B
    BEQ .none
    LDA $9A
    SEC
    SBC #<heap_low
    AND #$03
    BNE .none
    INC qzrt_deleting
    JSR qzrt_locate
    DEC qzrt_deleting
    BCC .none
    LDY #QZRT_STATE_AT
    LDA (heap_tmp),Y
    CMP #QZRT_STATE_OBJECT
    BNE .none
    ; a dying object's chain is gone, and its head's bytes may link the pending deallocs
    LDY #QZRT_COUNT_AT
    LDA (heap_tmp),Y
    CMP #QZRT_DYING
    BEQ .none
    CLC
    LDA $9A
    ADC #QZRT_WEAK_HEAD
    STA qzrt_weak_link
    LDA $9B
    ADC #$00
    STA qzrt_weak_link+1
    LDA _obj_bank
    STA qzrt_weak_link+2
    SEC
    RTS
.none:
    CLC
    RTS

; qzrt_weak_next = the three bytes at qzrt_weak_link.
qzrt_weak_read_link:
    JSR qzrt_weak_enter_link
.copy:
    LDA ($9C),Y
    STA qzrt_weak_next,Y
    DEY
    BPL .copy
    RTS

; The three bytes at qzrt_weak_link = qzrt_weak_next.
qzrt_weak_write_link:
    JSR qzrt_weak_enter_link
.copy:
    LDA qzrt_weak_next,Y
    STA ($9C),Y
    DEY
    BPL .copy
    RTS

; $9C/$9D = qzrt_weak_link, its bank selected, Y = 2.
qzrt_weak_enter_link:
    LDA qzrt_weak_link
    STA $9C
    LDA qzrt_weak_link+1
    STA $9D
    LDA qzrt_weak_link+2
    STA __bank_data_reg
    LDY #$02
    RTS

; qzrt_weak_entry and $9E/$9F = qzrt_weak_next, its bank selected.
qzrt_weak_enter_next:
    LDA qzrt_weak_next
    STA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_next+1
    STA qzrt_weak_entry+1
    STA $9F
    LDA qzrt_weak_next+2
    STA qzrt_weak_entry+2
    STA __bank_data_reg
    RTS

; qzrt_weak_next = the next entry after the one at $9E/$9F (its bank selected).
qzrt_weak_take_next:
    LDY #QZRT_WEAK_ENTRY-1
.copy:
    LDA ($9E),Y
    STA qzrt_weak_next-QZRT_WEAK_NEXT_AT,Y
    DEY
    CPY #QZRT_WEAK_NEXT_AT
    BCS .copy
    RTS

; Entries that go are kept in a list of spares (linked through their next), which new entries
; are taken from before the heap is asked: a store, an unregister and a death then cost no heap
; search. The spares stay the weak places' own: the heap holds, at most, an entry for each of the
; weak places that held objects at once at the run's peak.
qzrt_weak_free_entry:
    LDA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_entry+1
    STA $9F
    LDA qzrt_weak_entry+2
    STA __bank_data_reg
    LDY #QZRT_WEAK_ENTRY-1
    LDX #$02
.link:
    LDA qzrt_weak_spare,X
    STA ($9E),Y
    LDA qzrt_weak_entry,X
    STA qzrt_weak_spare,X
    DEY
    DEX
    BPL .link
    RTS

; qzrt_weak_entry = a spare entry, else a new one from the heap (which stops the run when it is
; exhausted).
qzrt_weak_new_entry:
    LDA qzrt_weak_spare+1
    BEQ .heap
    LDA qzrt_weak_spare
    STA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_spare+1
    STA qzrt_weak_entry+1
    STA $9F
    LDA qzrt_weak_spare+2
    STA qzrt_weak_entry+2
    STA __bank_data_reg
    LDY #QZRT_WEAK_ENTRY-1
    LDX #$02
.unlink:
    LDA ($9E),Y
    STA qzrt_weak_spare,X
    DEY
    DEX
    BPL .unlink
    RTS
.heap:
    LDA #QZRT_WEAK_ENTRY
    LDX #$00
    LDY #QZRT_STATE_USED
    JSR qzrt_alloc
    STA qzrt_weak_entry
    STX qzrt_weak_entry+1
    STY qzrt_weak_entry+2
    RTS

; the object a store puts into the place, the one the place held, the entry at hand, the link
; (a chain's head or an entry's next) that leads to it, what that link leads to, and the first
; spare entry
qzrt_weak_object: .byte $00, $00, $00
qzrt_weak_old: .byte $00, $00, $00
qzrt_weak_entry: .byte $00, $00, $00
qzrt_weak_link: .byte $00, $00, $00
qzrt_weak_next: .byte $00, $00, $00
qzrt_weak_spare: .byte $00, $00, $00
