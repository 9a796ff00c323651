// Compiles a qz program for the 6502 the way the corpus sweep's 6502 run does (include paths,
// macros and settings of that run, the corpus memory model), for tests that run or refuse it.
#pragma once

#include <functional>
#include <string>

class QZMemoryModel;

struct Compiled {
    std::string assembly;  // empty when a stage failed
    std::string problem;   // the stage and its first error
    std::string problemAt; // "file:line:column" of that error
    // The code generator's warnings and notes, one a line: "line: warning: text" or "line: note: text".
    std::string remarks;
};

// The generated text with the corpus entry, or the first error of the stage that failed.
// `adjustModel` changes the corpus memory model first, for a test of another layout.
Compiled compileFor6502(const std::string& source, const std::function<void(QZMemoryModel&)>& adjustModel = {});
