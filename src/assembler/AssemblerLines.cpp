// Source lines: comment stripping, the line parser, the instruction parser and the choice of
// addressing mode.
#include "assembler/Assembler.h"
#include "assembler/IndirectForms.h"
#include "common/Format.h"
#include "assembler/TextScan.h"

using namespace qa_text;

std::string QAAssembler::stripComment(std::string_view text) {
    // A ";" inside double-quoted text or a character literal is part of the text.
    return std::string(withoutComment(text));
}

namespace {

struct Directive {
    std::string_view word;
    QAParsedLineType type;
    // The word must be followed by a blank or a tab and then its operand; the others match
    // as a prefix.
    bool takesOperand;
};

constexpr Directive kDirectives[] = {
    {".org", QAParsedLineType::Org, true},
    {".bank", QAParsedLineType::Bank, true},
    {".code_regions", QAParsedLineType::CodeRegions, true},
    {".shadow_ranges", QAParsedLineType::ShadowRanges, true},
    {".shadow_stage", QAParsedLineType::ShadowStage, true},
    {".spill_point", QAParsedLineType::SpillPoint, false},
    {".cloaked_segment_end", QAParsedLineType::CloakedSegmentEnd, false},
    {".cloaked_segment", QAParsedLineType::CloakedSegment, false},
    {".byte", QAParsedLineType::Byte, true},
    {".word", QAParsedLineType::Word, true},
    {".long", QAParsedLineType::Long, true},
    {".string", QAParsedLineType::String, true},
    {".space", QAParsedLineType::Space, true},
};

constexpr std::string_view kPartWord = ".part";

// The 1-based number of the first empty item of a comma-separated list, or 0 when every item
// holds text.
size_t firstEmptyItem(std::string_view list) {
    size_t number = 1;
    size_t start = 0;
    for (size_t comma = list.find(','); ; comma = list.find(',', start), ++number) {
        const size_t end = comma == std::string_view::npos ? list.size() : comma;
        if (trim(list.substr(start, end - start)).empty()) return number;
        if (comma == std::string_view::npos) return 0;
        start = comma + 1;
    }
}

}  // namespace

QAParsedLine QAAssembler::parseLine(const std::string& text, uint64_t lineNumber) {
    return parseLine(std::string(text), lineNumber);
}

QAParsedLine QAAssembler::parseLine(std::string&& text, uint64_t lineNumber) {
    QAParsedLine line;
    line.sourceLine = lineNumber;
    line.rawText = std::move(text);
    std::string_view t = trim(withoutComment(line.rawText));
    if (t.empty()) return line;

    // A ".part" line names what follows in free text, which may hold a ":" (a file and line):
    // read before any label is looked for.
    if (startsWithIgnoringCase(t, kPartWord) && t.size() > kPartWord.size() && isBlank(t[kPartWord.size()])) {
        line.type = QAParsedLineType::Part;
        line.operand = std::string(trim(t.substr(kPartWord.size())));
        return line;
    }

    // Label: the text before the first ":" outside quoted text.
    std::string_view rest = t;
    if (const size_t colon = findOutsideQuotes(t, ':'); colon != std::string_view::npos) {
        const std::string_view candidate = trim(t.substr(0, colon));
        // "LDA #1:STA $80" and "INX:INY" are two statements joined without the blanks around
        // the ':': taking the first for a label would drop it without a word. The line is
        // refused where pass 1 reports what it could not read. A directive's operand may hold
        // a ':' (".string at 12:30").
        const bool joined = !candidate.empty() && isValidIdentifier(candidate) && !isLabelName(candidate);
        if (joined && candidate[0] != '.') return line;
        if (!joined && !candidate.empty() && isValidIdentifier(candidate)) {
            if (candidate[0] == '>') {
                line.setLabel(std::string(candidate.substr(1)));
                line.labelIsLocal = true;
            } else {
                line.setLabel(std::string(candidate));
                line.labelIsLocal = candidate[0] == '.';
            }
            rest = trim(t.substr(colon + 1));
        }
    }
    if (rest.empty()) {
        if (line.label()) line.type = QAParsedLineType::Label;
        return line;
    }

    // Assignment: name = value (an "=" inside quoted text does not count). Only a plain name
    // is assigned: other text before the "=" ("LDA #1=1", ".byte 2=2") is read as the line it
    // is, whose operand then meets qza's missing "=" operator, rather than vanish as an
    // assignment to a name no line can write.
    if (const size_t eq = findOutsideQuotes(rest, '='); eq != std::string_view::npos && eq > 0) {
        const std::string_view name = trim(rest.substr(0, eq));
        const std::string_view value = trim(rest.substr(eq + 1));
        if (isPlainName(name) && !value.empty() && !cpu_->isValidMnemonic(name)) {
            line.type = QAParsedLineType::Assignment;
            line.setAssignName(std::string(name));
            line.setAssignValue(std::string(value));
            return line;
        }
    }

    // Every directive word begins with "."; other lines skip the table.
    for (const auto& directive : kDirectives) {
        if (rest[0] != '.') break;
        if (!startsWithIgnoringCase(rest, directive.word)) continue;
        const size_t wordLength = directive.word.size();
        if (directive.takesOperand && (rest.size() == wordLength || !isBlank(rest[wordLength]))) continue;
        line.type = directive.type;
        // The operand is the text after the directive word, trimmed.
        const std::string_view operand = trim(rest.substr(wordLength));
        switch (directive.type) {
            case QAParsedLineType::SpillPoint:
            case QAParsedLineType::CloakedSegmentEnd:
                break;
            case QAParsedLineType::Byte:
            case QAParsedLineType::Word:
            case QAParsedLineType::Long: {
                line.setDataValues(parseDataList(operand));
                // The list drops empty items: one here would move every later value a slot up.
                if (const size_t empty = firstEmptyItem(operand); empty != 0)
                    mutableErrors_.push_back(QZFormat("%@item %lu of '%@' is empty: write a value there or remove "
                                                      "its comma",
                                                      reportPrefix(), static_cast<uint64_t>(empty), operand));
                const uint64_t width = directive.type == QAParsedLineType::Byte   ? 1
                                       : directive.type == QAParsedLineType::Word ? 2
                                                                                  : 4;
                line.byteSize = width * line.dataValues().size();
                break;
            }
            case QAParsedLineType::String: {
                std::string_view body = operand;
                if (body.size() >= 2 && body.front() == '"' && body.back() == '"')
                    body = body.substr(1, body.size() - 2);
                else if (const size_t close = body.rfind('"'); !body.empty() && body.front() == '"' && close > 0)
                    // Text after the closing quote would be stored as part of the string.
                    mutableErrors_.push_back(QZFormat("%@'%@' after the closing quote of .string %@: a .string "
                                                      "holds one quoted text",
                                                      reportPrefix(), trim(body.substr(close + 1)),
                                                      body.substr(0, close + 1)));
                else if (!body.empty() && body.front() == '"')
                    // The quote and the rest of the line would be stored as the text.
                    mutableErrors_.push_back(QZFormat("%@unterminated .string: %@", reportPrefix(), operand));
                line.operand = std::string(body);
                line.byteSize = body.size() + 1;
                break;
            }
            case QAParsedLineType::Space: {
                line.operand = std::string(operand);
                const uint64_t undefinedBefore = undefinedLookups_;
                line.byteSize = static_cast<uint64_t>(evaluateExpression(operand));
                line.sizeIsGuessed = undefinedLookups_ != undefinedBefore;
                break;
            }
            default:
                line.operand = std::string(operand);
                break;
        }
        return line;
    }

    // The instruction parser splits at blanks and tabs itself.
    parseInstructionInto(line, rest);
    reportMissingIndirectForm(line);
    return line;
}

void QAAssembler::parseInstructionInto(QAParsedLine& line, std::string_view text) const {
    // The first word is the mnemonic; the remaining words, joined by single blanks, the operand.
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t wordEnd = i;
    while (wordEnd < text.size() && !isBlank(text[wordEnd])) ++wordEnd;
    if (wordEnd == i) return;
    const QAMnemonicRef ref = cpu_->mnemonicRef(text.substr(i, wordEnd - i));
    if (!ref) return;
    const std::string_view mnemonic = *ref;
    line.type = QAParsedLineType::Instruction;
    line.mnemonic = ref;
    std::string operand;
    for (size_t p = wordEnd; p < text.size();) {
        while (p < text.size() && isBlank(text[p])) ++p;
        const size_t start = p;
        while (p < text.size() && !isBlank(text[p])) ++p;
        if (p == start) break;
        if (!operand.empty()) operand += ' ';
        operand.append(text, start, p - start);
    }
    const bool shifts = mnemonic == "ASL" || mnemonic == "LSR" || mnemonic == "ROL" || mnemonic == "ROR";
    if (operand.empty()) {
        line.addressingMode = shifts ? QAAddressingMode::Accumulator : QAAddressingMode::Implied;
        line.byteSize = 1;
        return;
    }
    // A lone "a" is the accumulator after a shift or rotate, the only instructions that have
    // that form; after any other it is a name (a label or a global "a").
    if ((operand == "A" || operand == "a") && shifts) {
        line.addressingMode = QAAddressingMode::Accumulator;
        line.byteSize = 1;
        return;
    }
    line.addressingMode = detectAddressingMode(operand, cpu_->isBranchMnemonic(ref));
    line.byteSize = QAByteSizeForMode(line.addressingMode);
    line.operand = std::move(operand);
    // Zero-page forms that the mnemonic lacks fall back to the absolute forms.
    static constexpr std::pair<QAAddressingMode, QAAddressingMode> kFallbacks[] = {
        {QAAddressingMode::ZeroPage, QAAddressingMode::Absolute},
        {QAAddressingMode::ZeroPageX, QAAddressingMode::AbsoluteX},
        {QAAddressingMode::ZeroPageY, QAAddressingMode::AbsoluteY},
    };
    for (const auto& [zeroPage, absolute] : kFallbacks) {
        if (line.addressingMode == zeroPage && cpu_->opcodeForMnemonic(ref, zeroPage) < 0 &&
            cpu_->opcodeForMnemonic(ref, absolute) >= 0) {
            line.addressingMode = absolute;
            line.byteSize = 3;
        }
    }
}

void QAAssembler::reportMissingIndirectForm(const QAParsedLine& line) {
    // "(e),X" would otherwise be read as the expression (e) indexed by X, and "(e,Y)" as an
    // indirect form of the expression "e,Y": the 6502 has neither.
    // A far branch's stand-in JMP is left to the branch's own message.
    // Only an operand that opens with '(' can be either: the mnemonic is looked at after that.
    if (line.type != QAParsedLineType::Instruction || !line.operand || !line.operand->starts_with('(') ||
        cpu_->isBranchMnemonic(line.mnemonic) || cpu_->isBranchMnemonic(writtenMnemonic(line)))
        return;
    // Blanks around commas vanish; an operand without a blank is read in place.
    const std::string& operand = *line.operand;
    const std::string normalised =
        operand.find(' ') == std::string::npos ? std::string() : removeBlanksAroundCommas(operand);
    const QAParenthesisedOperand shape = qaParenthesisedOperand(normalised.empty() ? operand : normalised);
    if (shape.shape != QAParenthesisedShape::ThenX && shape.shape != QAParenthesisedShape::IndexedY) return;
    mutableErrors_.push_back(QZFormat("%@invalid addressing mode for %@: %@", reportPrefix(), *line.mnemonic,
                                      qaIndirectShapeMessage(*cpu_, line.mnemonic, *line.mnemonic, shape)));
}

QAAddressingMode QAAssembler::detectAddressingMode(const std::string& operand, bool isBranch) const {
    if (isBranch) return QAAddressingMode::Relative;
    return detectMode(operand);
}

QAAddressingMode QAAssembler::detectMode(std::string_view operand) const {
    // Blanks around commas vanish; an operand without a blank is tested in place.
    std::string normalised;
    std::string_view text = trim(operand);
    if (text.find(' ') != std::string_view::npos) {
        normalised = removeBlanksAroundCommas(text);
        text = normalised;
    }
    auto endsWith = [&](std::string_view suffix) { return endsWithIgnoringCase(text, suffix); };
    const bool opensParen = !text.empty() && text.front() == '(';
    if (opensParen && endsWith(",SP),Y")) return QAAddressingMode::StackRelativeIndirectIndexed;
    if (endsWith(",SP,X")) return QAAddressingMode::StackRelativeIndexed;
    if (endsWith(",SP")) return QAAddressingMode::StackRelative;
    if (startsWithIgnoringCase(text, "SP,")) return QAAddressingMode::StackAdjust;
    if (!text.empty() && text.front() == '#') return QAAddressingMode::Immediate;
    switch (opensParen ? qaParenthesisedOperand(text).shape : QAParenthesisedShape::None) {
        case QAParenthesisedShape::ThenY: return QAAddressingMode::IndirectIndexed;
        case QAParenthesisedShape::IndexedX: return QAAddressingMode::IndexedIndirect;
        // "(e,Y)" is refused when the line is read; "(e),X" falls to the ,X forms below.
        case QAParenthesisedShape::Indirect:
        case QAParenthesisedShape::IndexedY: return QAAddressingMode::Indirect;
        default: break;
    }
    auto fitsZeroPage = [&](std::string_view expression) {
        const int64_t value = tryEvaluateView(expression);
        return value >= 0 && value <= 255;
    };
    if (endsWith(",X"))
        return fitsZeroPage(text.substr(0, text.size() - 2)) ? QAAddressingMode::ZeroPageX
                                                             : QAAddressingMode::AbsoluteX;
    if (endsWith(",Y"))
        return fitsZeroPage(text.substr(0, text.size() - 2)) ? QAAddressingMode::ZeroPageY
                                                             : QAAddressingMode::AbsoluteY;
    return fitsZeroPage(text) ? QAAddressingMode::ZeroPage : QAAddressingMode::Absolute;
}
