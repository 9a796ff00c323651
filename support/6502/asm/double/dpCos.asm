; dpCos: performed by the simulator's host service QZS_SVC_DPCOS ($37).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpCos:
    LDA #$37
    STA $D5F2
    RTS
