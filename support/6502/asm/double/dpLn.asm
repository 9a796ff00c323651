; dpLn: performed by the simulator's host service QZS_SVC_DPLN ($32).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpLn:
    LDA #$32
    STA $D5F2
    RTS
