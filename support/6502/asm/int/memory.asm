; Block copy and fill.
;
; __qzc_memcpy: destination address in $85/$86, source in $87/$88, byte count in A (low) and
; X (high). Copies upwards, byte by byte; the caller's four pointer bytes are left as they
; were. __qzc_memset: destination in $85/$86, fill byte in Y, byte count in A and X.
; Both use $9A/$9B as scratch and keep nothing in A, X or Y.

__qzc_memcpy:
    STA $9A
    LDA $86
    PHA
    LDA $88
    PHA
    LDY #$00
    CPX #$00
    BEQ .tail
.page:
    LDA ($87),Y
    STA ($85),Y
    INY
    BNE .page
    INC $86
    INC $88
    DEX
    BNE .page
.tail:
    LDX $9A
    BEQ .done
.tailByte:
    LDA ($87),Y
    STA ($85),Y
    INY
    DEX
    BNE .tailByte
.done:
    PLA
    STA $88
    PLA
    STA $86
    RTS

__qzc_memset:
    STA $9A
    STY $9B
    LDA $86
    PHA
    LDA $9B
    LDY #$00
    CPX #$00
    BEQ .tail
.page:
    STA ($85),Y
    INY
    BNE .page
    INC $86
    DEX
    BNE .page
.tail:
    LDX $9A
    BEQ .done
.tailByte:
    STA ($85),Y
    INY
    DEX
    BNE .tailByte
.done:
    PLA
    STA $86
    RTS
