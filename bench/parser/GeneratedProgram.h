// The parser benchmark's generated program: about `lines` lines of declarations, functions,
// loops, switches and expressions. Shared by the in-process benchmark and the cold front-end
// driver, so that both time the same text.
#pragma once

#include <cstdint>
#include <string>

inline std::string generateParserBenchProgram(int64_t lines) {
    std::string text = "struct Point { u16 x; u8 y; }\nenum Colour = [red, green = 4, blue];\n";
    int64_t written = 2;
    for (int64_t n = 0; written < lines; ++n) {
        std::string id = std::to_string(n);
        text += "u16 g" + id + " = " + id + ";\n";
        text += "u8 f" + id + "(u8 a, Point@ p) {\n";
        text += "    u16 total = a * 3 + (p->x <: 2) - g" + id + ";\n";
        text += "    for (i in 0..10 step 2) { total += i; }\n";
        text += "    if (total > 100 && a != 0) { total = total / 2; } else { total++; }\n";
        text += "    switch (a) { case 1: total = 0; case 2..5: total = 1; default: total = 2; }\n";
        text += "    while (total > 0) { total -= 1; }\n";
        text += "    return f" + id + "(a - 1, p) ? 1 : 0;\n";
        text += "}\n";
        written += 9;
    }
    return text;
}
