// The statements of an inline-assembly block as the analysis reads them: one per line, or
// several on a line joined by " : ", each with its label, mnemonic and the names its operand
// uses ("name = value" is read as the mnemonic "name" and the operand "= value", with or
// without blanks around its "="). Comments after ';', quoted text, a .string's text and character literals hold no names; a name after
// '.' is always a label, never a variable; digits after '$', '%' or a digit ("$0c") are a
// number; and X or Y after ',' ending an operand or standing before ')' ("table,y",
// "(p),y", "(p,x)") is an index register, whatever locals share those names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct QZAsmStatement {
    size_t line = 0;        // index into the block's lines
    std::string label;      // as written, with its '.' or '>'; empty when there is none
    std::string mnemonic;   // the first word after the label, as written; empty when there is none
    std::string operand;    // the rest, trimmed
    std::string assigned;   // the name a "name = value" statement assigns; empty for any other
    std::vector<std::string> names;  // the plain names the operand uses, in order
    std::vector<size_t> nameColumns; // where each name starts in its line (a byte index)
};

std::vector<QZAsmStatement> QZAsmStatementsOf(const std::vector<std::string>& lines);

// Whether a word as written is the given upper-case word, letter case aside (qza reads
// mnemonics and the register A in any case).
bool QZAsmWordIs(std::string_view written, std::string_view upper);

// Whether a mnemonic, in any case, is one of the 65C02's own instructions, which the qz CPU
// lacks (STZ, TRB, TSB, WAI, STP and the bit instructions BBR0-7, BBS0-7, RMB0-7, SMB0-7; its
// PHX, PHY, PLX, PLY and BRA the qz CPU has).
bool QZAsmIs65C02Only(std::string_view mnemonic);

// Whether a word, in any case, is a mnemonic of the qz CPU (the NMOS 6502's and its extensions),
// which qza never takes for a label.
bool QZAsmIsMnemonic(std::string_view word);
