// The object runtime of the fixture "ownership", and the console routine: objects of the one
// class Link, each a zeroed block behind a header, its 32-bit reference count in the four bytes
// just below the object, 1 when it is handed out. When the generated code drops a count to zero
// it calls _qzc_dealloc, which runs Link's dealloc once (that dealloc releases the next link)
// and frees the block.
#include <stdlib.h>

#include "console.h"

extern void Link$dealloc(void *);

struct header {
    unsigned int padding[3];
    unsigned int count;
};

// The instance size the program passes is the one of the 6502 layout, where fields are
// narrower than here: every object gets room to spare.
void *_qzc_new_Link(unsigned short size, unsigned short count) {
    (void)size, (void)count;
    struct header *block = calloc(1, sizeof(struct header) + 256);
    if (!block) exit(70);
    block->count = 1;
    return block + 1;
}

void _qzc_dealloc(void *object) {
    struct header *block = (struct header *)object - 1;
    // A dealloc that retains and releases its object must not free it a second time.
    block->count = 0xFFFFFFFFu;
    Link$dealloc(object);
    free(block);
}
