/* Test-only harness: the generated module defines the 64 KB sandbox (atari_mem) itself; this
   stub clears it, runs the module's entry function and gives it a way to print 32-bit values. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern uint8_t atari_mem[65536];
extern void qz_test_entry(void);

void qz_print_i32(int32_t value) { printf("%d\n", (int)value); }
void qz_print_f64(double value) { printf("%.3f\n", value); }

int main(void) {
    memset(atari_mem, 0, sizeof atari_mem);
    qz_test_entry();
    return 0;
}
