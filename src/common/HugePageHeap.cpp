#include "common/HugePageHeap.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/HugePages.h"

namespace {
// The block that fills the heap up to the huge-page boundary, never used but kept reachable so
// that a leak check does not count it; volatile, or the compiler drops the store and the
// allocation with it.
void* volatile gBoundaryFiller = nullptr;
}  // namespace

#if defined(QZ_HEAP_RESERVATION_STEERS_MALLOC)
#include <malloc.h>
#include <unistd.h>

void QZReserveHugePageHeap(size_t bytes) {
    // mallopt takes ints; the largest blocks malloc may keep in its heap are 32 MB.
    constexpr size_t kLargestReservation = size_t{1} << 30;
    constexpr int kLargestHeapBlock = 32 << 20;
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    constexpr int kUsualTopPad = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Memory given back to the kernel would fault in again, in small pages, when reused.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    // The heap's free top runs from `top` to the heap's end. A 4 KB page touched inside a 2 MB
    // stretch before the advice keeps the whole stretch on small pages, and growing the heap
    // writes a header right after the block that made it grow. So one block reaching from the
    // top to just short of the first 2 MB boundary past the end makes malloc grow the heap (by
    // the reservation besides) while writing nothing past the boundary; the block is never used,
    // and what the program allocates next starts at the boundary.
    char* const end = static_cast<char*>(sbrk(0));
    if (end == reinterpret_cast<char*>(-1)) return;
    mallopt(M_TOP_PAD, static_cast<int>(std::min(bytes, kLargestReservation)));
    const uintptr_t top = reinterpret_cast<uintptr_t>(end) - mallinfo2().keepcost;
    constexpr uintptr_t kHeaderRoom = 64;
    uintptr_t boundary = (reinterpret_cast<uintptr_t>(end) + kHugePage) & ~(kHugePage - 1);
    if (boundary - top <= kHeaderRoom) boundary += kHugePage;
    gBoundaryFiller = malloc(boundary - top - kHeaderRoom);
    // Later growth, if any, in the usual steps: asking for a whole reservation each time would
    // fail where address space is limited.
    mallopt(M_TOP_PAD, kUsualTopPad);
    char* const grown = static_cast<char*>(sbrk(0));
    if (grown != reinterpret_cast<char*>(-1) && reinterpret_cast<uintptr_t>(grown) > boundary)
        QZAdviseHugePages(reinterpret_cast<void*>(boundary), reinterpret_cast<uintptr_t>(grown) - boundary);
}
#else
void QZReserveHugePageHeap(size_t) {}
#endif

size_t QZExpectedHeapBytes(size_t inputBytes, size_t bytesPerInputByte) {
    constexpr size_t kBase = size_t{16} << 20;
    return kBase + std::min(inputBytes, size_t{1} << 26) * bytesPerInputByte;
}
