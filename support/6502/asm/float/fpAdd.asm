; fpAdd: performed by the simulator's host service QZS_SVC_FPADD ($08).
; Operands and result on the staging bytes at $B0 (see qzs_services.inc).
fpAdd:
    LDA #$08
    STA $D5F2
    RTS
