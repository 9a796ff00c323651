; dpMod: performed by the simulator's host service QZS_SVC_DPMOD ($2F).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
dpMod:
    LDA #$2F
    STA $D5F2
    RTS
