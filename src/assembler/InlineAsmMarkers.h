// The comments the 6502 code generator writes around the text of an inline-assembly block. The
// first is followed by "FILE:LINE:COL", the block's `asm` keyword; the block's text follows one
// line per source line from that line on (blank lines kept, each indented to its source
// column), then the second. qza takes the lines between them as written by hand.
#pragma once

#include <string_view>

inline constexpr std::string_view QAInlineAsmStartMarker = "; inline asm from ";
inline constexpr std::string_view QAInlineAsmEndMarker = "; end of inline asm";
