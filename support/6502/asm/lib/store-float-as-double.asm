; __qzc_store_fp_as_dp: stores the float at $B0-$B4 as a double at the address in the zero-page
; pair X names (a float given to a variadic call, or written through a double's address): a
; double's image is a float's continued by zeros, so its five bytes, then three zeros. Uses
; $9A/$9B as scratch and keeps nothing in A, X or Y. Only a program whose code calls it carries
; it (the corpus sweep includes this file then).

__qzc_store_fp_as_dp:
    LDA $00,X
    STA $9A
    LDA $01,X
    STA $9B
    LDY #$00
.float:
    LDA $B0,Y
    STA ($9A),Y
    INY
    CPY #$05
    BNE .float
    LDA #$00
.zero:
    STA ($9A),Y
    INY
    CPY #$08
    BNE .zero
    RTS
