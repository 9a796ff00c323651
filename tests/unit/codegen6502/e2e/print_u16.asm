; Prints the unsigned value in A (low) and X (high) in decimal, without leading zeros: each digit
; counts how often the power of ten can be subtracted.
print_u16:
        STA pr_val
        STX pr_val+1
        LDY #0
        STY pr_started
pr_digit:
        LDX #0
pr_sub: LDA pr_val
        SEC
        SBC pr_pow_lo,Y
        STA pr_tmp
        LDA pr_val+1
        SBC pr_pow_hi,Y
        BCC pr_emit
        STA pr_val+1
        LDA pr_tmp
        STA pr_val
        INX
        JMP pr_sub
pr_emit:
        CPX #0
        BNE pr_print
        LDA pr_started
        BNE pr_print
        CPY #4
        BNE pr_next
pr_print:
        TXA
        CLC
        ADC #$30
        STA CONSOLE
        LDA #1
        STA pr_started
pr_next:
        INY
        CPY #5
        BNE pr_digit
        RTS

pr_pow_lo:  .byte $10,$E8,$64,$0A,$01
pr_pow_hi:  .byte $27,$03,$00,$00,$00
pr_val:     .byte 0,0
pr_tmp:     .byte 0
pr_started: .byte 0

