; fpToU32: performed by the simulator's host service QZS_SVC_FPTOU32 ($16).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpToU32:
    LDA #$16
    STA $D5F2
    RTS
