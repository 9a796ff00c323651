; Harness of the fixture arith: the common start; the program allocates nothing.
    .include "../../tests/ir-codegen-qz6502/start.inc"
