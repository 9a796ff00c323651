; dpAtan: performed by the simulator's host service QZS_SVC_DPATAN ($39).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpAtan:
    LDA #$39
    STA $D5F2
    RTS
