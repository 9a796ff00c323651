; dpToI32: performed by the simulator's host service QZS_SVC_DPTOI32 ($35).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpToI32:
    LDA #$35
    STA $D5F2
    RTS
