; dpTan: performed by the simulator's host service QZS_SVC_DPTAN ($38).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpTan:
    LDA #$38
    STA $D5F2
    RTS
