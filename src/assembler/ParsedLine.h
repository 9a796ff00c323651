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
    Part = 20,
};

// An instruction's mnemonic, or none: refers to the opcode table's own spelling, which lives
// for the whole process, and is held as one pointer because a long program keeps one per line.
// Reads like std::optional<std::string_view>; QA6502::mnemonicRef makes one.
class QAMnemonicRef {
public:
    QAMnemonicRef() = default;
    QAMnemonicRef(std::nullopt_t) {}
    explicit QAMnemonicRef(const std::string_view* spelling) : spelling_(spelling) {}

    bool has_value() const { return spelling_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    std::string_view operator*() const { return *spelling_; }
    std::string_view value_or(std::string_view fallback) const { return has_value() ? *spelling_ : fallback; }
    void reset() { spelling_ = nullptr; }

    friend bool operator==(const QAMnemonicRef& a, std::string_view b) { return a.has_value() && *a == b; }
    friend bool operator==(const QAMnemonicRef& a, const char* b) { return a == std::string_view(b); }
    // The opcode table's spelling itself, whose place in the table identifies the mnemonic.
    const std::string_view* spelling() const { return spelling_; }

private:
    const std::string_view* spelling_ = nullptr;
};

class QAParsedLine {
public:
    QAParsedLineType type = QAParsedLineType::Empty;
    // Upper-case mnemonic of an instruction.
    QAMnemonicRef mnemonic;
    // Written with a leading "." or ">".
    bool labelIsLocal = false;
    // Part of a source line that carries the "; longbr" marker.
    bool isLongbrInverse = false;
    // A .space whose size named what was not known when the line was read: the size is a
    // guess until every name is known.
    bool sizeIsGuessed = false;
    // A guessed size already found wrong and reported where pass 1 placed the line.
    bool sizeReported = false;
    // The address pass 1 moved to on an ".org" or ".cloaked_segment" line. Later readers use
    // it rather than evaluate the operand again: a name defined further down has a value only
    // after pass 1, and the bytes must go where pass 1 placed the labels.
    std::optional<uint16_t> placedOrigin;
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
    // A line is a data directive or an assignment, never both: the items of the one and the two
    // sides of the other share one list.
    const std::vector<std::string>& dataValues() const {
        return extra_ && extra_->kind == Extra::Kind::Data ? extra_->texts : emptyTexts();
    }
    void setDataValues(std::vector<std::string> v) { setTexts(Extra::Kind::Data, std::move(v)); }
    // The two sides of a "name = value" line.
    const std::string& assignName() const { return assignmentText(0); }
    void setAssignName(std::string v) { assignmentSlot(0) = std::move(v); }
    const std::string& assignValue() const { return assignmentText(1); }
    void setAssignValue(std::string v) { assignmentSlot(1) = std::move(v); }
    // Reserved for macro invocations; macro calls are expanded before parsing.
    const std::string& macroName() const { return extra_ && extra_->macro ? extra_->macro->name : emptyText(); }
    void setMacroName(std::string v) { macroCall().name = std::move(v); }
    const std::vector<std::string>& macroParams() const {
        return extra_ && extra_->macro ? extra_->macro->params : emptyTexts();
    }
    void setMacroParams(std::vector<std::string> v) { macroCall().params = std::move(v); }

    bool isEmitting() const;

    QAParsedLine() = default;
    QAParsedLine(const QAParsedLine& other) { *this = other; }
    QAParsedLine(QAParsedLine&&) noexcept = default;
    QAParsedLine& operator=(QAParsedLine&&) noexcept = default;
    QAParsedLine& operator=(const QAParsedLine& other);

private:
    struct MacroCall {
        std::string name;
        std::vector<std::string> params;
    };
    struct Extra {
        enum class Kind : uint8_t { None, Data, Assignment };
        Kind kind = Kind::None;
        std::vector<std::string> texts;
        std::unique_ptr<MacroCall> macro;
    };
    static const std::vector<std::string>& emptyTexts() {
        static const std::vector<std::string> empty;
        return empty;
    }
    static const std::string& emptyText() {
        static const std::string empty;
        return empty;
    }
    Extra& extra() {
        if (!extra_) extra_ = std::make_unique<Extra>();
        return *extra_;
    }
    void setTexts(Extra::Kind kind, std::vector<std::string> texts) {
        extra().kind = kind;
        extra_->texts = std::move(texts);
    }
    const std::string& assignmentText(size_t i) const {
        return extra_ && extra_->kind == Extra::Kind::Assignment ? extra_->texts[i] : emptyText();
    }
    std::string& assignmentSlot(size_t i) {
        if (extra().kind != Extra::Kind::Assignment) setTexts(Extra::Kind::Assignment, std::vector<std::string>(2));
        return extra_->texts[i];
    }
    MacroCall& macroCall() {
        if (!extra().macro) extra_->macro = std::make_unique<MacroCall>();
        return *extra_->macro;
    }
    std::unique_ptr<std::string> label_;
    std::unique_ptr<Extra> extra_;
};

inline QAParsedLine& QAParsedLine::operator=(const QAParsedLine& other) {
    if (this == &other) return *this;
    type = other.type;
    mnemonic = other.mnemonic;
    labelIsLocal = other.labelIsLocal;
    isLongbrInverse = other.isLongbrInverse;
    sizeIsGuessed = other.sizeIsGuessed;
    sizeReported = other.sizeReported;
    operand = other.operand;
    addressingMode = other.addressingMode;
    byteSize = other.byteSize;
    sourceLine = other.sourceLine;
    rawText = other.rawText;
    label_ = other.label_ ? std::make_unique<std::string>(*other.label_) : nullptr;
    extra_.reset();
    if (other.extra_) {
        extra_ = std::make_unique<Extra>();
        extra_->kind = other.extra_->kind;
        extra_->texts = other.extra_->texts;
        if (other.extra_->macro) extra_->macro = std::make_unique<MacroCall>(*other.extra_->macro);
    }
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
