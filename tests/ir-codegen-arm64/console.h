// The console routine of the fixture programs, which they declare as "void _putc(u8 c)": one
// byte to standard output. Each stub includes it once; a program's own main is the C entry.
#include <stdio.h>

void _putc(unsigned char c) { putchar(c); }
