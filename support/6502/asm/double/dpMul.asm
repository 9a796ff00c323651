; dpMul: performed by the simulator's host service QZS_SVC_DPMUL ($22).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpMul:
    LDA #$22
    STA $D5F2
    RTS
