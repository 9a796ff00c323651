// QASourcePosition: where one line of the expanded text stands in the files as written, so that
// a message names the file and line the user can open, whatever includes, macro expansion and
// long-branch rewrites did to the line numbering.
#pragma once

#include <cstdint>
#include <string_view>

struct QASourcePosition {
    // Index into the assembler's list of file names.
    uint32_t file = 0;
    // 1-based line in that file.
    uint32_t line = 0;
    // For a line the long-branch rewrite made: the mnemonic of the branch the user wrote
    // (the opcode table's own spelling); nullptr for a line as written.
    const std::string_view* writtenMnemonic = nullptr;
    // For a line of a macro's body as one call expanded it: the macro's name and the call's file
    // and line (0 for a line as written). A message about such a line stands at the call, which
    // is what differs from one expansion to the next, and names the body line as well.
    const std::string* macroName = nullptr;
    uint32_t callFile = 0;
    uint32_t callLine = 0;
    // For a line of a file an asm block of the compiler's text includes: the line of the main
    // file that holds the block's .include (0 for any other line), which the block's qz line
    // is found from.
    uint32_t blockIncludeLine = 0;
};
