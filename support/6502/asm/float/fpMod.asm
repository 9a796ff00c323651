; fpMod: performed by the simulator's host service QZS_SVC_FPMOD ($15).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpMod:
    LDA #$15
    STA $D5F2
    RTS
