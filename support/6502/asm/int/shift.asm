; Shifts and rotates of 8, 16 and 32-bit values.
;
; The value is staged at $B0 (width bytes, least significant first) and the count byte right
; after it; the result comes back at $B0. The width is the width of the result's type, which
; can be wider than the operand the program wrote: the generated code widens the operand
; before staging it, so a rotate turns within the result's width.
;
; Shifts by the width or more give 0 (logical) or all sign bits (arithmetic). A rotate takes
; its count modulo the width, so rotating a u16 by 17 is rotating it by 1.

; --- 8-bit ---

_u8Shl:
    LDX $B1
    CPX #8
    BCS qzrt_u8Zero
    CPX #$00
    BEQ .done
.step:
    ASL $B0
    DEX
    BNE .step
.done:
    RTS

qzrt_u8Zero:
    LDA #$00
    STA $B0
    RTS

_u8LShr:
    LDX $B1
    CPX #8
    BCS qzrt_u8Zero
    CPX #$00
    BEQ .done
.step:
    LSR $B0
    DEX
    BNE .step
.done:
    RTS

_u8AShr:
    LDX $B1
    CPX #8
    BCC .counted
    LDX #7
.counted:
    CPX #$00
    BEQ .done
.step:
    LDA $B0
    CMP #$80
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

_u8Rol:
    LDA $B1
    AND #7
    BEQ .done
    TAX
.step:
    LDA $B0
    ASL A
    ROL $B0
    DEX
    BNE .step
.done:
    RTS

_u8Ror:
    LDA $B1
    AND #7
    BEQ .done
    TAX
.step:
    LDA $B0
    LSR A
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

; --- 16-bit ---

_u16Shl:
    LDX $B2
    CPX #16
    BCS qzrt_u16Zero
    CPX #$00
    BEQ .done
.step:
    ASL $B0
    ROL $B1
    DEX
    BNE .step
.done:
    RTS

qzrt_u16Zero:
    LDA #$00
    STA $B0
    STA $B1
    RTS

_u16LShr:
    LDX $B2
    CPX #16
    BCS qzrt_u16Zero
    CPX #$00
    BEQ .done
.step:
    LSR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

_u16AShr:
    LDX $B2
    CPX #16
    BCC .counted
    LDX #15
.counted:
    CPX #$00
    BEQ .done
.step:
    LDA $B1
    CMP #$80
    ROR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

_u16Rol:
    LDA $B2
    AND #15
    BEQ .done
    TAX
.step:
    LDA $B1
    ASL A
    ROL $B0
    ROL $B1
    DEX
    BNE .step
.done:
    RTS

_u16Ror:
    LDA $B2
    AND #15
    BEQ .done
    TAX
.step:
    LDA $B0
    LSR A
    ROR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

; --- 32-bit ---

_u32Shl:
    LDX $B4
    CPX #32
    BCS qzrt_u32Zero
    CPX #$00
    BEQ .done
.step:
    ASL $B0
    ROL $B1
    ROL $B2
    ROL $B3
    DEX
    BNE .step
.done:
    RTS

qzrt_u32Zero:
    LDA #$00
    STA $B0
    STA $B1
    STA $B2
    STA $B3
    RTS

_u32LShr:
    LDX $B4
    CPX #32
    BCS qzrt_u32Zero
    CPX #$00
    BEQ .done
.step:
    LSR $B3
    ROR $B2
    ROR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

_u32AShr:
    LDX $B4
    CPX #32
    BCC .counted
    LDX #31
.counted:
    CPX #$00
    BEQ .done
.step:
    LDA $B3
    CMP #$80
    ROR $B3
    ROR $B2
    ROR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

_u32Rol:
    LDA $B4
    AND #31
    BEQ .done
    TAX
.step:
    LDA $B3
    ASL A
    ROL $B0
    ROL $B1
    ROL $B2
    ROL $B3
    DEX
    BNE .step
.done:
    RTS

_u32Ror:
    LDA $B4
    AND #31
    BEQ .done
    TAX
.step:
    LDA $B0
    LSR A
    ROR $B3
    ROR $B2
    ROR $B1
    ROR $B0
    DEX
    BNE .step
.done:
    RTS

