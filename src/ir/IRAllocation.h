// Where IR objects live. A module has about a dozen objects per source line; the lowering opens
// a fresh arena per module (a QZArenaScope), and every IR object made inside it is carved from
// it rather than taken from the heap one by one. Objects made outside any arena scope (by the
// IR text reader, tests, the self-check) come from the heap. Either way they are plain
// shared_ptrs: the control block knows where its object came from.
#pragma once

#include <memory>
#include <utility>

#include "common/Arena.h"

template <class T, class... Args>
std::shared_ptr<T> QZIRMakeShared(Args&&... args) {
    if (QZArena::current() != nullptr)
        return std::allocate_shared<T>(QZArenaAllocator<T>(), std::forward<Args>(args)...);
    return std::make_shared<T>(std::forward<Args>(args)...);
}
