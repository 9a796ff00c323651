// The object runtime of the fixture "classes", and the console routine. Every object is a zeroed
// block behind a header that records the dealloc of its class (Square and Rect have none of
// their own, so their parent's runs); the 32-bit reference count is the four bytes just below the object, 1
// when it is handed out. When the generated code drops a count to zero it calls _qzc_dealloc,
// which runs that dealloc once and frees the block.
#include <stdlib.h>

#include "console.h"

extern void Shape$dealloc(void *);

struct header {
    void (*dealloc)(void *);
    unsigned int padding;
    unsigned int count;
};

// The instance size the program passes is the one of the 6502 layout, where fields are
// narrower than here: every object gets room to spare.
static void *allocate(void (*dealloc)(void *)) {
    struct header *block = calloc(1, sizeof(struct header) + 256);
    if (!block) exit(70);
    block->dealloc = dealloc;
    block->count = 1;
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
    if (block->dealloc) block->dealloc(object);
    free(block);
}
