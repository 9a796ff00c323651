; The math functions of the qz library (Math.qz) on the 6502: each takes its argument from the
; hardware stack above the return address, asks the simulator's host service and returns the
; result on the staging bytes at $B0, as every float or double result comes back. Each double
; form has a double service of its own, so no result passes through the 5-byte float.
; Needs qzs_services.inc.

__qm_sqrtf:
    LDA #QZS_SVC_FPSQRT
    JMP qzrt_math_f32
__qm_sinf:
    LDA #QZS_SVC_FPSIN
    JMP qzrt_math_f32
__qm_cosf:
    LDA #QZS_SVC_FPCOS
    JMP qzrt_math_f32
__qm_tanf:
    LDA #QZS_SVC_FPTAN
    JMP qzrt_math_f32
__qm_atanf:
    LDA #QZS_SVC_FPATAN
    JMP qzrt_math_f32

__qm_sqrt:
    LDA #QZS_SVC_DPSQRT
    JMP qzrt_math_f64
__qm_sin:
    LDA #QZS_SVC_DPSIN
    JMP qzrt_math_f64
__qm_cos:
    LDA #QZS_SVC_DPCOS
    JMP qzrt_math_f64
__qm_tan:
    LDA #QZS_SVC_DPTAN
    JMP qzrt_math_f64
__qm_atan:
    LDA #QZS_SVC_DPATAN
    JMP qzrt_math_f64

__qm_lnf:
    LDA #QZS_SVC_FPLN
    JMP qzrt_math_f32
__qm_expf:
    LDA #QZS_SVC_FPEXP
    JMP qzrt_math_f32
__qm_ln:
    LDA #QZS_SVC_DPLN
    JMP qzrt_math_f64
__qm_exp:
    LDA #QZS_SVC_DPEXP
    JMP qzrt_math_f64

; pow(x, y): x lies at +3,SP and y right above it, as the binary services want them at $B0.
__qm_powf:
    LDA #QZS_SVC_FPPOW
    LDX #$09
    BNE qzrt_math
__qm_pow:
    LDA #QZS_SVC_DPPOW
    LDX #$0F
    BNE qzrt_math

; A = service. The arguments, X + 1 bytes, lie at +3,SP of the caller's frame: the entries
; above reach these by JMP, so nothing lies between.
qzrt_math_f32:
    LDX #$04
    BNE qzrt_math
qzrt_math_f64:
    LDX #$07
qzrt_math:
    TAY
.copy:
    LDA +3,SP,X
    STA $B0,X
    DEX
    BPL .copy
    STY QZS_SERVICE_PORT
    RTS
