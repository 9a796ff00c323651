; The weak-reference side table, for programs that have weak places.
;
; Needs from the including text: QZRT_WEAK_ENTRIES (the table's capacity, at most 255), the
; table qzrt_weak_table (QZRT_WEAK_ENTRIES * 6 bytes), qzrt_msg_weak_full (the message naming
; the capacity) and what retain-core.asm needs. Zero page $9C-$9F
; is scratch, as for the heap.
;
; Every entry is 6 bytes: the weak place (address low, high, bank) and the object it holds
; (address low, high, bank). Entries in use lie end to end from qzrt_weak_table up to
; qzrt_weak_end; a removed entry takes the last one's bytes, so each walk covers only the
; entries in use. A place has at most one entry; a place holding 0 has none.
;
; __qzc_weak_register     place in $85/$86/$87, object in A/X/Y: the place's entry, if any,
;                         goes or takes the new object; a new entry when the table is full
;                         stops the run through qzrt_fail with qzrt_msg_weak_full.
; __qzc_weak_unregister   place in A/X/Y: its entry goes (the place is left as it is).
; __qzc_weak_load         place in A/X/Y -> its pointer in A/X/Y ($89 = 0): a plain read, since
;                         a place whose object died holds 0.
; qzrt_weak_clear_object  run before the dealloc of the dying object at $9A/$9B, bank
;                         _obj_bank: clears every place registered with it (3 zero bytes,
;                         written through the place's bank) and drops their entries.
QZRT_WEAK_ENTRY = 6
qzrt_weak_limit = qzrt_weak_table+QZRT_WEAK_ENTRIES*QZRT_WEAK_ENTRY

__qzc_weak_register:
    JSR qzrt_weak_dead_to_null
    STA qzrt_weak_object
    STX qzrt_weak_object+1
    STY qzrt_weak_object+2
    JSR qzrt_weak_find_place
    BCC .fresh
    LDA qzrt_weak_object
    ORA qzrt_weak_object+1
    BNE .fill
    JMP qzrt_weak_remove
.fresh:
    LDA qzrt_weak_object
    ORA qzrt_weak_object+1
    BEQ .done
    LDA $9C
    CMP #<qzrt_weak_limit
    BNE .add
    LDA $9D
    CMP #>qzrt_weak_limit
    BNE .add
    LDA #<qzrt_msg_weak_full
    LDX #>qzrt_msg_weak_full
    JMP qzrt_fail
.add:
    CLC
    LDA $9C
    ADC #QZRT_WEAK_ENTRY
    STA qzrt_weak_end
    LDA $9D
    ADC #$00
    STA qzrt_weak_end+1
.fill:
    LDY #$00
    LDA $85
    STA ($9C),Y
    INY
    LDA $86
    STA ($9C),Y
    INY
    LDA $87
    STA ($9C),Y
    INY
.object:
    LDA qzrt_weak_object-3,Y
    STA ($9C),Y
    INY
    CPY #QZRT_WEAK_ENTRY
    BNE .object
.done:
    RTS

__qzc_weak_unregister:
    STA $85
    STX $86
    STY $87
    JSR qzrt_weak_find_place
    BCC .none
    JMP qzrt_weak_remove
.none:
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
    LDA #<qzrt_weak_table
    STA $9C
    LDA #>qzrt_weak_table
    STA $9D
.next:
    JSR qzrt_weak_at_end
    BEQ .done
    LDY #$03
    LDA ($9C),Y
    CMP $9A
    BNE .skip
    INY
    LDA ($9C),Y
    CMP $9B
    BNE .skip
    INY
    LDA ($9C),Y
    CMP _obj_bank
    BNE .skip
    ; the place reads 0 from now on; the last entry moves here and is looked at next
    LDY #$00
    LDA ($9C),Y
    STA $9E
    INY
    LDA ($9C),Y
    STA $9F
    INY
    LDA ($9C),Y
    STA __bank_data_reg
    LDA #$00
.clear:
    STA ($9E),Y
    DEY
    BPL .clear
    JSR qzrt_weak_remove
    JMP .next
.skip:
    JSR qzrt_weak_step
    JMP .next
.done:
    RTS

; $9C/$9D at the entry of the place in $85/$86/$87 and C set; else at qzrt_weak_end, C clear.
qzrt_weak_find_place:
    LDA #<qzrt_weak_table
    STA $9C
    LDA #>qzrt_weak_table
    STA $9D
.next:
    JSR qzrt_weak_at_end
    BEQ .absent
    LDY #$00
    LDA ($9C),Y
    CMP $85
    BNE .skip
    INY
    LDA ($9C),Y
    CMP $86
    BNE .skip
    INY
    LDA ($9C),Y
    CMP $87
    BNE .skip
    SEC
    RTS
.skip:
    JSR qzrt_weak_step
    JMP .next
.absent:
    CLC
    RTS

; Z set when $9C/$9D is at qzrt_weak_end.
qzrt_weak_at_end:
    LDA $9C
    CMP qzrt_weak_end
    BNE .out
    LDA $9D
    CMP qzrt_weak_end+1
.out:
    RTS

qzrt_weak_step:
    CLC
    LDA $9C
    ADC #QZRT_WEAK_ENTRY
    STA $9C
    BCC .out
    INC $9D
.out:
    RTS

; Drops the entry at $9C/$9D: the last entry takes its place.
qzrt_weak_remove:
    SEC
    LDA qzrt_weak_end
    SBC #QZRT_WEAK_ENTRY
    STA qzrt_weak_end
    STA $9E
    LDA qzrt_weak_end+1
    SBC #$00
    STA qzrt_weak_end+1
    STA $9F
    LDY #QZRT_WEAK_ENTRY-1
.copy:
    LDA ($9E),Y
    STA ($9C),Y
    DEY
    BPL .copy
    RTS

qzrt_weak_object: .byte $00, $00, $00
qzrt_weak_end: .word qzrt_weak_table
