/*
 * Runtime archive of the reference (arm64) backend: the library functions that the generated
 * C harness of each program does not define itself. The harness brings _putc, the float
 * printers, the math shims, the allocators, _qzc_dealloc and the weak-reference functions;
 * this file must define none of those, or the link would see them twice.
 *
 * A C function name here is the qz function's name (the generated code puts one more
 * underscore in front of every name, as the platform's C compiler does).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* _qz_exit(u8 status) of System.qz: ends the program with that exit status, after the
 * output written so far. */
void _qz_exit(uint8_t status) {
    fflush(stdout);
    exit(status);
}
