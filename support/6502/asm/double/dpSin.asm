; dpSin: performed by the simulator's host service QZS_SVC_DPSIN ($36).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpSin:
    LDA #$36
    STA $D5F2
    RTS
