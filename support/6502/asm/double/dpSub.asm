; dpSub: performed by the simulator's host service QZS_SVC_DPSUB ($21).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpSub:
    LDA #$21
    STA $D5F2
    RTS
