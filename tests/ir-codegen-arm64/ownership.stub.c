// The object runtime of the fixture "ownership", and the console routine: objects of the one
// class Link, each a zeroed block behind a header, its 32-bit reference count in the four bytes
// just below the object, 1 when it is handed out. When the generated code drops a count to zero
// it calls _qzc_dealloc, which runs Link's dealloc once (that dealloc releases the next link)
// and frees the block. The generated code counts only an object whose header begins with its
// mark, the object's address inverted, 44 bytes below it.
#include <stdlib.h>
#include <string.h>

#include "console.h"

extern void Link$dealloc(void *);

struct header {
    unsigned int mark[2];
    unsigned int padding[8];
    unsigned int count;
};

// A count of a freed block stops the run.
void _qzc_count_of_freed_block(void) { exit(3); }

// The instance size the program passes is the one of the 6502 layout, where fields are
// narrower than here: every object gets room to spare.
void *_qzc_new_Link(unsigned short size, unsigned short count) {
    (void)size, (void)count;
    struct header *block = calloc(1, sizeof(struct header) + 256);
    if (!block) exit(70);
    block->count = 1;
    unsigned long mark = ~(unsigned long)(block + 1);
    memcpy(block->mark, &mark, sizeof mark);
    qzc_block_range_takes(block + 1);
    return block + 1;
}

void _qzc_dealloc(void *object) {
    struct header *block = (struct header *)object - 1;
    // A dealloc that retains and releases its object must not free it a second time.
    block->count = 0xFFFFFFFFu;
    Link$dealloc(object);
    free(block);
}
