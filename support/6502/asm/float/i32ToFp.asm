; i32ToFp: performed by the simulator's host service QZS_SVC_I32TOFP ($02).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i32ToFp:
    LDA #$02
    STA $D5F2
    RTS
