; fpExp: performed by the simulator's host service QZS_SVC_FPEXP ($18).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpExp:
    LDA #$18
    STA $D5F2
    RTS
