// Advice for the large arrays of a long program (one record per source line): backing them
// with huge pages spares the kernel one page fault per 4 KB, which costs more than the parsing
// that fills the page. Advice only: where the system cannot follow it nothing changes.
#pragma once

#include <cstddef>

void QZAdviseHugePages(const void* data, size_t bytes);
