// QZIfFrame: one open conditional block (#if/#ifdef/#ifndef ... #endif) of the preprocessor.
#pragma once

#include "frontend/SourceLocation.h"

struct QZIfFrame {
    // The lines of the block's current branch are passed on.
    bool active = false;
    // Some branch of the block has been active, so later #elif/#else branches stay inactive.
    bool taken = false;
    // Whether the enclosing region was active when the block was opened.
    bool parentActive = false;
    // The directive that opened the block, named when the file ends with the block open.
    QZSourceLocation openedAt;
};
