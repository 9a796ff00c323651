// QAParsedLine: one line of expanded assembly text after parsing, and its line type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Written with a leading "." or ">".
    bool labelIsLocal = false;
    // Part of a source line that carries the "; longbr" marker.
    bool isLongbrInverse = false;
    // Upper-case mnemonic of an instruction; views the opcode table's own text, which lives for
    // the whole process.
    std::optional<std::string_view> mnemonic;
    // Operand text of an instruction or directive.
    std::optional<std::string> operand;
    QAAddressingMode addressingMode = QAAddressingMode::Implied;
    // Bytes the line occupies in the output.
    uint64_t byteSize = 0;
    // 1-based number of the line in the expanded text.
    uint64_t sourceLine = 0;
    // The text given to the parser, as written (the listing prints it).
    std::string rawText;

    // Fields that only labelled lines, data directives, assignments and macro invocations use
    // live apart, so that the record of an ordinary line stays small (a long program has one
    // per line).
    // The label defined on the line (nullptr for none); local labels are qualified by pass 1.
    const std::string* label() const { return label_.get(); }
    void setLabel(std::optional<std::string> v) {
        label_ = v ? std::make_unique<std::string>(std::move(*v)) : nullptr;
    }
    const std::vector<std::string>& dataValues() const { return extra().dataValues; }
    void setDataValues(std::vector<std::string> v) { mutableExtra().dataValues = std::move(v); }
    // Reserved for macro invocations; macro calls are expanded before parsing.
    const std::string& macroName() const { return extra().macroName; }
    void setMacroName(std::string v) { mutableExtra().macroName = std::move(v); }
    const std::vector<std::string>& macroParams() const { return extra().macroParams; }
    void setMacroParams(std::vector<std::string> v) { mutableExtra().macroParams = std::move(v); }
    // The two sides of a "name = value" line.
    const std::string& assignName() const { return extra().assignName; }
    void setAssignName(std::string v) { mutableExtra().assignName = std::move(v); }
    const std::string& assignValue() const { return extra().assignValue; }
    void setAssignValue(std::string v) { mutableExtra().assignValue = std::move(v); }

    bool isEmitting() const;

    QAParsedLine() = default;
    QAParsedLine(const QAParsedLine& other) { *this = other; }
    QAParsedLine(QAParsedLine&&) noexcept = default;
    QAParsedLine& operator=(QAParsedLine&&) noexcept = default;
    QAParsedLine& operator=(const QAParsedLine& other);

private:
    struct Extra {
        std::vector<std::string> dataValues;
        std::string assignName;
        std::string assignValue;
        std::string macroName;
        std::vector<std::string> macroParams;
    };
    const Extra& extra() const {
        static const Extra empty;
        return extra_ ? *extra_ : empty;
    }
    Extra& mutableExtra() {
        if (!extra_) extra_ = std::make_unique<Extra>();
        return *extra_;
    }
    std::unique_ptr<std::string> label_;
    std::unique_ptr<Extra> extra_;
};

inline QAParsedLine& QAParsedLine::operator=(const QAParsedLine& other) {
    if (this == &other) return *this;
    type = other.type;
    labelIsLocal = other.labelIsLocal;
    isLongbrInverse = other.isLongbrInverse;
    mnemonic = other.mnemonic;
    operand = other.operand;
    addressingMode = other.addressingMode;
    byteSize = other.byteSize;
    sourceLine = other.sourceLine;
    rawText = other.rawText;
    label_ = other.label_ ? std::make_unique<std::string>(*other.label_) : nullptr;
    extra_ = other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr;
    return *this;
}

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
