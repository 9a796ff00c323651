; dpToFp: performed by the simulator's host service QZS_SVC_DPTOFP ($26).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpToFp:
    LDA #$26
    STA $D5F2
    RTS
