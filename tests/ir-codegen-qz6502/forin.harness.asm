; Harness of the fixture forin: the common start; the program allocates nothing.
    .include "../../tests/ir-codegen-qz6502/start.inc"
