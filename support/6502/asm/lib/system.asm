; _qz_exit(u8 status) of the qz library (System.qz): ends the run with that exit status.
__qz_exit:
    LDA +3,SP
    STA $D5F1
.halt:
    JMP .halt
