; fpAbs: performed by the simulator's host service QZS_SVC_FPABS ($14).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpAbs:
    LDA #$14
    STA $D5F2
    RTS
