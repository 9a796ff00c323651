; fp2Asc: performed by the simulator's host service QZS_SVC_FP2ASC ($0D).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fp2Asc:
    LDA #$0D
    STA $D5F2
    RTS
