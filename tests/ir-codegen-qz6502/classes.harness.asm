; Harness of the fixture classes: the common start and the allocation routine of each class.
; Square and Rect have no dealloc of their own: their parent's runs.
    .include "../../tests/ir-codegen-qz6502/start.inc"
    .include "../../tests/ir-codegen-qz6502/objects.inc"

__qzc_new_Shape:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
__qzc_new_Square:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
__qzc_new_Rect:
    qzt_new_object __dbank_Shape$dealloc, _Shape$dealloc
