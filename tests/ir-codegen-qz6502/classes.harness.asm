; Harness of the fixture classes: the common start and the allocation routine of each class,
; which takes an object block from the heap and stores the class's dealloc descriptor in it
; (the dealloc's code bank, then its address) for the release that frees the object. Square
; and Rect have no dealloc of their own: their parent's runs.
    .include "../../tests/ir-codegen-qz6502/start.inc"

.macro qzt_new_object QZT_DBANK, QZT_DFN
    JSR _heap_alloc_object
    STA $90
    STX $91
    STY $92
    STY __bank_data_reg
    LDA $90
    STA $98
    LDA $91
    STA $99
    LDY #qzc_desc_off
    LDA #QZT_DBANK
    STA ($98),Y
    INY
    LDA #<QZT_DFN
    STA ($98),Y
    INY
    LDA #>QZT_DFN
    STA ($98),Y
    LDA #$00
    STA __bank_data_reg
    LDA $90
    LDX $91
    LDY $92
    RTS

__qzc_new_Shape:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
__qzc_new_Square:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
__qzc_new_Rect:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
