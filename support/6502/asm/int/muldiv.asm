; Integer multiply, divide and remainder for 8, 16 and 32 bits.
;
; Every routine works on the staging bytes in zero page: the first operand at $B0, the
; second right after it (at $B0 + width), the result back at $B0. Above the two operands
; the routines keep their work bytes: the product or the remainder at $B0 + 2 * width, the
; bit counter in $BD and, for the signed forms, the sign flags in $BC. A, X and Y are not
; preserved.
;
; Division by zero gives the quotient 0 and leaves the dividend as the remainder, the
; answer of the arm64 reference backend (its divide instruction yields 0 and the remainder
; is dividend - quotient * divisor). Signed division truncates toward zero and the remainder
; takes the sign of the dividend; the most negative value divided by -1 wraps to itself.

; --- 8-bit ---

; Product modulo 2^8; the low half of a two's-complement product is the same for
; signed and unsigned operands, so both names share one body.
_i8Mul:
_u8Mul:
    LDA #$00
    STA $B2
    LDX #8
.bit:
    LSR $B1
    BCC .next
    CLC
    LDA $B2
    ADC $B0
    STA $B2
.next:
    ASL $B0
    DEX
    BNE .bit
    LDA $B2
    STA $B0
    RTS

; Unsigned quotient at $B0, remainder at $B2.
_u8Div:
qzrt_u8DivMod:
    LDA #$00
    STA $B2
    LDA $B1
    BNE .divide
    LDA $B0
    STA $B2
    LDA #$00
    STA $B0
    RTS
.divide:
    LDA #8
    STA $BD
.bit:
    ASL $B0
    ROL $B2
    BCS .subtract
    LDA $B2
    CMP $B1
    BCC .next
.subtract:
    SEC
    LDA $B2
    SBC $B1
    STA $B2
    INC $B0
.next:
    DEC $BD
    BNE .bit
    RTS

; Unsigned remainder.
_u8Mod:
    JSR qzrt_u8DivMod
    LDA $B2
    STA $B0
    RTS

; Signed quotient: divide the magnitudes, then give the quotient the sign of a XOR b.
_i8Div:
    JSR qzrt_i8DivMod
    BIT $BC
    BVC .positive
    JMP qzrt_i8NegA
.positive:
    RTS

; Signed remainder: the remainder of the magnitudes with the sign of the dividend.
_i8Mod:
    JSR qzrt_i8DivMod
    LDA $B2
    STA $B0
    BIT $BC
    BMI qzrt_i8NegA
    RTS

; Negates the 8-bit value at $B0.
qzrt_i8NegA:
    SEC
    LDA #$00
    SBC $B0
    STA $B0
    RTS

; Makes both operands non-negative and divides them. $BC bit 7: the dividend was
; negative; bit 6: the operands' signs differ.
qzrt_i8DivMod:
    LDA $B0
    AND #$80
    STA $BC
    LDA $B0
    EOR $B1
    AND #$80
    LSR A
    ORA $BC
    STA $BC
    BIT $BC
    BPL .dividendDone
    JSR qzrt_i8NegA
.dividendDone:
    LDA $B1
    BPL .divisorDone
    SEC
    LDA #$00
    SBC $B1
    STA $B1
.divisorDone:
    JMP qzrt_u8DivMod

; --- 16-bit ---

; Product modulo 2^16; the low half of a two's-complement product is the same for
; signed and unsigned operands, so both names share one body.
_i16Mul:
_u16Mul:
    LDA #$00
    STA $B4
    STA $B5
    LDX #16
.bit:
    LSR $B3
    ROR $B2
    BCC .next
    CLC
    LDA $B4
    ADC $B0
    STA $B4
    LDA $B5
    ADC $B1
    STA $B5
.next:
    ASL $B0
    ROL $B1
    DEX
    BNE .bit
    LDA $B4
    STA $B0
    LDA $B5
    STA $B1
    RTS

; Unsigned quotient at $B0, remainder at $B4.
_u16Div:
qzrt_u16DivMod:
    LDA #$00
    STA $B4
    STA $B5
    LDA $B2
    ORA $B3
    BNE .divide
    LDA $B0
    STA $B4
    LDA $B1
    STA $B5
    LDA #$00
    STA $B0
    STA $B1
    RTS
.divide:
    LDA #16
    STA $BD
.bit:
    ASL $B0
    ROL $B1
    ROL $B4
    ROL $B5
    BCS .subtract
    LDA $B5
    CMP $B3
    BCC .next
    BNE .subtract
    LDA $B4
    CMP $B2
    BCC .next
.subtract:
    SEC
    LDA $B4
    SBC $B2
    STA $B4
    LDA $B5
    SBC $B3
    STA $B5
    INC $B0
.next:
    DEC $BD
    BNE .bit
    RTS

; Unsigned remainder.
_u16Mod:
    JSR qzrt_u16DivMod
    LDA $B4
    STA $B0
    LDA $B5
    STA $B1
    RTS

; Signed quotient: divide the magnitudes, then give the quotient the sign of a XOR b.
_i16Div:
    JSR qzrt_i16DivMod
    BIT $BC
    BVC .positive
    JMP qzrt_i16NegA
.positive:
    RTS

; Signed remainder: the remainder of the magnitudes with the sign of the dividend.
_i16Mod:
    JSR qzrt_i16DivMod
    LDA $B4
    STA $B0
    LDA $B5
    STA $B1
    BIT $BC
    BMI qzrt_i16NegA
    RTS

; Negates the 16-bit value at $B0.
qzrt_i16NegA:
    SEC
    LDA #$00
    SBC $B0
    STA $B0
    LDA #$00
    SBC $B1
    STA $B1
    RTS

; Makes both operands non-negative and divides them. $BC bit 7: the dividend was
; negative; bit 6: the operands' signs differ.
qzrt_i16DivMod:
    LDA $B1
    AND #$80
    STA $BC
    LDA $B1
    EOR $B3
    AND #$80
    LSR A
    ORA $BC
    STA $BC
    BIT $BC
    BPL .dividendDone
    JSR qzrt_i16NegA
.dividendDone:
    LDA $B3
    BPL .divisorDone
    SEC
    LDA #$00
    SBC $B2
    STA $B2
    LDA #$00
    SBC $B3
    STA $B3
.divisorDone:
    JMP qzrt_u16DivMod

; --- 32-bit ---

; Product modulo 2^32; the low half of a two's-complement product is the same for
; signed and unsigned operands, so both names share one body.
_i32Mul:
_u32Mul:
    LDA #$00
    STA $B8
    STA $B9
    STA $BA
    STA $BB
    LDX #32
.bit:
    LSR $B7
    ROR $B6
    ROR $B5
    ROR $B4
    BCC .next
    CLC
    LDA $B8
    ADC $B0
    STA $B8
    LDA $B9
    ADC $B1
    STA $B9
    LDA $BA
    ADC $B2
    STA $BA
    LDA $BB
    ADC $B3
    STA $BB
.next:
    ASL $B0
    ROL $B1
    ROL $B2
    ROL $B3
    DEX
    BNE .bit
    LDA $B8
    STA $B0
    LDA $B9
    STA $B1
    LDA $BA
    STA $B2
    LDA $BB
    STA $B3
    RTS

; Unsigned quotient at $B0, remainder at $B8.
_u32Div:
qzrt_u32DivMod:
    LDA #$00
    STA $B8
    STA $B9
    STA $BA
    STA $BB
    LDA $B4
    ORA $B5
    ORA $B6
    ORA $B7
    BNE .divide
    LDA $B0
    STA $B8
    LDA $B1
    STA $B9
    LDA $B2
    STA $BA
    LDA $B3
    STA $BB
    LDA #$00
    STA $B0
    STA $B1
    STA $B2
    STA $B3
    RTS
.divide:
    LDA #32
    STA $BD
.bit:
    ASL $B0
    ROL $B1
    ROL $B2
    ROL $B3
    ROL $B8
    ROL $B9
    ROL $BA
    ROL $BB
    BCS .subtract
    LDA $BB
    CMP $B7
    BCC .next
    BNE .subtract
    LDA $BA
    CMP $B6
    BCC .next
    BNE .subtract
    LDA $B9
    CMP $B5
    BCC .next
    BNE .subtract
    LDA $B8
    CMP $B4
    BCC .next
.subtract:
    SEC
    LDA $B8
    SBC $B4
    STA $B8
    LDA $B9
    SBC $B5
    STA $B9
    LDA $BA
    SBC $B6
    STA $BA
    LDA $BB
    SBC $B7
    STA $BB
    INC $B0
.next:
    DEC $BD
    BNE .bit
    RTS

; Unsigned remainder.
_u32Mod:
    JSR qzrt_u32DivMod
    LDA $B8
    STA $B0
    LDA $B9
    STA $B1
    LDA $BA
    STA $B2
    LDA $BB
    STA $B3
    RTS

; Signed quotient: divide the magnitudes, then give the quotient the sign of a XOR b.
_i32Div:
    JSR qzrt_i32DivMod
    BIT $BC
    BVC .positive
    JMP qzrt_i32NegA
.positive:
    RTS

; Signed remainder: the remainder of the magnitudes with the sign of the dividend.
_i32Mod:
    JSR qzrt_i32DivMod
    LDA $B8
    STA $B0
    LDA $B9
    STA $B1
    LDA $BA
    STA $B2
    LDA $BB
    STA $B3
    BIT $BC
    BMI qzrt_i32NegA
    RTS

; Negates the 32-bit value at $B0.
qzrt_i32NegA:
    SEC
    LDA #$00
    SBC $B0
    STA $B0
    LDA #$00
    SBC $B1
    STA $B1
    LDA #$00
    SBC $B2
    STA $B2
    LDA #$00
    SBC $B3
    STA $B3
    RTS

; Makes both operands non-negative and divides them. $BC bit 7: the dividend was
; negative; bit 6: the operands' signs differ.
qzrt_i32DivMod:
    LDA $B3
    AND #$80
    STA $BC
    LDA $B3
    EOR $B7
    AND #$80
    LSR A
    ORA $BC
    STA $BC
    BIT $BC
    BPL .dividendDone
    JSR qzrt_i32NegA
.dividendDone:
    LDA $B7
    BPL .divisorDone
    SEC
    LDA #$00
    SBC $B4
    STA $B4
    LDA #$00
    SBC $B5
    STA $B5
    LDA #$00
    SBC $B6
    STA $B6
    LDA #$00
    SBC $B7
    STA $B7
.divisorDone:
    JMP qzrt_u32DivMod

