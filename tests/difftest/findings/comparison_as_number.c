/*
 * Adds a comparison's result to a byte: 1 + 5 prints 6.
 */
#include <stdint.h>
#include <stdio.h>
int main(void) {
    uint8_t a = 3, b = 5;
    uint8_t x = (uint8_t)((uint8_t)(a < b) + b);
    putchar(48 + x);
    putchar(10);
    return 0;
}
