; dp2Asc: performed by the simulator's host service QZS_SVC_DP2ASC ($25).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dp2Asc:
    LDA #$25
    STA $D5F2
    RTS
