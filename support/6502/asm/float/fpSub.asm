; fpSub: performed by the simulator's host service QZS_SVC_FPSUB ($09).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpSub:
    LDA #$09
    STA $D5F2
    RTS
