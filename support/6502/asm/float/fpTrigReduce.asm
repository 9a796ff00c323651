; The shared tail of the trigonometric routines: A holds the service number; the simulator
; reduces the argument at $B0 to its period and leaves the result there.
qzrt_fpTrigService:
    STA $D5F2
    RTS
