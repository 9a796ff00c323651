; i8ToDp: performed by the simulator's host service QZS_SVC_I8TODP ($28).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i8ToDp:
    LDA #$28
    STA $D5F2
    RTS
