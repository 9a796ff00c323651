; Weak-reference routines for a program that has no weak places, and so registers none: its
; generated code never calls them, and they keep no table. __qzc_weak_register stores the
; object's address (A low, X high) into the place at $85/$86, __qzc_weak_unregister clears
; the two address bytes of the place at A/X, __qzc_weak_load returns the place at A/X as a
; pointer in A, X and Y ($89 = 0). (weak-table.asm keeps the weak places of a program that has.)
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
