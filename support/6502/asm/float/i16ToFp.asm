; i16ToFp: performed by the simulator's host service QZS_SVC_I16TOFP ($03).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i16ToFp:
    LDA #$03
    STA $D5F2
    RTS
