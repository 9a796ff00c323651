; fpToI32: performed by the simulator's host service QZS_SVC_FPTOI32 ($07).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpToI32:
    LDA #$07
    STA $D5F2
    RTS
