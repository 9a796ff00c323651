// The object runtime of the fixture "classes", and the console routine. Every object is a zeroed
// block behind a header that records the dealloc of its class (Square and Rect have none of
// their own, so their parent's runs); the 32-bit reference count is the four bytes just below the object, 1
// when it is handed out. When the generated code drops a count to zero it calls _qzc_dealloc,
// which runs that dealloc once and frees the block. The generated code counts only an object
// whose header begins with its mark, the object's address inverted, 44 bytes below it.
#include <stdlib.h>
#include <string.h>

#include "console.h"

extern void Shape$dealloc(void *);

struct header {
    unsigned int mark[2];
    unsigned int dealloc[2];
    unsigned int padding[6];
    unsigned int count;
};

// A count of a freed block stops the run; so do a method dispatched through a null object and a
// call through a function pointer that holds no function's address.
void _qzc_count_of_freed_block(void) { exit(3); }
void _qzc_null_receiver(const char *method) {
    (void)method;
    exit(3);
}
void _qzc_call_through_no_function(void) { exit(3); }

// The instance size the program passes is the one of the 6502 layout, where fields are
// narrower than here: every object gets room to spare.
static void *allocate(void (*dealloc)(void *)) {
    struct header *block = calloc(1, sizeof(struct header) + 256);
    if (!block) exit(70);
    memcpy(block->dealloc, &dealloc, sizeof dealloc);
    block->count = 1;
    unsigned long mark = ~(unsigned long)(block + 1);
    memcpy(block->mark, &mark, sizeof mark);
    qzc_block_range_takes(block + 1);
    return block + 1;
}

void *_qzc_new_Shape(unsigned short size, unsigned short count) {
    (void)size, (void)count;
    return allocate(Shape$dealloc);
}

void *_qzc_new_Square(unsigned short size, unsigned short count) {
    (void)size, (void)count;
    return allocate(Shape$dealloc);
}

void *_qzc_new_Rect(unsigned short size, unsigned short count) {
    (void)size, (void)count;
    return allocate(Shape$dealloc);
}

void _qzc_dealloc(void *object) {
    struct header *block = (struct header *)object - 1;
    // A dealloc that retains and releases its object must not free it a second time.
    block->count = 0xFFFFFFFFu;
    void (*dealloc)(void *);
    memcpy(&dealloc, block->dealloc, sizeof dealloc);
    if (dealloc) dealloc(object);
    free(block);
}
