// The memory that one parser's syntax-tree nodes are carved from: a QZArena per parser (see
// common/Arena.h), nodes made with std::allocate_shared and a QZNodeAllocator inside the
// parser's carving scope. The tree outlives the parser; its chunks go back when the last node
// is freed.
#pragma once

#include "common/Arena.h"

using QZNodeArena = QZArena;

template <class T>
using QZNodeAllocator = QZArenaAllocator<T>;
