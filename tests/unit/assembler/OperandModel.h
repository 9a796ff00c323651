// The model of qza's operands: "$", "%" and decimal numbers, names and the operators < > + - * /,
// in every addressing mode; how qza picks a form (only a number written alone, or a platform
// symbol, worth 0 to 255 picks zero page; any name of the text, any operator and any prefix take
// the absolute form) and what the operand is worth (+ and - weaker than * and /, all
// left-associative, / truncating toward zero, a leading < or > taking the low or high byte of
// everything after it). The assembler's tests run its rows through the assembler core, and
// unit_qza runs them through the qza program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace operand_model {

// One operand atom: its text and its value; `zeroPageAlone` for a number or platform symbol
// that, written alone and worth at most 255, picks a zero-page form.
struct Atom {
    const char* text;
    int64_t value;
    bool zeroPageAlone;
};

// The text defines zp = $10 and big = $1234 ahead of the code; RTCLOK is the built-in table's $12.
inline const Atom kAtoms[] = {
    {"$FF", 0xFF, true},   {"$0100", 0x100, false}, {"%101", 5, true},  {"12", 12, true},
    {"300", 300, false},   {"zp", 0x10, false},     {"big", 0x1234, false}, {"RTCLOK", 0x12, true},
    {"$10000", 0x10000, false},
};
inline const char kOperators[] = {'+', '-', '*', '/'};
constexpr const char* kPrelude = "zp = $10\nbig = $1234\n.org $2000\n";
constexpr int kOperandLine = 4;  // the line of the instruction after the prelude

// The operand's text and value: an atom, or atom op atom (op op atom), optionally behind < or >.
struct Expression {
    std::string text;
    int64_t value = 0;
    bool zeroPageAlone = false;
};

inline int64_t apply(char op, int64_t left, int64_t right) {
    switch (op) {
        case '+': return left + right;
        case '-': return left - right;
        case '*': return left * right;
        default: return right == 0 ? 0 : left / right;
    }
}

// a op1 b op2 c with * and / binding tighter than + and -, left to right otherwise.
inline int64_t valueOf(int64_t a, char op1, int64_t b, char op2, int64_t c) {
    const bool tight1 = op1 == '*' || op1 == '/';
    const bool tight2 = op2 == '*' || op2 == '/';
    if (tight2 && !tight1) return apply(op1, a, apply(op2, b, c));
    return apply(op2, apply(op1, a, b), c);
}

inline std::vector<Expression> expressions() {
    std::vector<Expression> all;
    for (const Atom& a : kAtoms) {
        all.push_back({a.text, a.value, a.zeroPageAlone && a.value <= 0xFF});
        for (char op : kOperators)
            for (const Atom& b : kAtoms) {
                if (op == '/' && b.value == 0) continue;
                all.push_back({std::string(a.text) + op + b.text, apply(op, a.value, b.value), false});
            }
    }
    // Three terms, to show precedence and associativity.
    for (char op1 : kOperators)
        for (char op2 : kOperators)
            all.push_back({std::string("$40") + op1 + "%10" + op2 + "3", valueOf(0x40, op1, 2, op2, 3), false});
    // A leading < or > takes a byte of everything after it.
    std::vector<Expression> prefixed;
    for (const Expression& e : all) {
        if (e.value < 0) continue;  // the byte of a negative value is not a case users write
        prefixed.push_back({"<" + e.text, e.value & 0xFF, false});
        prefixed.push_back({">" + e.text, (e.value >> 8) & 0xFF, false});
    }
    all.insert(all.end(), prefixed.begin(), prefixed.end());
    return all;
}

// One addressing mode: how an expression is written in it, the opcodes of its zero-page and
// absolute forms (one of them for modes without the pair), the operand's field and whether it
// may be below zero.
struct Mode {
    const char* name;
    const char* before;
    const char* after;
    int zeroPageOpcode;  // -1: the mode has no zero-page form
    int absoluteOpcode;  // -1: the mode has no absolute form
    int64_t lowest;
    int64_t highest;
};

inline const Mode kModes[] = {
    {"immediate", "LDA #", "", 0xA9, -1, -128, 0xFF},
    {"plain", "LDA ", "", 0xA5, 0xAD, 0, 0xFFFF},
    {"indexed by X", "LDA ", ",X", 0xB5, 0xBD, 0, 0xFFFF},
    {"indexed by Y", "LDX ", ",Y", 0xB6, 0xBE, 0, 0xFFFF},
    {"indirect", "JMP (", ")", -1, 0x6C, 0, 0xFFFF},
    {"indexed indirect", "LDA (", ",X)", 0xA1, -1, 0, 0xFF},
    {"indirect indexed", "LDA (", "),Y", 0xB1, -1, 0, 0xFF},
};

// The bytes the model expects, or nothing when the value does not fit the field.
inline std::optional<std::vector<uint8_t>> expectedBytes(const Mode& mode, const Expression& e) {
    if (e.value < mode.lowest || e.value > mode.highest) return std::nullopt;
    const auto low = static_cast<uint8_t>(e.value);
    const auto high = static_cast<uint8_t>(e.value >> 8);
    if (mode.absoluteOpcode < 0) return std::vector<uint8_t>{static_cast<uint8_t>(mode.zeroPageOpcode), low};
    if (mode.zeroPageOpcode >= 0 && e.zeroPageAlone)
        return std::vector<uint8_t>{static_cast<uint8_t>(mode.zeroPageOpcode), low};
    return std::vector<uint8_t>{static_cast<uint8_t>(mode.absoluteOpcode), low, high};
}


// Whether the model leaves the row out: (zp,X) and (zp),Y of a wider value draw a warning and keep
// the low byte.
inline bool unmodelled(const Mode& mode, const Expression& e) {
    return mode.absoluteOpcode < 0 && mode.lowest == 0 && (e.value < 0 || e.value > 0xFF);
}

}  // namespace operand_model
