; fpToDp: performed by the simulator's host service QZS_SVC_FPTODP ($27).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpToDp:
    LDA #$27
    STA $D5F2
    RTS
