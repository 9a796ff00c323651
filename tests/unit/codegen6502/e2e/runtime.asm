; Integer runtime helpers that the generated code of the end-to-end tests calls, with the staging
; contract of the code generator: value at $B0, count byte after it, result from $B0.

; _u16Shl: $B0/$B1 shifted left by the count in $B2.
_u16Shl:
        LDX $B2
        BEQ u16shl_done
u16shl_loop:
        ASL $B0
        ROL $B1
        DEX
        BNE u16shl_loop
u16shl_done:
        RTS
