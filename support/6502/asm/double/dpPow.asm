; dpPow: performed by the simulator's host service QZS_SVC_DPPOW ($34).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpPow:
    LDA #$34
    STA $D5F2
    RTS
