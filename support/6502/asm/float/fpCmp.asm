; fpCmp: performed by the simulator's host service QZS_SVC_FPCMP ($0C).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpCmp:
    LDA #$0C
    STA $D5F2
    RTS
