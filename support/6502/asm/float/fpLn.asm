; fpLn: performed by the simulator's host service QZS_SVC_FPLN ($17).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpLn:
    LDA #$17
    STA $D5F2
    RTS
