; i32ToDp: performed by the simulator's host service QZS_SVC_I32TODP ($2A).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
i32ToDp:
    LDA #$2A
    STA $D5F2
    RTS
