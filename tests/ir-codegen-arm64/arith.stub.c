// The console routine of the qz program: one byte to standard output. The program's own main is
// the C entry point.
#include <stdio.h>

void _putc(unsigned char c) { putchar(c); }
