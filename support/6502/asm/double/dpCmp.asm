; dpCmp: performed by the simulator's host service QZS_SVC_DPCMP ($24).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpCmp:
    LDA #$24
    STA $D5F2
    RTS
