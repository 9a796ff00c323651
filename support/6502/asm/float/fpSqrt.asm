; fpSqrt: performed by the simulator's host service QZS_SVC_FPSQRT ($13).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpSqrt:
    LDA #$13
    STA $D5F2
    RTS
