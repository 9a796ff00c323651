; u16ToDp: performed by the simulator's host service QZS_SVC_U16TODP ($2C).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u16ToDp:
    LDA #$2C
    STA $D5F2
    RTS
