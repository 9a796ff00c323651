; u32ToDp: performed by the simulator's host service QZS_SVC_U32TODP ($2D).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u32ToDp:
    LDA #$2D
    STA $D5F2
    RTS
