; Harness of the fixture ownership: the common start and the allocation routine of the class
; Link.
    .include "../../tests/ir-codegen-qz6502/start.inc"
    .include "../../tests/ir-codegen-qz6502/objects.inc"

__qzc_new_Link:
    qzt_new_object __dbank_Link$dealloc, _Link$dealloc
