; Text and numbers to the console for the qz library (Stdio.qz) and the corpus's print helpers:
;   _qz_put_text(string s)            the bytes of s up to its NUL
;   _qz_put_unsigned(u32 v, u8 base)  the digits of v in the base (2..16, lower-case letters), at
;                                     least one; nothing for a base below 2
;   _qz_put_u16(u16 v)                the decimal digits of v
;   _qz_put_signed(i32 v)             a minus sign when v < 0, then the decimal digits of |v|
;   _qz_put_i16(i16 v)                the same for a 16-bit value
;
; Printing sits at the bottom of the user's call chains, so it must leave the 256-byte hardware
; stack to the user: these routines push nothing, call nothing (they end in a JMP to the digit
; loop or to the runtime's qzrt_print_text, never a JSR) and write the console port themselves,
; so a call costs its arguments and its return address alone. The digits come from repeated division into a buffer outside the stack,
; printed backwards, in place of a recursion of one level a digit.
;
; Arguments lie above the return address, first parameter lowest (+3,SP onwards); a string is
; its address and its data bank. Zero page $9A-$9E is runtime scratch; the buffer holds the 32
; binary digits of the largest u32.

__qz_put_text:
    LDA +5,SP
    STA __bank_data_reg
    LDA +4,SP
    TAX
    LDA +3,SP
    JMP qzrt_print_text

__qz_put_u16:
    LDA +3,SP
    STA $9A
    LDA +4,SP
    STA $9B
    LDA #$00
    STA $9C
    STA $9D
    LDA #10
    STA $9E
    JMP qzrt_put_digits

__qz_put_unsigned:
    LDA +7,SP
    STA $9E
    LDX #$03
.copy:
    LDA +3,SP,X
    STA $9A,X
    DEX
    BPL .copy
    JMP qzrt_put_digits

__qz_put_i16:
    LDA +3,SP
    STA $9A
    LDA +4,SP
    STA $9B
    ; sign-extend into the upper two bytes
    LDA #$00
    BIT $9B
    BPL .positive
    LDA #$FF
.positive:
    STA $9C
    STA $9D
    JMP qzrt_put_signed

__qz_put_signed:
    LDX #$03
.copy:
    LDA +3,SP,X
    STA $9A,X
    DEX
    BPL .copy
    ; falls through

; The i32 at $9A-$9D in decimal: a minus sign and the magnitude (the lowest i32's magnitude,
; 2^31, is right as an unsigned value).
qzrt_put_signed:
    LDA #10
    STA $9E
    BIT $9D
    BPL qzrt_put_digits
    LDA #$2D
    STA QZRT_CONSOLE_PORT
    SEC
    LDX #$00
    LDY #$04
.negate:
    LDA #$00
    SBC $9A,X
    STA $9A,X
    INX
    DEY
    BNE .negate
    ; falls through

; The u32 at $9A-$9D in the base at $9E (2..16): divide by the base until the value is 0, each
; remainder a digit, least significant first into the buffer; then the buffer backwards.
qzrt_put_digits:
    LDA $9E
    CMP #2
    BCS .based
    RTS
.based:
    LDX #$00
.divide:
    ; $9A-$9D / base by shift and subtract: the quotient replaces the value, the remainder
    ; (below the base, so below 16 and never more than 5 bits during the loop) ends in A
    LDA #$00
    LDY #32
.bit:
    ASL $9A
    ROL $9B
    ROL $9C
    ROL $9D
    ROL A
    CMP $9E
    BCC .below
    SBC $9E
    INC $9A
.below:
    DEY
    BNE .bit
    CMP #10
    BCC .decimal
    ADC #$56                ; carry set: 10..15 become 'a'..'f'
    BNE .store
.decimal:
    ORA #$30
.store:
    STA qzrt_put_digit_buffer,X
    INX
    LDA $9A
    ORA $9B
    ORA $9C
    ORA $9D
    BNE .divide
.emit:
    DEX
    LDA qzrt_put_digit_buffer,X
    STA QZRT_CONSOLE_PORT
    TXA
    BNE .emit
    RTS

qzrt_put_digit_buffer: .space 32
