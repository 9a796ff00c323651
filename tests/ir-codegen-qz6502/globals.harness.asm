; Harness of the fixture globals: the common start; the program allocates nothing.
    .include "../../tests/ir-codegen-qz6502/start.inc"
