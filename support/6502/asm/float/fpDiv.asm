; fpDiv: performed by the simulator's host service QZS_SVC_FPDIV ($0B).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpDiv:
    LDA #$0B
    STA $D5F2
    RTS
