// A loop over a list that asks the processor for the node of the item a few steps ahead: by the
// time a pass over a large program's declarations runs, their nodes lie far apart and out of
// cache, and waiting for each in turn is most of the pass's time.
#pragma once

#include <cstddef>
#include <memory>

inline constexpr size_t kQZPrefetchDistance = 8;

// The node an item of a list of node pointers points to.
struct QZPointedTo {
    template <class Pointer>
    const void* operator()(const Pointer& pointer) const {
        return std::to_address(pointer);
    }
};

// Calls fn on each item in order; `nodeOf` gives the address worth fetching early for an item.
template <class List, class Fn, class NodeOf = QZPointedTo>
void QZForEachPrefetched(const List& items, Fn&& fn, NodeOf nodeOf = {}) {
    const size_t count = items.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kQZPrefetchDistance < count) __builtin_prefetch(nodeOf(items[i + kQZPrefetchDistance]));
        fn(items[i]);
    }
}
