// What a harness asserts about a reader's result: a broken promise stops the run as a crash,
// with the input saved, rather than passing as an uninteresting input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QZ_FUZZ_CHECK(condition)                                                            \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)
