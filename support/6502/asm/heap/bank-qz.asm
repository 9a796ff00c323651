; Bank trampoline and run-time failure exit for the banked qz machine.
;
; The machine shows one code bank at a time in the window $6000-$9FFF, selected by writing a
; bank number to __bank_code_reg (0 is main RAM). Code outside the window - this file, the
; heap, the harness - is always visible, so it may call into any bank.
;
; _qcall: called with JSR after the target address was stored in _qcall_vec (low byte first)
; and its bank in _qc_bank. The callee must see exactly what a direct JSR would have left: its
; arguments directly above one return address. So the trampoline takes the caller's return
; address off the hardware stack into a stack of its own (with the caller's code bank), puts a
; return address into its own return path in its place, selects the target bank and enters the
; target. The return path restores the caller's bank and returns to the caller with A, X and Y
; as the callee left them ($89 and the staging bytes are not touched). Bank 0 in _qc_bank
; means the target is in unbanked memory: the code bank is left as it is.
;
; __qz_indcall: the same for indirect calls, target address in $85/$86.
; _qcall_main: the same for a target in unbanked memory (_qc_bank is set to 0).
;
; qzrt_fail: prints "qz: ", the NUL-terminated message at A (low)/X (high) and a line feed to
; the error console port (qzs's standard error, apart from what the program printed), then ends
; the run through the exit port with status 3 (qzrt_fail_status: with the status in
; Y). Zero page $9A/$9B is its scratch.
;
; __qzc_null_receiver: where generated code goes for a method dispatched through a null object
; pointer; it ends the run the same way, naming the method.
;
; __qz_soft_stack_overflow: where generated code goes when a software-stack frame would not fit
; below the end of the [stack] region; it ends the run the same way with a status of its own.

QZRT_CONSOLE_PORT = $D5F0
QZRT_EXIT_PORT = $D5F1
QZRT_ERROR_PORT = $D5F3
QZRT_FAIL_STATUS = 3
QZRT_SOFT_STACK_STATUS = 5
; Cross-bank calls in progress at one time; each also holds two bytes of the hardware stack,
; so the hardware stack runs out long before this does in a sound program.
QZRT_QCALL_DEPTH = 64

_qcall:
    LDX qzrt_qcall_depth
    CPX #QZRT_QCALL_DEPTH
    BCS .tooDeep
    PLA
    STA qzrt_qcall_ret_lo,X
    PLA
    STA qzrt_qcall_ret_hi,X
    LDA __bank_code_reg
    STA qzrt_qcall_bank,X
    INC qzrt_qcall_depth
    LDA #>qzrt_qcall_return_m1
    PHA
    LDA #<qzrt_qcall_return_m1
    PHA
    ; enter the target by RTS, which adds one to the address it pulls
    SEC
    LDA _qcall_vec
    SBC #$01
    TAX
    LDA _qcall_vec+1
    SBC #$00
    PHA
    TXA
    PHA
    LDA _qc_bank
    BEQ .enter
    STA __bank_code_reg
.enter:
    RTS
.tooDeep:
    LDA #<qzrt_msg_qcall_depth
    LDX #>qzrt_msg_qcall_depth
    JMP qzrt_fail

qzrt_qcall_return:
    STA qzrt_qcall_a
    STX qzrt_qcall_x
    DEC qzrt_qcall_depth
    LDX qzrt_qcall_depth
    LDA qzrt_qcall_bank,X
    STA __bank_code_reg
    LDA qzrt_qcall_ret_hi,X
    PHA
    LDA qzrt_qcall_ret_lo,X
    PHA
    LDX qzrt_qcall_x
    LDA qzrt_qcall_a
    RTS
qzrt_qcall_return_m1 = qzrt_qcall_return-1

_qcall_main:
    LDA #$00
    STA _qc_bank
    JMP _qcall

__qz_indcall:
    LDA $85
    STA _qcall_vec
    LDA $86
    STA _qcall_vec+1
    JMP _qcall

__qz_soft_stack_overflow:
    LDA #<qzrt_msg_soft_stack
    LDX #>qzrt_msg_soft_stack
    LDY #QZRT_SOFT_STACK_STATUS
    BNE qzrt_fail_status

qzrt_fail:
    LDY #QZRT_FAIL_STATUS
qzrt_fail_status:
    STY qzrt_fail_code
    PHA
    TXA
    PHA
    LDA #<qzrt_msg_prefix
    LDX #>qzrt_msg_prefix
    JSR qzrt_print_error_text
    PLA
    TAX
    PLA
    JSR qzrt_print_error_text
    LDA #$0A
    STA QZRT_ERROR_PORT
    LDA qzrt_fail_code
    STA QZRT_EXIT_PORT
.halt:
    JMP .halt

; A method dispatched through a null receiver: the method's name ("Shape.area", a string in main
; memory) comes on the stack as a call's argument (low, high); the run stops with
; "qz: 'Shape.area' called on a null pointer" and the runtime's failure status.
__qzc_null_receiver:
    LDA #$00
    STA __bank_data_reg
    LDA +4,SP
    TAX
    LDA +3,SP
    PHA
    TXA
    PHA
    LDA #<qzrt_msg_null_open
    LDX #>qzrt_msg_null_open
    JSR qzrt_print_error_text
    PLA
    TAX
    PLA
    JSR qzrt_print_error_text
    LDA #<qzrt_msg_null_receiver
    LDX #>qzrt_msg_null_receiver
    JSR qzrt_print_error_text
    LDA #$0A
    STA QZRT_ERROR_PORT
    LDA #QZRT_FAIL_STATUS
    STA QZRT_EXIT_PORT
.halt:
    JMP .halt

; Prints the NUL-terminated text at A (low)/X (high), of any length, from the data bank shown.
qzrt_print_text:
    STA $9A
    STX $9B
    LDY #$00
.next:
    LDA ($9A),Y
    BEQ .done
    STA QZRT_CONSOLE_PORT
    INY
    BNE .next
    INC $9B
    JMP .next
.done:
    RTS

; The same to the error console port.
qzrt_print_error_text:
    STA $9A
    STX $9B
    LDY #$00
.next:
    LDA ($9A),Y
    BEQ .done
    STA QZRT_ERROR_PORT
    INY
    BNE .next
.done:
    RTS

_qcall_vec: .word $0000
_qc_bank: .byte $00
; The bank of the object a reference-count routine is working on.
_obj_bank: .byte $00
qzrt_qcall_depth: .byte $00
qzrt_qcall_a: .byte $00
qzrt_qcall_x: .byte $00
qzrt_fail_code: .byte $00
qzrt_qcall_ret_lo: .space 64
qzrt_qcall_ret_hi: .space 64
qzrt_qcall_bank: .space 64
qzrt_msg_prefix: .byte $71, $7A, $3A, $20, $00
qzrt_msg_qcall_depth: .string "cross-bank calls nested too deep"
qzrt_msg_soft_stack: .string "software stack overflow"
qzrt_msg_null_open: .byte $71, $7A, $3A, $20, $27, $00
qzrt_msg_null_receiver: .byte $27
    .string " called on a null pointer"
