; A first .org that only names addresses (a variables area), then the code: the image runs from
; the code's first byte, not from the variables' address, where nothing was loaded.
        .org $0600
counter:
        .org $2000
start:  LDA #$4F
        STA counter
        LDA counter
        STA $D5F0
        LDA #0
        STA $D5F1
