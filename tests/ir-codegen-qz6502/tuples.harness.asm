; Harness of the fixture tuples: the common start; the program allocates nothing.
    .include "../../tests/ir-codegen-qz6502/start.inc"
