// QAParsedLine: one line of expanded assembly text after parsing, and its line type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembler/AddressingMode.h"

enum class QAParsedLineType : int64_t {
    Empty = 0,
    Label = 1,
    Instruction = 2,
    Org = 3,
    Byte = 4,
    Word = 5,
    Long = 6,
    String = 7,
    CodeRegions = 11,
    SpillPoint = 12,
    CloakedSegment = 13,
    CloakedSegmentEnd = 14,
    ShadowRanges = 15,
    ShadowStage = 16,
    Space = 17,
    Bank = 18,
    Assignment = 19,
};

class QAParsedLine {
public:
    QAParsedLineType type = QAParsedLineType::Empty;
    // The label defined on the line; local labels are qualified by pass 1.
    std::optional<std::string> label;
    // Written with a leading "." or ">".
    bool labelIsLocal = false;
    // Upper-case mnemonic of an instruction.
    std::optional<std::string> mnemonic;
    // Operand text of an instruction or directive.
    std::optional<std::string> operand;
    QAAddressingMode addressingMode = QAAddressingMode::Implied;
    // Bytes the line occupies in the output.
    uint64_t byteSize = 0;
    // 1-based number of the line in the expanded text.
    uint64_t sourceLine = 0;
    // The text given to the parser, as written (the listing prints it).
    std::string rawText;
    // Part of a source line that carries the "; longbr" marker.
    bool isLongbrInverse = false;
    // Items of a data directive.
    std::vector<std::string> dataValues;
    // Reserved for macro invocations; macro calls are expanded before parsing.
    std::string macroName;
    std::vector<std::string> macroParams;
    // The two sides of a "name = value" line.
    std::string assignName;
    std::string assignValue;

    bool isEmitting() const;
};

inline bool QAParsedLine::isEmitting() const {
    switch (type) {
        case QAParsedLineType::Instruction:
        case QAParsedLineType::Byte:
        case QAParsedLineType::Word:
        case QAParsedLineType::Long:
        case QAParsedLineType::String:
        case QAParsedLineType::Space:
            return byteSize != 0;
        default:
            return false;
    }
}
