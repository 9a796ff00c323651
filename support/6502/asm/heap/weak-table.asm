; Weak references, for programs that have weak places.
;
; Every weak place that holds a live class instance of the heap has an entry, a heap block of
; QZRT_WEAK_ENTRY payload bytes, which sits in two lists:
;   - the chain of its object, linked both ways: the chain's head lies in the instance's payload
;     at QZRT_WEAK_HEAD (address low, high, bank; high 0 for none), each entry holds the next
;     one and the link that leads to it (the head, or the next field of the entry in front), so
;     an entry leaves its chain in a few steps wherever it stands;
;   - the list of its bucket in the place table, which finds a place's entry from the place's
;     address: the bucket is a hash of the address, and its list is walked. The table, a heap
;     block of 4-byte links, is taken at the first entry with 64 buckets and doubles whenever
;     its entries come to twice its buckets, up to 1,024 buckets (4 KB). A heap whose free room
;     lies in pieces too small for it gives a smaller first table, or none (a lone bucket then
;     holds every entry), and a table with no room to double stays: the stores go on, their
;     walks longer, and the table doubles once the heap has the room.
; So a weak store, an unregister and a death each take a few steps for each place they touch,
; however many places other objects have and in whatever order places leave (past 2,048 places
; in use a bucket's list grows by one for each 1,024 more). A place holding 0, or an object that
; is no heap instance (a static instance, one on a stack, one inside an array of instances), has
; no entry. Entries that go become spares for the next ones (see qzrt_weak_free_entry). An
; entry the heap cannot give gets the table's block first (its places go to the lone bucket),
; and stops the run as any allocation does ("heap out of memory") only when even that leaves no
; room; a table the heap cannot give stops nothing.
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
; an entry: the place, the next entry of the object's chain, the link leading to this entry in
; that chain, the next entry of the bucket
QZRT_WEAK_PLACE_AT = 0
QZRT_WEAK_NEXT_AT = 3
QZRT_WEAK_BACK_AT = 6
QZRT_WEAK_BUCKET_AT = 9
QZRT_WEAK_ENTRY = 12
; the largest place table: 1,024 buckets, whose mask's high byte is 3
QZRT_WEAK_MASK_HIGH_MOST = $03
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
    JSR qzrt_weak_find
    BCC .fresh
    ; the place's entry leaves the chain of the object it held ...
    JSR qzrt_weak_unchain
    LDA qzrt_weak_object
    LDX qzrt_weak_object+1
    LDY qzrt_weak_object+2
    JSR qzrt_weak_chain_of
    BCC .goes
    ; ... and joins the new object's, staying in its bucket
    JSR qzrt_weak_chain_into
    JMP .done
.goes:
    ; (the new value has no chain: the entry goes)
    JSR qzrt_weak_find
    JSR qzrt_weak_unbucket
    JSR qzrt_weak_free_entry
    JMP .done
.fresh:
    LDA qzrt_weak_object
    LDX qzrt_weak_object+1
    LDY qzrt_weak_object+2
    JSR qzrt_weak_chain_of
    BCC .done
    LDX #$02
.keep_head:
    LDA qzrt_weak_link,X
    STA qzrt_weak_head,X
    DEX
    BPL .keep_head
    JSR qzrt_weak_new_entry
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_PLACE_AT
    LDX #qzrt_weak_place-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
    JSR qzrt_weak_bucket_insert
    LDX #$02
.take_head:
    LDA qzrt_weak_head,X
    STA qzrt_weak_link,X
    DEX
    BPL .take_head
    JSR qzrt_weak_chain_into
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
    JSR qzrt_weak_find
    BCC .none
    JSR qzrt_weak_unbucket
    JSR qzrt_weak_unchain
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
    STA qzrt_weak_walk+1
    LDA #$00
    STA (heap_tmp),Y
    DEY
    LDA (heap_tmp),Y
    STA qzrt_weak_walk
    INY
    INY
    LDA (heap_tmp),Y
    STA qzrt_weak_walk+2
.entry:
    LDX #$02
.take:
    LDA qzrt_weak_walk,X
    STA qzrt_weak_entry,X
    STA qzrt_weak_back,X
    DEX
    BPL .take
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_PLACE_AT
    LDX #qzrt_weak_place-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    LDY #QZRT_WEAK_NEXT_AT
    LDX #qzrt_weak_walk-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    ; the place reads 0 from now on
    LDA qzrt_weak_place
    STA $9C
    LDA qzrt_weak_place+1
    STA $9D
    LDA qzrt_weak_place+2
    STA __bank_data_reg
    LDA #$00
    LDY #$02
.clear:
    STA ($9C),Y
    DEY
    BPL .clear
    ; and its entry leaves its bucket
    JSR qzrt_weak_find
    BCC .lost
    JSR qzrt_weak_unbucket
    JMP .spare
.lost:
    ; (every entry is in its bucket; were it not, the walk must not free another one)
    LDX #$02
.again:
    LDA qzrt_weak_back,X
    STA qzrt_weak_entry,X
    DEX
    BPL .again
.spare:
    JSR qzrt_weak_free_entry
    LDA qzrt_weak_walk+1
    BNE .entry
    LDA _obj_bank
    STA __bank_data_reg
    RTS

; qzrt_weak_place and qzrt_weak_old = the place at $85/$86/$87 and the three bytes it holds; the
; place's bank is left selected.
qzrt_weak_read_place:
    LDA $87
    STA __bank_data_reg
    LDY #$02
.copy:
    LDA $85,Y
    STA qzrt_weak_place,Y
    LDA ($85),Y
    STA qzrt_weak_old,Y
    DEY
    BPL .copy
    RTS

; C set when qzrt_weak_place has an entry: qzrt_weak_entry is the entry and qzrt_weak_link the
; link of the bucket's list that leads to it. C clear when it has none.
qzrt_weak_find:
    LDA qzrt_weak_table+1
    BEQ .absent
    JSR qzrt_weak_bucket_link
.next:
    JSR qzrt_weak_enter_link
.copy:
    LDA ($9C),Y
    STA qzrt_weak_entry,Y
    DEY
    BPL .copy
    LDA qzrt_weak_entry+1
    BEQ .absent
    STA $9F
    LDA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_entry+2
    STA __bank_data_reg
    LDY #QZRT_WEAK_PLACE_AT+2
.compare:
    LDA ($9E),Y
    CMP qzrt_weak_place-QZRT_WEAK_PLACE_AT,Y
    BNE .on
    DEY
    BPL .compare
    SEC
    RTS
.on:
    ; the link to follow is this entry's bucket field
    CLC
    LDA qzrt_weak_entry
    ADC #QZRT_WEAK_BUCKET_AT
    STA qzrt_weak_link
    LDA qzrt_weak_entry+1
    ADC #$00
    STA qzrt_weak_link+1
    LDA qzrt_weak_entry+2
    STA qzrt_weak_link+2
    JMP .next
.absent:
    CLC
    RTS

; qzrt_weak_link = the link of the bucket of qzrt_weak_place: the table + 4 * the bucket. The
; bucket folds the place's address, less its two lowest bits (places are 3 bytes apart at
; least), with its bank: low byte (address >> 2) xor (address >> 10) xor 33 * bank, high byte
; address >> 10, each masked to the table's size.
qzrt_weak_bucket_link:
    LDA qzrt_weak_place
    LSR
    LSR
    STA qzrt_weak_link
    ; (three rotations through the carry bring the high byte's two lowest bits to the top)
    LDA qzrt_weak_place+1
    ROR
    ROR
    ROR
    AND #$C0
    ORA qzrt_weak_link
    STA qzrt_weak_link
    LDA qzrt_weak_place+1
    LSR
    LSR
    TAX
    AND qzrt_weak_mask+1
    STA qzrt_weak_link+1
    TXA
    EOR qzrt_weak_link
    STA qzrt_weak_link
    LDA qzrt_weak_place+2
    ASL
    ASL
    ASL
    ASL
    ASL
    EOR qzrt_weak_place+2
    EOR qzrt_weak_link
    AND qzrt_weak_mask
    ; fall through: the bucket's link in the table

; qzrt_weak_link = the link of the bucket A (low) and qzrt_weak_link+1 (high) of the table.
qzrt_weak_link_of_bucket:
    ASL
    ROL qzrt_weak_link+1
    ASL
    ROL qzrt_weak_link+1
    CLC
    ADC qzrt_weak_table
    STA qzrt_weak_link
    LDA qzrt_weak_link+1
    ADC qzrt_weak_table+1
    STA qzrt_weak_link+1
    LDA qzrt_weak_table+2
    STA qzrt_weak_link+2
    RTS

; The entry at qzrt_weak_entry, whose place is written, goes at the front of its bucket's list.
; The table is taken from the heap the first time, and doubles (up to 1,024 buckets) when its
; entries come to twice its buckets, so that a bucket's list stays short.
qzrt_weak_bucket_insert:
    LDA qzrt_weak_table+1
    BNE .table
    JSR qzrt_weak_first_table
.table:
    LDA qzrt_weak_count
    CMP qzrt_weak_limit
    LDA qzrt_weak_count+1
    SBC qzrt_weak_limit+1
    BCC .room
    ; (the entries the table moves pass through qzrt_weak_entry)
    LDX #$02
.keep:
    LDA qzrt_weak_entry,X
    STA qzrt_weak_made,X
    DEX
    BPL .keep
    JSR qzrt_weak_grow
    LDX #$02
.back:
    LDA qzrt_weak_made,X
    STA qzrt_weak_entry,X
    DEX
    BPL .back
.room:
    INC qzrt_weak_count
    BNE .counted
    INC qzrt_weak_count+1
.counted:
    LDY #QZRT_WEAK_PLACE_AT
    LDX #qzrt_weak_place-qzrt_weak_vars
    JSR qzrt_weak_enter_entry
    JSR qzrt_weak_field_to_var
    JSR qzrt_weak_bucket_link
    ; fall through: the entry goes in front of what the link leads to

; The entry at qzrt_weak_entry goes in front of the bucket list qzrt_weak_link leads to.
qzrt_weak_push_entry:
    JSR qzrt_weak_read_link
    LDY #QZRT_WEAK_BUCKET_AT
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_enter_entry
    JSR qzrt_weak_var_to_field
    JMP qzrt_weak_link_to_entry

; The first table: 64 buckets, or, on a heap whose room lies in smaller pieces, half as many
; again and again down to 2. With no room even for 2 (the heap gave the last of it to the entry
; on its way in), the table is the lone bucket among the routines' state, whose list holds every
; entry until the table can double into the heap: the store goes on, only its walk is longer.
qzrt_weak_first_table:
    JSR qzrt_weak_take_table
    BCS qzrt_weak_set_limit
    LSR qzrt_weak_mask
    BNE qzrt_weak_first_table
    ; (its bank stays 0: the lone bucket lies in main memory, outside the data window)
    LDA #<qzrt_weak_lone
    STA qzrt_weak_table
    LDA #>qzrt_weak_lone
    STA qzrt_weak_table+1
    ; fall through: the limit of a table of one bucket

; qzrt_weak_limit = the entries at which a table of qzrt_weak_mask + 1 buckets doubles: twice
; its buckets, or never for the largest.
qzrt_weak_set_limit:
    LDA qzrt_weak_mask+1
    CMP #QZRT_WEAK_MASK_HIGH_MOST
    BEQ .most
    LDA qzrt_weak_mask
    CLC
    ADC #$01
    STA qzrt_weak_limit
    LDA qzrt_weak_mask+1
    ADC #$00
    ASL qzrt_weak_limit
    ROL
    STA qzrt_weak_limit+1
    RTS
.most:
    LDA #$FF
    STA qzrt_weak_limit
    STA qzrt_weak_limit+1
    RTS

; qzrt_weak_table = a zeroed heap block of 4 bytes for each of the qzrt_weak_mask + 1 buckets,
; C set; C clear, and the table left as it was, when the heap has no free block that large.
qzrt_weak_take_table:
    LDA qzrt_weak_mask
    CLC
    ADC #$01
    STA qzrt_weak_link
    LDA qzrt_weak_mask+1
    ADC #$00
    ASL qzrt_weak_link
    ROL
    ASL qzrt_weak_link
    ROL
    TAX
    LDA qzrt_weak_link
    LDY #QZRT_STATE_USED
    INC qzrt_alloc_optional
    JSR qzrt_alloc
    DEC qzrt_alloc_optional
    CPX #$01
    BCC .none
    STA qzrt_weak_table
    STX qzrt_weak_table+1
    STY qzrt_weak_table+2
.none:
    RTS

; The table doubles: every entry of the old one goes into its bucket of the new one. With no
; room for the larger table the table stays as it is, its lists longer, and tries again at
; twice the entries.
qzrt_weak_grow:
    LDX #$02
.keep:
    LDA qzrt_weak_table,X
    STA qzrt_weak_old_table,X
    DEX
    BPL .keep
    LDA qzrt_weak_mask
    STA qzrt_weak_index
    LDA qzrt_weak_mask+1
    STA qzrt_weak_index+1
    SEC
    ROL qzrt_weak_mask
    ROL qzrt_weak_mask+1
    JSR qzrt_weak_take_table
    BCS qzrt_weak_move_entries
    ; no room: the mask goes back, and the table tries again at twice the entries (the entries,
    ; 16 heap bytes each, stay below 32,768 on a heap of less than 512 KB: the limit cannot wrap)
    LSR qzrt_weak_mask+1
    ROR qzrt_weak_mask
    ASL qzrt_weak_limit
    ROL qzrt_weak_limit+1
    RTS

; The table goes back to the heap, its entries all in the lone bucket: the state of a heap that
; had no room for a table, out of which later stores double again.
qzrt_weak_give_back:
    LDA qzrt_weak_mask
    STA qzrt_weak_index
    LDA qzrt_weak_mask+1
    STA qzrt_weak_index+1
    LDX #$02
.keep:
    LDA qzrt_weak_table,X
    STA qzrt_weak_old_table,X
    LDA #$00
    STA qzrt_weak_lone,X
    DEX
    BPL .keep
    STA qzrt_weak_mask
    STA qzrt_weak_mask+1
    STA qzrt_weak_table+2
    LDA #<qzrt_weak_lone
    STA qzrt_weak_table
    LDA #>qzrt_weak_lone
    STA qzrt_weak_table+1
    ; fall through: the entries move into the lone bucket

; Every entry of the table qzrt_weak_old_table, of qzrt_weak_index + 1 buckets, goes into its
; bucket of qzrt_weak_table, and the old table goes back to the heap (the lone bucket is no heap
; block: the heap ignores it).
qzrt_weak_move_entries:
    JSR qzrt_weak_set_limit
    ; the old buckets, from the last to the first
.bucket:
    LDX #$02
.old:
    LDA qzrt_weak_table,X
    PHA
    LDA qzrt_weak_old_table,X
    STA qzrt_weak_table,X
    DEX
    BPL .old
    LDA qzrt_weak_index+1
    STA qzrt_weak_link+1
    LDA qzrt_weak_index
    JSR qzrt_weak_link_of_bucket
    LDX #$00
.new:
    PLA
    STA qzrt_weak_table,X
    INX
    CPX #$03
    BNE .new
    JSR qzrt_weak_read_link
.entry:
    LDA qzrt_weak_next+1
    BEQ .next_bucket
    LDX #$02
.take:
    LDA qzrt_weak_next,X
    STA qzrt_weak_entry,X
    DEX
    BPL .take
    LDY #QZRT_WEAK_BUCKET_AT
    LDX #qzrt_weak_rest-qzrt_weak_vars
    JSR qzrt_weak_enter_entry
    JSR qzrt_weak_field_to_var
    LDY #QZRT_WEAK_PLACE_AT
    LDX #qzrt_weak_place-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    JSR qzrt_weak_bucket_link
    JSR qzrt_weak_push_entry
    LDX #$02
.rest:
    LDA qzrt_weak_rest,X
    STA qzrt_weak_next,X
    DEX
    BPL .rest
    JMP .entry
.next_bucket:
    LDA qzrt_weak_index
    ORA qzrt_weak_index+1
    BEQ .free
    LDA qzrt_weak_index
    BNE .low
    DEC qzrt_weak_index+1
.low:
    DEC qzrt_weak_index
    JMP .bucket
.free:
    LDA qzrt_weak_old_table
    LDX qzrt_weak_old_table+1
    LDY qzrt_weak_old_table+2
    JMP _heap_free

; The entry at qzrt_weak_entry, just found at qzrt_weak_link, leaves its bucket's list.
qzrt_weak_unbucket:
    LDA qzrt_weak_count
    BNE .low
    DEC qzrt_weak_count+1
.low:
    DEC qzrt_weak_count
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_BUCKET_AT
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    JMP qzrt_weak_write_link

; The entry at qzrt_weak_entry leaves its object's chain: what its back link leads to becomes
; its next, whose back link becomes the entry's.
qzrt_weak_unchain:
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_NEXT_AT
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    LDY #QZRT_WEAK_BACK_AT
    LDX #qzrt_weak_link-qzrt_weak_vars
    JSR qzrt_weak_field_to_var
    JSR qzrt_weak_write_link
    LDA qzrt_weak_next+1
    BEQ .out
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_BACK_AT
    LDX #qzrt_weak_link-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
.out:
    RTS

; The entry at qzrt_weak_entry goes at the head of the chain whose head qzrt_weak_link names.
qzrt_weak_chain_into:
    JSR qzrt_weak_read_link
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_NEXT_AT
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
    LDY #QZRT_WEAK_BACK_AT
    LDX #qzrt_weak_link-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
    LDA qzrt_weak_next+1
    BEQ .first
    ; the old head is now led to by this entry's next field
    CLC
    LDA qzrt_weak_entry
    ADC #QZRT_WEAK_NEXT_AT
    STA qzrt_weak_back
    LDA qzrt_weak_entry+1
    ADC #$00
    STA qzrt_weak_back+1
    LDA qzrt_weak_entry+2
    STA qzrt_weak_back+2
    LDX #qzrt_weak_next-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_BACK_AT
    LDX #qzrt_weak_back-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
.first:
    ; fall through: the head leads to the entry

; The link at qzrt_weak_link leads to qzrt_weak_entry.
qzrt_weak_link_to_entry:
    LDX #$02
.copy:
    LDA qzrt_weak_entry,X
    STA qzrt_weak_next,X
    DEX
    BPL .copy
    JMP qzrt_weak_write_link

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

; $9E/$9F = the entry whose address is the variable X bytes into qzrt_weak_vars, its bank
; selected.
qzrt_weak_enter:
    LDA qzrt_weak_vars,X
    STA $9E
    LDA qzrt_weak_vars+1,X
    STA $9F
    LDA qzrt_weak_vars+2,X
    STA __bank_data_reg
    RTS

; $9E/$9F = qzrt_weak_entry, its bank selected; X and Y are kept.
qzrt_weak_enter_entry:
    LDA qzrt_weak_entry
    STA $9E
    LDA qzrt_weak_entry+1
    STA $9F
    LDA qzrt_weak_entry+2
    STA __bank_data_reg
    RTS

; The three bytes Y bytes into the entry at $9E/$9F go into the variable X bytes into
; qzrt_weak_vars, and back.
qzrt_weak_field_to_var:
    LDA ($9E),Y
    STA qzrt_weak_vars,X
    INY
    INX
    LDA ($9E),Y
    STA qzrt_weak_vars,X
    INY
    INX
    LDA ($9E),Y
    STA qzrt_weak_vars,X
    RTS

qzrt_weak_var_to_field:
    LDA qzrt_weak_vars,X
    STA ($9E),Y
    INY
    INX
    LDA qzrt_weak_vars,X
    STA ($9E),Y
    INY
    INX
    LDA qzrt_weak_vars,X
    STA ($9E),Y
    RTS

; Entries that go are kept in a list of spares (linked through their bucket field), which new
; entries are taken from before the heap is asked: a store, an unregister and a death then cost
; no heap search. The spares stay the weak places' own: the heap holds, at most, an entry for
; each of the weak places that held objects at once at the run's peak.
qzrt_weak_free_entry:
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_BUCKET_AT
    LDX #qzrt_weak_spare-qzrt_weak_vars
    JSR qzrt_weak_var_to_field
    LDX #$02
.link:
    LDA qzrt_weak_entry,X
    STA qzrt_weak_spare,X
    DEX
    BPL .link
    RTS

; qzrt_weak_entry = a spare entry, else a new one from the heap. A heap with no room for it gets
; the place table's block back first, when the table is one; it stops the run only when it has
; no room even then.
qzrt_weak_new_entry:
    LDA qzrt_weak_spare+1
    BEQ .heap
    LDX #$02
.take:
    LDA qzrt_weak_spare,X
    STA qzrt_weak_entry,X
    DEX
    BPL .take
    LDX #qzrt_weak_entry-qzrt_weak_vars
    JSR qzrt_weak_enter
    LDY #QZRT_WEAK_BUCKET_AT
    LDX #qzrt_weak_spare-qzrt_weak_vars
    JMP qzrt_weak_field_to_var
.heap:
    INC qzrt_alloc_optional
.ask:
    LDA #QZRT_WEAK_ENTRY
    LDX #$00
    LDY #QZRT_STATE_USED
    JSR qzrt_alloc
    CPX #$01
    BCS .given
    ; no room: the second request stops the run if it finds none either
    DEC qzrt_alloc_optional
    ; (no table yet, or the lone bucket, whose mask is 0: nothing to give back)
    LDA qzrt_weak_table+1
    BEQ .ask
    LDA qzrt_weak_mask
    BEQ .ask
    ; (the entries the table moves pass through qzrt_weak_place)
    LDX #$02
.keep:
    LDA qzrt_weak_place,X
    STA qzrt_weak_made,X
    DEX
    BPL .keep
    JSR qzrt_weak_give_back
    LDX #$02
.back:
    LDA qzrt_weak_made,X
    STA qzrt_weak_place,X
    DEX
    BPL .back
    JMP .ask
.given:
    STA qzrt_weak_entry
    STX qzrt_weak_entry+1
    STY qzrt_weak_entry+2
    ; (the flag is 1 after a first request that was given its block, 0 after a second)
    LSR qzrt_alloc_optional
    RTS

; The routines' state, three bytes each (address low, high, bank): the object a store puts into
; the place, the place and what it held, the entry at hand, a link (a chain's head, an entry's
; next or bucket field, a bucket) and what it leads to, an object's head kept while its entry
; is made, an entry's back link, the next entry of a dying object's chain, the first spare
; entry, the place table (high 0 until there is one), and while the table doubles the old one,
; the rest of an old bucket's list and the entry being made (or, while the table goes back, the
; place being stored); the lone bucket.
qzrt_weak_vars:
qzrt_weak_object: .byte $00, $00, $00
qzrt_weak_place: .byte $00, $00, $00
qzrt_weak_old: .byte $00, $00, $00
qzrt_weak_entry: .byte $00, $00, $00
qzrt_weak_link: .byte $00, $00, $00
qzrt_weak_next: .byte $00, $00, $00
qzrt_weak_head: .byte $00, $00, $00
qzrt_weak_back: .byte $00, $00, $00
qzrt_weak_walk: .byte $00, $00, $00
qzrt_weak_spare: .byte $00, $00, $00
qzrt_weak_table: .byte $00, $00, $00
qzrt_weak_old_table: .byte $00, $00, $00
qzrt_weak_rest: .byte $00, $00, $00
qzrt_weak_made: .byte $00, $00, $00
; the table while the heap has no room for one of two buckets
qzrt_weak_lone: .byte $00, $00, $00
; the place table's buckets less one (low, high), its entries, the entries at which it doubles,
; and the next bucket of the old table to move when it does
qzrt_weak_mask: .byte $3F, $00
qzrt_weak_count: .byte $00, $00
qzrt_weak_limit: .byte $80, $00
qzrt_weak_index: .byte $00, $00
