; i8ToFp: performed by the simulator's host service QZS_SVC_I8TOFP ($04).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i8ToFp:
    LDA #$04
    STA $D5F2
    RTS
