// The console routine of the fixture programs, which they declare as "void _putc(u8 c)": one
// byte to standard output. Each stub includes it once; a program's own main is the C entry.
#include <stdio.h>

void _putc(unsigned char c) { putchar(c); }

// Where the objects lie, as the corpus harness keeps it: the lowest object's address and the span
// up through the highest. The generated counting leaves any address outside alone, so a stub that
// hands out objects records each one here.
unsigned long qzc$block_range[2];

static inline void qzc_block_range_takes(void *object) {
    unsigned long at = (unsigned long)object;
    unsigned long low = qzc$block_range[0], high = low + qzc$block_range[1] - 1;
    if (!qzc$block_range[1] || at < low) low = at;
    if (!qzc$block_range[1] || at > high) high = at;
    qzc$block_range[0] = low;
    qzc$block_range[1] = high - low + 1;
}
