; dpAdd: performed by the simulator's host service QZS_SVC_DPADD ($20).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpAdd:
    LDA #$20
    STA $D5F2
    RTS
