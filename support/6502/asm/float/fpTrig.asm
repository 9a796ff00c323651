; The trigonometric routines: each asks the simulator for its host service, which reduces
; the argument and evaluates the function in the host's own arithmetic (fpTrigReduce.asm).

; QZS_SVC_FPSIN ($0F)
fpSin:
    LDA #$0F
    JMP qzrt_fpTrigService

; QZS_SVC_FPCOS ($10)
fpCos:
    LDA #$10
    JMP qzrt_fpTrigService

; QZS_SVC_FPTAN ($11)
fpTan:
    LDA #$11
    JMP qzrt_fpTrigService

; QZS_SVC_FPATAN ($12)
fpAtan:
    LDA #$12
    JMP qzrt_fpTrigService
