; fpMul: performed by the simulator's host service QZS_SVC_FPMUL ($0A).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpMul:
    LDA #$0A
    STA $D5F2
    RTS
