; u16ToFp: performed by the simulator's host service QZS_SVC_U16TOFP ($05).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u16ToFp:
    LDA #$05
    STA $D5F2
    RTS
