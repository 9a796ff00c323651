; dpExp: performed by the simulator's host service QZS_SVC_DPEXP ($33).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpExp:
    LDA #$33
    STA $D5F2
    RTS
