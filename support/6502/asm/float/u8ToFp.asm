; u8ToFp: performed by the simulator's host service QZS_SVC_U8TOFP ($06).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u8ToFp:
    LDA #$06
    STA $D5F2
    RTS
