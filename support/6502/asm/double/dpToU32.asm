; dpToU32: performed by the simulator's host service QZS_SVC_DPTOU32 ($31).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpToU32:
    LDA #$31
    STA $D5F2
    RTS
