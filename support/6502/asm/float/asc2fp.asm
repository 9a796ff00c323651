; asc2fp: performed by the simulator's host service QZS_SVC_ASC2FP ($0E).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
asc2fp:
    LDA #$0E
    STA $D5F2
    RTS
