// QA6502: the instruction set of the qz CPU (documented NMOS 6502 plus the qz extensions) as
// one constant table of (mnemonic, addressing mode, opcode) rows; every lookup derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "assembler/AddressingMode.h"
#include "assembler/ParsedLine.h"

struct QAOpcodeRow {
    std::string_view mnemonic;
    QAAddressingMode mode;
    uint8_t opcode;
};

inline constexpr size_t QAOpcodeRowCount = 172;
extern const std::array<QAOpcodeRow, QAOpcodeRowCount> QAOpcodeRows;

class QA6502 {
public:
    static const QA6502& sharedInstance();

    // The opcode byte, or -1 when the mnemonic (any case) or the mode is not in the table.
    int opcodeForMnemonic(std::string_view mnemonic, QAAddressingMode mode) const;
    bool isValidMnemonic(std::string_view text) const;
    // The table's own upper-case spelling of a mnemonic given in any case (static storage), or
    // an empty view when it is no mnemonic.
    std::string_view canonicalMnemonic(std::string_view text) const;
    // The same as a mnemonic reference for a parsed line; none when the text is no mnemonic.
    QAMnemonicRef mnemonicRef(std::string_view text) const;
    bool isBranchMnemonic(std::string_view text) const;
    // The same two questions for a parsed line's mnemonic, answered from the table row it
    // refers to without reading its spelling again (none: -1 and false).
    int opcodeForMnemonic(QAMnemonicRef mnemonic, QAAddressingMode mode) const;
    bool isBranchMnemonic(QAMnemonicRef mnemonic) const;

    // Upper-case mnemonic to (mode to opcode).
    const std::map<std::string, std::map<QAAddressingMode, uint8_t>>& table() const { return table_; }
    const std::set<std::string>& branchMnemonics() const { return branchMnemonics_; }

private:
    QA6502();
    std::map<std::string, std::map<QAAddressingMode, uint8_t>> table_;
    std::set<std::string> branchMnemonics_;
};
