; fpPow: performed by the simulator's host service QZS_SVC_FPPOW ($19).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpPow:
    LDA #$19
    STA $D5F2
    RTS
