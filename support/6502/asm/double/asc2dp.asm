; asc2dp: performed by the simulator's host service QZS_SVC_ASC2DP ($30).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
asc2dp:
    LDA #$30
    STA $D5F2
    RTS
