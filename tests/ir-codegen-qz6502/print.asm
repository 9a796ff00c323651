; Shared tail of the 6502 code-generation fixtures: the console routine and the whole runtime
; the generated code may call, for the flat machine. The self-check program appends this text
; after the generated program; the includes are relative to build/qz6502-fixtures, where the
; combined program is written.
;
; The heap lives in main memory at $A000-$BFFF (one "bank", number 0), below the software
; stack at $C000.

heap_bank_first = $00
heap_bank_last  = $00
heap_low  = $A000
heap_end  = $C000
    .include "../../tests/ir-codegen-qz6502/entries.inc"

; Allocation routines of arrays of the scalar element types: the 16-bit count is the argument
; above the return address; the byte count is checked against 16 bits.
qzt_new_array:
    LDA +3,SP
    LDX +4,SP
    JMP _heap_alloc_array
__qzc_new_bool:
    LDY #1
    JMP qzt_new_array
__qzc_new_i8:
    LDY #1
    JMP qzt_new_array
__qzc_new_u8:
    LDY #1
    JMP qzt_new_array
__qzc_new_i16:
    LDY #2
    JMP qzt_new_array
__qzc_new_u16:
    LDY #2
    JMP qzt_new_array
__qzc_new_pointer:
    LDY #3
    JMP qzt_new_array
__qzc_new_string:
    LDY #3
    JMP qzt_new_array
__qzc_new_i32:
    LDY #4
    JMP qzt_new_array
__qzc_new_u32:
    LDY #4
    JMP qzt_new_array
__qzc_new_float:
    LDY #5
    JMP qzt_new_array
__qzc_new_double:
    LDY #8
    JMP qzt_new_array

; The float and double routines, called by the generated code under an underscore.
_u32ToFp = u32ToFp
_i32ToFp = i32ToFp
_i16ToFp = i16ToFp
_i8ToFp = i8ToFp
_u16ToFp = u16ToFp
_u8ToFp = u8ToFp
_fpToI32 = fpToI32
_fpToU32 = fpToU32
_fpAdd = fpAdd
_fpSub = fpSub
_fpMul = fpMul
_fpDiv = fpDiv
_fpCmp = fpCmp
_fp2Asc = fp2Asc
_asc2fp = asc2fp
_fpSqrt = fpSqrt
_fpAbs = fpAbs
_fpMod = fpMod
_dpAdd = dpAdd
_dpSub = dpSub
_dpMul = dpMul
_dpDiv = dpDiv
_dpCmp = dpCmp
_dp2Asc = dp2Asc
_dpToFp = dpToFp
_fpToDp = fpToDp
_i8ToDp = i8ToDp
_i16ToDp = i16ToDp
_i32ToDp = i32ToDp
_u8ToDp = u8ToDp
_u16ToDp = u16ToDp
_u32ToDp = u32ToDp
_dpSqrt = dpSqrt
_dpMod = dpMod
_asc2dp = asc2dp
_dpToU32 = dpToU32
_dpToI32 = dpToI32
_fpSin = fpSin
_fpCos = fpCos
_fpTan = fpTan
_fpAtan = fpAtan

    .include "../../support/6502/asm/qzs_services.inc"
    .include "../../support/6502/asm/int/muldiv.asm"
    .include "../../support/6502/asm/int/shift.asm"
    .include "../../support/6502/asm/int/memory.asm"
    .include "../../support/6502/asm/heap/bank-qz.asm"
    .include "../../support/6502/asm/heap/heap-core.asm"
    .include "../../support/6502/asm/heap/retain-core.asm"
    .include "../../support/6502/asm/heap/weak-untracked.asm"
qzrt_dealloc_depth: .byte $00
qzrt_pending_head: .byte $00, $00, $00
qzrt_pending_last: .byte $00, $00, $00
qzrt_pending_next: .byte $00, $00, $00
qzrt_running: .byte $00, $00, $00
qzrt_kept: .byte $00, $00
qzrt_kept_message:
    LDA #<qzrt_msg_kept
    LDX #>qzrt_msg_kept
    JMP qzrt_fail
qzrt_msg_kept: .string "an object was kept by its own dealloc"
    .include "../../support/6502/asm/lib/fixed.asm"
    .include "../../support/6502/asm/lib/math.asm"
    .include "../../support/6502/asm/lib/system.asm"
    .include "../../support/6502/asm/float/u32ToFp.asm"
    .include "../../support/6502/asm/float/i32ToFp.asm"
    .include "../../support/6502/asm/float/i16ToFp.asm"
    .include "../../support/6502/asm/float/i8ToFp.asm"
    .include "../../support/6502/asm/float/u16ToFp.asm"
    .include "../../support/6502/asm/float/u8ToFp.asm"
    .include "../../support/6502/asm/float/fpToI32.asm"
    .include "../../support/6502/asm/float/fpToU32.asm"
    .include "../../support/6502/asm/float/fpAdd.asm"
    .include "../../support/6502/asm/float/fpSub.asm"
    .include "../../support/6502/asm/float/fpMul.asm"
    .include "../../support/6502/asm/float/fpDiv.asm"
    .include "../../support/6502/asm/float/fpCmp.asm"
    .include "../../support/6502/asm/float/fp2Asc.asm"
    .include "../../support/6502/asm/float/asc2fp.asm"
    .include "../../support/6502/asm/float/fpSqrt.asm"
    .include "../../support/6502/asm/float/fpAbs.asm"
    .include "../../support/6502/asm/float/fpMod.asm"
    .include "../../support/6502/asm/float/fpTrig.asm"
    .include "../../support/6502/asm/float/fpTrigReduce.asm"
    .include "../../support/6502/asm/double/dpAdd.asm"
    .include "../../support/6502/asm/double/dpSub.asm"
    .include "../../support/6502/asm/double/dpMul.asm"
    .include "../../support/6502/asm/double/dpDiv.asm"
    .include "../../support/6502/asm/double/dpCmp.asm"
    .include "../../support/6502/asm/double/dp2Asc.asm"
    .include "../../support/6502/asm/double/dpToFp.asm"
    .include "../../support/6502/asm/double/fpToDp.asm"
    .include "../../support/6502/asm/double/i8ToDp.asm"
    .include "../../support/6502/asm/double/i16ToDp.asm"
    .include "../../support/6502/asm/double/i32ToDp.asm"
    .include "../../support/6502/asm/double/u8ToDp.asm"
    .include "../../support/6502/asm/double/u16ToDp.asm"
    .include "../../support/6502/asm/double/u32ToDp.asm"
    .include "../../support/6502/asm/double/dpSqrt.asm"
    .include "../../support/6502/asm/double/dpMod.asm"
    .include "../../support/6502/asm/double/asc2dp.asm"
    .include "../../support/6502/asm/double/dpToU32.asm"
    .include "../../support/6502/asm/double/dpToI32.asm"
