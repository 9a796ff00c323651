#include <gtest/gtest.h>
#include <iostream>
#include "LoweringTestSupport.h"
TEST(Scratch, Print) {
    const char* src = getenv("QZSRC");
    if (!src) return;
    LoweredProgram l = lowerAnalysedSource(src);
    std::cout << l.text;
    for (auto& n : l.notes()) std::cout << "NOTE " << n << "\n";
    for (auto& n : l.errors()) std::cout << "ERR " << n << "\n";
    for (auto& n : l.verifierErrors) std::cout << "VERIFY " << n << "\n";
}
