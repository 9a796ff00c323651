; u32ToFp: performed by the simulator's host service QZS_SVC_U32TOFP ($01).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
u32ToFp:
    LDA #$01
    STA $D5F2
    RTS
