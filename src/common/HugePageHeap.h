// The heap of a short-lived program on huge pages. A long assembly text or program makes a few
// tens of megabytes of small records that live to the end; where the kernel charges dearly for each
// 4 KB page fault (on some virtual machines more than the parsing that fills the page), asking
// for 2 MB pages up front makes those faults all but vanish.
#pragma once

#include <cstddef>

// Grows the heap by about `bytes` now (address space only: nothing is touched) and advises huge
// pages for that stretch; allocations of up to 32 MB are served from it rather than mapped one
// by one, and freed memory stays in it. Advice only: where the C library or the kernel cannot
// follow it, allocation works as before. Call it before the program allocates much.
void QZReserveHugePageHeap(size_t bytes);

// The heap a run on inputs of `inputBytes` bytes is expected to need, with room to spare, when
// the records made from a line take about `bytesPerInputByte` times the line's own text.
size_t QZExpectedHeapBytes(size_t inputBytes, size_t bytesPerInputByte);
