; u8ToDp: performed by the simulator's host service QZS_SVC_U8TODP ($2B).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u8ToDp:
    LDA #$2B
    STA $D5F2
    RTS
