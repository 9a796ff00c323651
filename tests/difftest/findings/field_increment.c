/*
 * Increments a byte field beside a wider one; 1 becomes 2.
 */
#include <stdint.h>
#include <stdio.h>
typedef struct S1 { uint8_t a; int16_t b; } S1;
int main(void) {
    S1 s;
    s.a = 1;
    s.a++;
    putchar(48 + s.a);
    putchar(10);
    return 0;
}
