; dpDiv: performed by the simulator's host service QZS_SVC_DPDIV ($23).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpDiv:
    LDA #$23
    STA $D5F2
    RTS
