; _qzc_pf(float), _qzc_pd6(double) and _qzc_pd(double): print a value with six (a float or a
; double) or ten (a double) decimals, as the reference backend's C harness does with printf
; "%.6f" and "%.10f": a minus sign for
; negative values (also -0), the integer digits, a point and the decimals, rounded to nearest
; with an exact tie going to the even last digit, as printf does with the exact binary value.
; NaN prints "nan", infinities "inf" or "-inf". The digits are exact while the integer part
; stays below 2^48 (the precision of the 8-byte image); larger integer parts print
; approximately, and only their last 40 digits.
;
; All arithmetic is done in doubles by the simulator's host services on the staging bytes at
; $B0 (first operand) and $B8 (second operand); the values in between live in the buffers of
; qzrt_fx_buffers. Needs qzs_services.inc and qzrt_print_text (bank-qz.asm).

QZRT_FX_MAX_DIGITS = 40

__qzc_pf:
    LDX #$04
.copy:
    LDA +3,SP,X
    STA $B0,X
    DEX
    BPL .copy
    LDA #QZS_SVC_FPTODP
    STA QZS_SERVICE_PORT
    LDA #6
    JMP qzrt_print_fixed

__qzc_pd6:
    LDY #6
    BNE qzrt_print_double

__qzc_pd:
    LDY #10
; The double argument with Y decimals. Once its 8 bytes are copied to $B0, the printing's own
; calls run in their place: S rises to the argument's last byte, and the calls (6 bytes deep:
; qzrt_print_fixed's return address and two levels below it) stay within the argument, above the
; return address, which stays where the caller put it. So printing a double takes no more of the
; stack than its argument and the return address (printf passes a float here as a double, whose
; 3 more bytes would otherwise make printing a float deeper than it was), and costs 5 bytes of
; code, which qzrt_print_fixed's sign test gives back. Printing must never go deeper than those 8
; bytes. S comes back for the return, and the caller still removes the argument. The return
; address lies below S meanwhile: sound on the machine qzs runs, which raises no interrupt; an
; interrupt taken here would write over it.
qzrt_print_double:
    LDX #$07
.copy:
    LDA +3,SP,X
    STA $B0,X
    DEX
    BPL .copy
    ADD SP,#10
    TYA
    JSR qzrt_print_fixed
    ADD SP,#-10
    RTS

; The double at $B0 with A decimals.
qzrt_print_fixed:
    STA qzrt_fx_decimals
    ; the sign (bit 0) to the carry; shifted back, the byte keeps the rest with a 0 there
    LSR $B0
    BCC .positive
    LDA #$2D
    STA QZRT_CONSOLE_PORT
.positive:
    ASL $B0
    LDA $B0
    AND #QZRT_FX_NAN_FLAG
    BEQ .notNaN
    LDA #<qzrt_fx_nan
    LDX #>qzrt_fx_nan
    JMP qzrt_print_text
.notNaN:
    ; A value past the range is marked an overflow, by a float's or a double's own arithmetic
    ; (a float widened to a double keeps its mark): an infinity too.
    LDA $B0
    AND #QZRT_FX_PAST_RANGE
    BEQ .finite
    LDA #<qzrt_fx_inf
    LDX #>qzrt_fx_inf
    JMP qzrt_print_text
.finite:
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_put
    LDA #1
    JSR qzrt_fx_small
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_put
    LDA #10
    JSR qzrt_fx_small
    LDX #QZRT_FX_TEN
    JSR qzrt_fx_put
    ; scale = 10^decimals (exact)
    LDA #1
    JSR qzrt_fx_small
    LDA qzrt_fx_decimals
    STA qzrt_fx_count
.scale:
    LDX #QZRT_FX_TEN
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMUL
    STA QZS_SERVICE_PORT
    DEC qzrt_fx_count
    BNE .scale
    LDX #QZRT_FX_SCALE
    JSR qzrt_fx_put
    ; fraction = fmod(value, 1) and the integer part value - fraction, both exact
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMOD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_put
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPSUB
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_put
    ; the decimals as a whole number: floor(fraction * scale + 0.5)
    LDA #5
    JSR qzrt_fx_small
    LDX #QZRT_FX_TEN
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPDIV
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_put
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_SCALE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMUL
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPADD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_put
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMOD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_put
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPSUB
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_put
    ; an exact tie (fraction * scale + 0.5 a whole number) goes to the even neighbour
    LDA #0
    JSR qzrt_fx_small
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPCMP
    STA QZS_SERVICE_PORT
    CMP #$00
    BNE .rounded
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPADD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_put
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMOD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPCMP
    STA QZS_SERVICE_PORT
    CMP #$00
    BNE .rounded
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPSUB
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_put
.rounded:
    ; rounding up to the scale carries into the integer part
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_SCALE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPCMP
    STA QZS_SERVICE_PORT
    CMP #$FF
    BEQ .split
    LDA #QZS_SVC_DPSUB
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_put
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPADD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_put
.split:
    ; the integer part: at least one digit, at most QZRT_FX_MAX_DIGITS
    LDA #1
    STA qzrt_fx_min
    LDA #QZRT_FX_MAX_DIGITS
    STA qzrt_fx_max
    LDX #QZRT_FX_VALUE
    JSR qzrt_fx_extract
    JSR qzrt_fx_print_digits
    LDA #$2E
    STA QZRT_CONSOLE_PORT
    ; the decimals: exactly that many digits, leading zeros included
    LDA qzrt_fx_decimals
    STA qzrt_fx_min
    STA qzrt_fx_max
    LDX #QZRT_FX_FRACTION
    JSR qzrt_fx_extract
    JMP qzrt_fx_print_digits

; Takes the decimal digits of the whole number in the buffer at offset X (consumed), least
; significant first, into qzrt_fx_digits: at least qzrt_fx_min of them, and more while the
; rest is not 0, up to qzrt_fx_max.
qzrt_fx_extract:
    STX qzrt_fx_source
    LDA #$00
    STA qzrt_fx_count
.next:
    LDX qzrt_fx_source
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_TEN
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPMOD
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_put
    JSR qzrt_fx_to_byte
    LDX qzrt_fx_count
    STA qzrt_fx_digits,X
    INC qzrt_fx_count
    LDX qzrt_fx_source
    JSR qzrt_fx_get_a
    LDX #QZRT_FX_DIGIT
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPSUB
    STA QZS_SERVICE_PORT
    LDX #QZRT_FX_TEN
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPDIV
    STA QZS_SERVICE_PORT
    LDX qzrt_fx_source
    JSR qzrt_fx_put
    LDA qzrt_fx_count
    CMP qzrt_fx_max
    BCS .done
    CMP qzrt_fx_min
    BCC .next
    LDX #QZRT_FX_ONE
    JSR qzrt_fx_get_b
    LDA #QZS_SVC_DPCMP
    STA QZS_SERVICE_PORT
    CMP #$FF
    BNE .next
.done:
    RTS

; Prints the digits taken by qzrt_fx_extract, most significant first.
qzrt_fx_print_digits:
    DEC qzrt_fx_count
    LDX qzrt_fx_count
    LDA qzrt_fx_digits,X
    CLC
    ADC #$30
    STA QZRT_CONSOLE_PORT
    LDA qzrt_fx_count
    BNE qzrt_fx_print_digits
    RTS

; A small integer as a double at $B0.
qzrt_fx_small:
    STA $B0
    LDA #QZS_SVC_U8TODP
    STA QZS_SERVICE_PORT
    RTS

; The double at $B0, a whole number from 0 to 9, as a byte in A.
qzrt_fx_to_byte:
    LDA #QZS_SVC_DPTOFP
    STA QZS_SERVICE_PORT
    LDA #QZS_SVC_FPTOI32
    STA QZS_SERVICE_PORT
    LDA $B0
    RTS

; Copies between the staging bytes ($B0 for the first operand and results, $B8 for the second)
; and the buffer at offset X of qzrt_fx_buffers.
qzrt_fx_put:
    LDY #$00
.copyByte:
    LDA $B0,Y
    STA qzrt_fx_buffers,X
    INX
    INY
    CPY #$08
    BNE .copyByte
    RTS

qzrt_fx_get_a:
    LDY #$00
.copyByte:
    LDA qzrt_fx_buffers,X
    STA $B0,Y
    INX
    INY
    CPY #$08
    BNE .copyByte
    RTS

qzrt_fx_get_b:
    LDY #$00
.copyByte:
    LDA qzrt_fx_buffers,X
    STA $B8,Y
    INX
    INY
    CPY #$08
    BNE .copyByte
    RTS

QZRT_FX_VALUE = 0
QZRT_FX_ONE = 8
QZRT_FX_TEN = 16
QZRT_FX_FRACTION = 24
QZRT_FX_DIGIT = 32
QZRT_FX_SCALE = 40
QZRT_FX_NAN_FLAG = $08
QZRT_FX_INFINITY_FLAG = $20
QZRT_FX_OVERFLOW_FLAG = $04
QZRT_FX_PAST_RANGE = QZRT_FX_INFINITY_FLAG + QZRT_FX_OVERFLOW_FLAG
qzrt_fx_nan: .string "nan"
qzrt_fx_inf: .string "inf"
qzrt_fx_decimals: .byte $00
qzrt_fx_count: .byte $00
qzrt_fx_digits: .space 40
qzrt_fx_buffers: .space 48
qzrt_fx_source: .byte $00
qzrt_fx_min: .byte $00
qzrt_fx_max: .byte $00
