/*
 * Prints Y if global and local both narrow 200 to -56.
 */
#include <stdint.h>
#include <stdio.h>
int16_t g = (int8_t)200;
int main(void) {
    int16_t l = (int8_t)200;
    putchar(g == l ? 89 : 78);
    putchar(10);
    return 0;
}
