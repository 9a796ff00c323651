// Formatting of the generated assembly lines. The generator writes millions of short lines with
// a handful of conversions (%@, %s, %d, %ld, %lu, %u, %02X, %04lX...), and the general QZFormat
// builds an argument vector and a string for each of them. These functions write
// the same text straight into the output: text arguments are views, numbers go through
// to_chars. Any conversion outside that set (other flags, precision, '*', %o, %c, floating
// point) and any mismatch hands the whole format to QZFormat, so the text and the failures are
// always QZFormat's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Format.h"

namespace qz6502 {

// The generator's arguments are the general formatter's: text (viewed), integers, reals.
using AsmFormatArg = QZFormatArg;

// Appends the formatted text to out; the same text QZFormat(format, args...) gives.
void appendAsmFormat(std::string& out, std::string_view format, std::initializer_list<AsmFormatArg> args);

// Numbers as the conversions %ld and %0<digits>lX write them, written at p for the operand texts
// the generator builds a piece at a time; each returns the end. Room: 20 characters for the
// decimal, 16 or minDigits for the hexadecimal.
char* writeSignedDecimal(char* p, int64_t value);
char* writeUpperHex(char* p, uint64_t value, size_t minDigits);

template <class... Args>
std::string asmFormat(std::string_view format, const Args&... args) {
    std::string out;
    appendAsmFormat(out, format, {AsmFormatArg(args)...});
    return out;
}

}  // namespace qz6502
