// The heap of a short-lived program on huge pages. A long assembly text or program makes a few
// tens of megabytes of small records that live to the end; where the kernel charges dearly for each
// 4 KB page fault (on some virtual machines more than the parsing that fills the page), asking
// for 2 MB pages up front makes those faults all but vanish.
#pragma once

#include <cstddef>

// Whether the reservation can steer the allocator: only glibc's own (mallinfo2 came with glibc
// 2.33), not a sanitizer's, which serves malloc itself. GCC and clang say "AddressSanitizer" in
// different ways.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QZ_ADDRESS_SANITIZER)
#define QZ_ADDRESS_SANITIZER 1
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(QZ_ADDRESS_SANITIZER)
#define QZ_HEAP_RESERVATION_STEERS_MALLOC 1
#endif

// Grows the heap by about `bytes` now (address space only: nothing is touched) and advises huge
// pages for that stretch; allocations of up to 32 MB are served from it rather than mapped one
// by one, and freed memory stays in it. Advice only: where the C library or the kernel cannot
// follow it, allocation works as before. Call it before the program allocates much.
void QZReserveHugePageHeap(size_t bytes);

// The heap a run on inputs of `inputBytes` bytes is expected to need, with room to spare, when
// the records made from a line take about `bytesPerInputByte` times the line's own text.
size_t QZExpectedHeapBytes(size_t inputBytes, size_t bytesPerInputByte);
