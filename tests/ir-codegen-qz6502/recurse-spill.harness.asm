; Harness of the fixture recurse-spill: the common start; the program needs no class
; allocation routines.
    .include "../../tests/ir-codegen-qz6502/start.inc"
