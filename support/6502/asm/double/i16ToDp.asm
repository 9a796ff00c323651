; i16ToDp: performed by the simulator's host service QZS_SVC_I16TODP ($29).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i16ToDp:
    LDA #$29
    STA $D5F2
    RTS
