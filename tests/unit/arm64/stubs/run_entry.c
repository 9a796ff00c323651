/* Test-only harness: the generated module defines the 64 KB sandbox (atari_mem) itself; this
   stub clears it, runs the module's entry function and gives it ways to print values, an object
   with a reference count, and the dealloc routine that a release calls at count 0. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The module's own functions are reached under the linker names the host layer gives them:
   behind one underscore on arm64 macOS, in the "qz." namespace elsewhere. */
#if defined(__APPLE__) && defined(__aarch64__)
#define QZ_PROGRAM_SYMBOL(name) "_" #name
#else
#define QZ_PROGRAM_SYMBOL(name) "qz." #name
#endif

extern uint8_t atari_mem[65536];
extern void qz_test_entry(void) __asm__(QZ_PROGRAM_SYMBOL(qz_test_entry));

void qz_print_i32(int32_t value) { printf("%d\n", (int)value); }
void qz_print_f64(double value) { printf("%.3f\n", value); }

/* Where the objects lie, as the corpus harness keeps it: the lowest object's address and the
   span up through the highest. The generated counting leaves any address outside alone. */
unsigned long qzc$block_range[2];

/* A 16-byte object behind its 32-bit count, the count 1, and its mark (the object's address
   inverted) 44 bytes below it, laid out as the corpus harness does. */
uint8_t *qz_test_object(void) {
    uint8_t *block = calloc(1, 60);
    uint32_t count = 1;
    memcpy(block + 40, &count, sizeof count);
    unsigned long mark = ~(unsigned long)(block + 44);
    memcpy(block, &mark, sizeof mark);
    unsigned long object = (unsigned long)(block + 44);
    unsigned long low = qzc$block_range[0], high = low + qzc$block_range[1] - 1;
    if (!qzc$block_range[1] || object < low) low = object;
    if (!qzc$block_range[1] || object > high) high = object;
    qzc$block_range[0] = low;
    qzc$block_range[1] = high - low + 1;
    return block + 44;
}

void _qzc_dealloc(void *object) {
    printf("dealloc\n");
    free((uint8_t *)object - 44);
}

void _qzc_count_of_freed_block(void) {
    printf("freed\n");
    exit(3);
}

void _qzc_null_receiver(const char *method) {
    printf("null receiver of %s\n", method);
    exit(3);
}

void _qzc_call_through_no_function(void) {
    printf("no function\n");
    exit(3);
}

/* Twelve integers and ten doubles, so that both kinds overflow their eight registers: the sum
   of a_k * (k + 1) plus the doubles' sum truncated. Called from generated code, and the
   generated function of the same meaning (when the module has one) is called from here. */
int32_t qz_c_many(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                  int32_t a7, int32_t a8, int32_t a9, int32_t a10, int32_t a11, double d0, double d1,
                  double d2, double d3, double d4, double d5, double d6, double d7, double d8, double d9) {
    int32_t a[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11};
    int32_t sum = 0;
    for (int k = 0; k < 12; ++k) sum += a[k] * (k + 1);
    return sum + (int32_t)(d0 + d1 + d2 + d3 + d4 + d5 + d6 + d7 + d8 + d9);
}

extern int32_t qz_test_many(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t, int32_t, double, double, double, double,
                            double, double, double, double, double, double)
    __asm__(QZ_PROGRAM_SYMBOL(qz_test_many)) __attribute__((weak));

int main(void) {
    memset(atari_mem, 0, sizeof atari_mem);
    qz_test_entry();
    if (qz_test_many)
        printf("%d\n", (int)qz_test_many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100, 200, 300, 400, 500,
                                          600, 700, 800, 900, 1000));
    return 0;
}
