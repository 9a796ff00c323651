; Harness of the fixture recurse: the common start; the program allocates nothing.
    .include "../../tests/ir-codegen-qz6502/start.inc"
