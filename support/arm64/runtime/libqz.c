/*
 * Runtime archive of the reference (arm64) backend: the library functions that the C harness
 * does not define. The harness (each program's stub and the harness runtime the sweep compiles
 * into the same archive) brings _putc, the float printers, the math shims, the allocators,
 * _qzc_dealloc, _qzc_delete, _qzc_count_of_freed_block and the weak-reference functions;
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

/* The printing routines of Stdio.qz and the corpus's print helpers; the 6502 runtime has the
 * same five (support/6502/asm/lib/print.asm), which must print the same bytes. */
void _qz_put_text(const uint8_t *s) {
    while (*s != 0) putchar(*s++);
}

void _qz_put_unsigned(uint32_t v, uint8_t base) {
    char digits[32];
    int n = 0;
    if (base < 2) return;
    do {
        uint32_t d = v % base;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v != 0);
    while (n != 0) putchar(digits[--n]);
}

void _qz_put_u16(uint16_t v) { _qz_put_unsigned(v, 10); }

void _qz_put_signed(int32_t v) {
    if (v < 0) {
        putchar('-');
        _qz_put_unsigned(0u - (uint32_t)v, 10);
    } else {
        _qz_put_unsigned((uint32_t)v, 10);
    }
}

void _qz_put_i16(int16_t v) { _qz_put_signed(v); }
