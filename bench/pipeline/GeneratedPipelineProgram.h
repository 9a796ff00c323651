// The pipeline benchmark's generated program. Shared by the in-process benchmark and the cold
// whole-compilation driver, so that both compile the same text.
#pragma once

#include <cstdint>
#include <string>

// About `lines` lines of functions with calls, tuple returns, conditionals, loops, arithmetic
// and strong class-pointer locals.
inline std::string generatePipelineBenchProgram(int64_t lines) {
    std::string text = "class Obj { }\n";
    int64_t written = 1;
    for (int64_t n = 0; written < lines; ++n) {
        const std::string id = std::to_string(n);
        text += "u16, i16 pair" + id + "(u8 a, i16 b) {\n    return a, b;\n}\n";
        text += "Obj@ keep" + id + "(Obj@ p) {\n    Obj@ o = p;\n    return o;\n}\n";
        text += "u16 f" + id + "(u8 a, i16 b, bool c, Obj@ o) {\n";
        text += "    u16 x = c ? a : 7;\n";
        text += "    (u16 p, i16 q) = pair" + id + "(a, b);\n";
        text += "    Obj@ k = keep" + id + "(o);\n";
        text += "    while (x < 100) {\n        x = x + p * 3;\n    }\n";
        text += "    g" + id + "(a, q, c && c);\n";
        text += "    return x;\n";
        text += "}\n";
        text += "void g" + id + "(u16 a, i16 b, bool c) { }\n";
        written += 18;
    }
    return text;
}
