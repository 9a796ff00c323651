; dpSqrt: performed by the simulator's host service QZS_SVC_DPSQRT ($2E).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpSqrt:
    LDA #$2E
    STA $D5F2
    RTS
