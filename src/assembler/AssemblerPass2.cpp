// Pass 2: encode every instruction and data line into segments.
#include <algorithm>

#include "assembler/Assembler.h"
#include "assembler/IndirectForms.h"
#include "assembler/WindowPart.h"
#include "assembler/TextScan.h"
#include "common/Format.h"

using namespace qa_text;

namespace {

// The region (last in declaration order) that holds the address, or -1.
long regionIndexOf(const std::vector<QAAddressRange>& regions, uint16_t address) {
    for (size_t i = regions.size(); i-- > 0;)
        if (regions[i].contains(address)) return static_cast<long>(i);
    return -1;
}

}  // namespace

std::string QAAssembler::locationOfAddress(size_t segmentIndex, uint32_t address) const {
    if (segmentIndex >= segmentLines_.size() || segmentIndex >= segments_.size()) return std::string();
    const uint32_t offset = address - segments_[segmentIndex].origin;
    const auto& starts = segmentLines_[segmentIndex];
    // The last line whose bytes begin at or before the address.
    auto after = std::upper_bound(starts.begin(), starts.end(), offset,
                                  [](uint32_t wanted, const SegmentLine& start) { return wanted < start.offset; });
    if (after == starts.begin()) return std::string();
    return locationOf(std::prev(after)->sourceLine);
}

std::vector<QASegment> QAAssembler::pass2() {
    std::vector<QASegment> segments;
    segmentLines_.clear();
    gtLabelLines_.clear();
    for (const QAParsedLine& line : parsedLines_)
        if (line.label() && writtenLabelOf(line).starts_with('>'))
            gtLabelLines_.emplace(*line.label(), line.sourceLine);
    pc_ = 0;
    warnedAs65C02_ = {};
    bool haveCurrent = false;
    bool pastTopReported = false;
    // Whether the bytes placed so far end exactly at $FFFF and the counter was not set since:
    // the 16-bit counter then reads $0000, though the next byte would go to $10000.
    bool memoryFull = false;
    auto open = [&](uint16_t origin) {
        segments.emplace_back(origin);
        segmentLines_.emplace_back();
        haveCurrent = true;
    };
    // A banked image is written with the window's defaults when no window was given.
    const bool hasBankWindow = bankedMode_ || bankWindowStart_ != 0 || bankWindowEnd_ != 0;
    const QAImageWriterSettings writerSettings = imageWriterSettings();
    auto windowPartOf = [&](uint16_t address) { return qaWindowPartOf(writerSettings, address); };
    auto ensure = [&]() {
        if (!haveCurrent) {
            // Bytes before any ".org" go to $0000, where the image then starts running.
            if (segments.empty())
                mutableWarnings_.push_back(QZFormat("%@no .org before this line: its bytes go to $0000 and the "
                                                    "image runs from there (write .org and the address first)",
                                                    reportPrefix()));
            open(pc_);
        }
        return &segments.back();
    };
    for (auto& line : parsedLines_) {
        reportLine_ = line.sourceLine;
        const uint16_t lineStart = pc_;
        const size_t segmentCount = segments.size();
        const size_t bytesBefore = segments.empty() ? 0 : segments.back().data.size();
        switch (line.type) {
            case QAParsedLineType::Instruction:
                emitInstruction(line, *ensure());
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            case QAParsedLineType::Org: {
                const auto address = line.placedOrigin.value_or(
                    static_cast<uint16_t>(evaluateExpression(line.operand.value_or(""))));
                // An ".org" to where the bytes so far end continues their segment; any other
                // opens a segment of its own. A gap is never filled: zeros the text never wrote
                // would be loaded over whatever memory holds there.
                bool continues = haveCurrent && !memoryFull && address == pc_;
                if (continues) {
                    const QASegment& current = segments.back();
                    if (current.data.empty() && current.origin == address) continues = false;
                }
                if (continues && codeRegions_ && codeRegions_->size() > 1) {
                    const long from = regionIndexOf(*codeRegions_, pc_);
                    const long to = regionIndexOf(*codeRegions_, address);
                    if (from >= 0 && to >= 0 && to > from) continues = false;
                }
                // The banked image writer files a segment by its origin, so bytes for the bank
                // window (or one half of a split window, or region C) must not continue a segment
                // that starts in another part of memory.
                if (continues && hasBankWindow && windowPartOf(segments.back().origin) != windowPartOf(address))
                    continues = false;
                pc_ = address;
                if (!continues) open(pc_);
                break;
            }
            case QAParsedLineType::Byte: {
                auto& data = ensure()->data;
                for (const auto& value : line.dataValues())
                    data.push_back(static_cast<uint8_t>(checkedDataValue(line, value, ".byte", -0x80, 0xFF)));
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            }
            case QAParsedLineType::Word: {
                auto& data = ensure()->data;
                for (const auto& value : line.dataValues()) {
                    const int64_t v = checkedDataValue(line, value, ".word", -0x8000, 0xFFFF);
                    data.push_back(static_cast<uint8_t>(v));
                    data.push_back(static_cast<uint8_t>(v >> 8));
                }
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            }
            case QAParsedLineType::Long: {
                auto& data = ensure()->data;
                for (const auto& value : line.dataValues()) {
                    const int64_t v = checkedDataValue(line, value, ".long", -0x80000000LL, 0xFFFFFFFFLL);
                    for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<uint8_t>(v >> shift));
                }
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            }
            case QAParsedLineType::String: {
                auto& data = ensure()->data;
                const std::string& text = line.operand.value_or("");
                data.insert(data.end(), text.begin(), text.end());
                data.push_back(0);
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            }
            case QAParsedLineType::Space: {
                auto& data = ensure()->data;
                data.insert(data.end(), line.byteSize, 0);
                pc_ = static_cast<uint16_t>(pc_ + line.byteSize);
                break;
            }
            case QAParsedLineType::CloakedSegment: {
                const std::string operandText = line.operand.value_or("");
                const auto words = splitBlanks(operandText);
                int64_t address = 0;
                int32_t bank = -1;
                if (line.placedOrigin) address = *line.placedOrigin;
                else if (!words.empty()) address = evaluateExpression(words[0]);
                if (words.size() > 1 && lower(words[1]) != "none")
                    bank = static_cast<int32_t>(evaluateExpression(words[1]));
                pc_ = static_cast<uint16_t>(address);
                open(pc_);
                segments.back().isCloaked = true;
                segments.back().cloakedBankIndex = bank;
                break;
            }
            case QAParsedLineType::CloakedSegmentEnd:
                haveCurrent = false;
                break;
            case QAParsedLineType::Bank: {
                pc_ = bankWindowStart_;
                open(pc_);
                auto it = bankIds_.find(line.operand.value_or(""));
                segments.back().bankNumber = it == bankIds_.end() ? -1 : it->second;
                break;
            }
            default:
                break;
        }
        // Where each line's bytes begin, so that a message about an address names its line.
        if (!segments.empty()) {
            const size_t from = segments.size() == segmentCount ? bytesBefore : 0;
            if (segments.back().data.size() > from) segmentLines_.back().push_back({from, line.sourceLine});
        }
        // The counter wraps to $0000 past $FFFF: the bytes of this line would land at the bottom
        // of memory, which no image can hold.
        const bool placesBytes = line.type == QAParsedLineType::Instruction || line.type == QAParsedLineType::Byte ||
                                 line.type == QAParsedLineType::Word || line.type == QAParsedLineType::Long ||
                                 line.type == QAParsedLineType::String || line.type == QAParsedLineType::Space;
        if (placesBytes && line.byteSize > 0) {
            const uint32_t start = memoryFull ? 0x10000 : uint32_t{lineStart};
            const uint32_t end = start + static_cast<uint32_t>(line.byteSize);
            if (!pastTopReported && end > 0x10000) {
                pastTopReported = true;
                const auto size = static_cast<uint64_t>(line.byteSize);
                mutableErrors_.push_back(
                    memoryFull ? QZFormat("%@: the location counter passes $FFFF here: memory is full up to $FFFF "
                                          "before this line, whose %lu byte%s would start at $10000",
                                          locationOf(line.sourceLine), size, size == 1 ? "" : "s")
                               : QZFormat("%@: the location counter passes $FFFF here: %lu bytes from $%04X run to "
                                          "$%05X, past the top of memory",
                                          locationOf(line.sourceLine), size, start, end - 1));
            }
            memoryFull = end >= 0x10000;
        } else if (line.type == QAParsedLineType::Org || line.type == QAParsedLineType::Bank ||
                   line.type == QAParsedLineType::CloakedSegment) {
            memoryFull = false;
        }
    }
    reportLine_ = 0;
    return segments;
}

void QAAssembler::warnIfReadAs65C02(const QAParsedLine& line, int opcode) {
    // The compiler means the qz CPU's instructions; a writer may mean the 65C02's, which have
    // other opcodes: the image would do something else on a 65C02. Said once per mnemonic.
    const size_t which = static_cast<size_t>((opcode >> 4) - 4);
    if (lineIsCompilers(line.sourceLine) || warnedAs65C02_[which]) return;
    warnedAs65C02_[which] = true;
    static constexpr uint8_t k65C02Opcodes[] = {0xDA, 0x5A, 0xFA, 0x7A};
    mutableWarnings_.push_back(QZFormat("%@: %@ assembles to the qz CPU's $%02X, not the 65C02's $%02X: the image runs on "
                                        "the qz CPU (qzs), not on a 65C02 (said once per mnemonic)",
                                        locationOf(line.sourceLine), writtenMnemonic(line), opcode,
                                        k65C02Opcodes[which]));
}

int64_t QAAssembler::checkedDataValue(const QAParsedLine& line, const std::string& item, const char* directive,
                                      int64_t lowest, int64_t highest) {
    // Keeping only the low bytes of a wider value would silently store something else.
    const int64_t value = evaluateExpression(item);
    if (value < lowest || value > highest)
        mutableErrors_.push_back(QZFormat("%@: %s value out of range (%lld)", locationOf(line.sourceLine), directive,
                                          static_cast<long long>(value)));
    return value;
}

void QAAssembler::emitInstruction(QAParsedLine& line, QASegment& segment) {
    // Messages name the instruction the user wrote, also where a rewrite replaced it.
    const std::string_view mnemonic = writtenMnemonic(line);
    auto where = [&] { return locationOf(line.sourceLine); };
    // "INC A" without a name "a" means the accumulator, which the instruction has no form for.
    if (line.operand && (*line.operand == "A" || *line.operand == "a") && !symbols_.findIgnoringCase(*line.operand)) {
        line.addressingMode = QAAddressingMode::Accumulator;
        mutableErrors_.push_back(QZFormat("%@: %@", where(), invalidModeMessage(line, mnemonic)));
        return;
    }
    int opcode = cpu_->opcodeForMnemonic(line.mnemonic, line.addressingMode);
    if (opcode < 0) {
        QAAddressingMode promoted = line.addressingMode;
        if (line.addressingMode == QAAddressingMode::ZeroPage) promoted = QAAddressingMode::Absolute;
        if (line.addressingMode == QAAddressingMode::ZeroPageX) promoted = QAAddressingMode::AbsoluteX;
        if (line.addressingMode == QAAddressingMode::ZeroPageY) promoted = QAAddressingMode::AbsoluteY;
        if (promoted != line.addressingMode) {
            line.addressingMode = promoted;
            line.byteSize = 3;
            opcode = cpu_->opcodeForMnemonic(line.mnemonic, promoted);
        }
    }
    if (opcode < 0) {
        mutableErrors_.push_back(QZFormat("%@: %@", where(), invalidModeMessage(line, mnemonic)));
        return;
    }
    segment.data.push_back(static_cast<uint8_t>(opcode));
    // $44, $54, $64 and $74 (PHX, PHY, PLX, PLY) are the only ones among them.
    if ((opcode & 0xCF) == 0x44) warnIfReadAs65C02(line, opcode);
    if (line.byteSize == 1) return;

    std::string scratch;
    const std::string_view expression =
        line.operand ? expressionOf(*line.operand, line.addressingMode, scratch) : std::string_view("0");
    const std::string_view operand = line.operand ? std::string_view(*line.operand) : std::string_view();
    // "LDA #", "LDA ,X" or "JMP ()" name no value; reading their empty expression as 0 would
    // assemble an operand the user never wrote.
    if (trim(expression).empty())
        mutableErrors_.push_back(QZFormat("%@: operand '%@' of %@ holds no value", where(), trim(operand), mnemonic));
    // Asked only of an operand written with '>', which few are.
    if (trim(operand).starts_with('>'))
        if (const std::string gtLabel = highByteOfGtLabel(line, operand); !gtLabel.empty())
            mutableErrors_.push_back(QZFormat("%@: %@", where(), gtLabel));
    // "BNE -" names another assembler's anonymous label; read as an expression, the lone '-'
    // would be a sign missing its operand.
    if (trim(expression) == "-" && isJumpTarget(line)) {
        mutableErrors_.push_back(QZFormat("%@: %@", where(), anonymousLabelAdvice("-")));
        return;
    }
    const uint64_t undefinedBefore = undefinedLookups_;
    const int64_t value = evaluateExpression(expression);
    const auto mode = line.addressingMode;
    const auto modeNumber = static_cast<int64_t>(mode);

    // Only a name that is not defined stands behind the $0000: a label at $xx00 under "<" is
    // simply worth 0.
    // In hand-written text (inline assembly included) the undefined-symbol error says it all;
    // the hint is for the compiler's own lines, where an undefined name is the compiler's fault.
    if (lineIsCompilers(line.sourceLine) && value == 0 && modeNumber >= 3 && modeNumber <= 9 && undefinedLookups_ != undefinedBefore)
        mutableWarnings_.push_back(
            QZFormat("%@: %@ %@ resolves to $0000 — probable undefined symbol (compiler internal error?)", where(),
                     mnemonic, expression));

    if (mode == QAAddressingMode::Relative) {
        const int64_t distance = value - (static_cast<int64_t>(pc_) + 2);
        const auto reduced = static_cast<int16_t>(static_cast<uint16_t>(distance));
        if (reduced < -128 || reduced > 127) {
            // Each round's rewrites lengthen the code and can push other branches out of reach.
            const std::string rounds =
                longBranchRoundsExhausted_
                    ? QZFormat("; qza's rewriting of far branches stopped after %d rounds with branches still out of "
                               "reach: write this one as the opposite branch over a JMP (for BNE far: BEQ over / "
                               "JMP far / over:)",
                               kMaxIterations)
                    : std::string();
            mutableErrors_.push_back(QZFormat("%@: branch out of range (%lld) — %@ %@ at $%04X → $%04llX%@",
                                              where(), static_cast<long long>(distance), mnemonic, operand,
                                              pc_, static_cast<unsigned long long>(value), rounds));
        }
        segment.data.push_back(static_cast<uint8_t>(distance));
        return;
    }
    if (modeNumber >= 13 && modeNumber <= 16) {
        if (value < -128 || value > 127)
            mutableErrors_.push_back(QZFormat(
                "%@: %@ %@ — signed-8-bit %@ out of range (%lld); qz SP-relative addressing only reaches ±128 bytes",
                where(), mnemonic, operand, mode == QAAddressingMode::StackRelative ? "offset" : "stack adjustment",
                static_cast<long long>(value)));
        segment.data.push_back(static_cast<uint8_t>(value));
        return;
    }
    if (line.byteSize == 2) {
        if (mode == QAAddressingMode::Immediate && (mnemonic == "PSH" || mnemonic == "PLL")) {
            if (value < 0 || value > 255)
                mutableErrors_.push_back(QZFormat(
                    "%@: %@ #%lld — immediate out of range (0..255); a frame of more than 255 bytes takes "
                    "several PSH, and as many PLL to free it",
                    where(), mnemonic, static_cast<long long>(value)));
        } else if (mode == QAAddressingMode::Immediate) {
            // Keeping only the low byte of a wider value would silently load something else.
            if (value < -128 || value > 255)
                mutableErrors_.push_back(QZFormat("%@: immediate value out of range (%lld)", where(),
                                                  static_cast<long long>(value)));
        } else if (mode == QAAddressingMode::ZeroPage || mode == QAAddressingMode::ZeroPageX ||
                   mode == QAAddressingMode::ZeroPageY) {
            // The form was chosen from a value known before the text was read (a number, a
            // platform symbol or a -D name the text does not define); one past a byte must not be
            // cut to another address.
            if (value < 0 || value > 0xFF)
                mutableErrors_.push_back(QZFormat("%@: zero-page address out of range (%lld) — %@ %@", where(),
                                                  static_cast<long long>(value), mnemonic, operand));
        } else if (mode == QAAddressingMode::IndexedIndirect || mode == QAAddressingMode::IndirectIndexed) {
            // In hand-written text (a file, or a block of inline assembly in the compiler's text)
            // the pointer's address is what the user wrote: cutting it to its low byte would read
            // another pointer. The compiler's own lines keep the warning below, about its own
            // zero-page use.
            if ((value < 0 || value > 255) && !lineIsCompilers(line.sourceLine))
                mutableErrors_.push_back(QZFormat("%@: zero-page address out of range (%lld) — %@ %@: the pointer "
                                                  "of (address,X) and (address),Y is in the zero page",
                                                  where(), static_cast<long long>(value), mnemonic, operand));
            else if (value < 0 || value > 255)
                mutableWarnings_.push_back(QZFormat(
                    "%@: %@ %@ — indirect-indexed addressing requires a zero-page operand (got $%04llX). The "
                    "symbol resolves to main memory (data-section spill?); the runtime read will go through ZP "
                    "$%02llX which holds unrelated bytes. Likely a codegen-side ZP-pressure issue; if this code path "
                    "executes the program will misbehave.",
                    where(), mnemonic, operand, static_cast<unsigned long long>(value),
                    static_cast<unsigned long long>(value & 0xFF)));
        }
        segment.data.push_back(static_cast<uint8_t>(value));
        return;
    }
    // An address wider than its field would be cut to another address without a word.
    if (value < 0 || value > 0xFFFF)
        mutableErrors_.push_back(QZFormat("%@: address out of range (%lld) — %@ %@", where(),
                                          static_cast<long long>(value), mnemonic, operand));
    segment.data.push_back(static_cast<uint8_t>(value));
    segment.data.push_back(static_cast<uint8_t>(value >> 8));
}

bool QAAssembler::isJumpTarget(const QAParsedLine& line) {
    return line.addressingMode == QAAddressingMode::Relative ||
           (line.addressingMode == QAAddressingMode::Absolute && (line.mnemonic == "JMP" || line.mnemonic == "JSR"));
}

std::string QAAssembler::highByteOfGtLabel(const QAParsedLine& line, std::string_view operand) const {
    const std::string_view written = trim(operand);
    if (!isJumpTarget(line) || !written.starts_with('>')) return "";
    const std::string name(trim(written.substr(1)));
    const auto defined = gtLabelLines_.find(name);
    if (defined == gtLabelLines_.end()) return "";
    return QZFormat("'%@' is the high byte of the address of '%@', not the label '>%@' (defined at %@): a label "
                    "written with '>' is named without it: write '%@ %@'",
                    written, name, name, locationOf(defined->second), writtenMnemonic(line), name);
}

std::string QAAssembler::invalidModeMessage(const QAParsedLine& line, std::string_view mnemonic) {
    // Every name of the text takes the absolute form (its value is not known while the line is
    // sized), so "STY zp,X" asks for a form STY does not have although the zero-page one exists.
    const bool indexedX = line.addressingMode == QAAddressingMode::AbsoluteX;
    const bool indexedY = line.addressingMode == QAAddressingMode::AbsoluteY;
    const QAAddressingMode zeroPageForm = indexedX ? QAAddressingMode::ZeroPageX : QAAddressingMode::ZeroPageY;
    if ((indexedX || indexedY) && line.operand && cpu_->opcodeForMnemonic(line.mnemonic, zeroPageForm) >= 0) {
        std::string scratch;
        const int64_t value = evaluate(expressionOf(*line.operand, line.addressingMode, scratch), false);
        if (value >= 0 && value <= 0xFF)
            return QZFormat("%@ has no absolute,%c form; a name never selects zero page: write $%02llX", mnemonic,
                            indexedX ? 'X' : 'Y', static_cast<unsigned long long>(value));
    }
    // A parenthesised form the mnemonic lacks: name the ones it has.
    if (line.operand && (line.addressingMode == QAAddressingMode::Indirect ||
                         line.addressingMode == QAAddressingMode::IndexedIndirect ||
                         line.addressingMode == QAAddressingMode::IndirectIndexed)) {
        const std::string normalised = removeBlanksAroundCommas(*line.operand);
        return QZFormat("invalid addressing mode for %@: %@", mnemonic,
                        qaIndirectShapeMessage(*cpu_, line.mnemonic, mnemonic, qaParenthesisedOperand(normalised)));
    }
    // An operand where the mnemonic takes none, none where it needs one, or a form it lacks.
    auto hasForm = [&](QAAddressingMode mode) { return cpu_->opcodeForMnemonic(line.mnemonic, mode) >= 0; };
    bool takesOperand = false;
    for (int mode = static_cast<int>(QAAddressingMode::Immediate); mode < QAAddressingModeCount; ++mode)
        takesOperand = takesOperand || hasForm(static_cast<QAAddressingMode>(mode));
    const QAAddressingMode mode = line.addressingMode;
    if (!takesOperand && mode != QAAddressingMode::Implied)
        return QZFormat("invalid addressing mode for %@: %@ takes no operand", mnemonic, mnemonic);
    if (mode == QAAddressingMode::Implied && !hasForm(QAAddressingMode::Accumulator))
        return QZFormat("invalid addressing mode for %@: %@ needs an operand", mnemonic, mnemonic);
    if (mode == QAAddressingMode::Immediate)
        return QZFormat("invalid addressing mode for %@: %@ has no immediate (#) form", mnemonic, mnemonic);
    if (mode == QAAddressingMode::Accumulator)
        return QZFormat("invalid addressing mode for %@: %@ has no accumulator (A) form", mnemonic, mnemonic);
    if (indexedX || indexedY || mode == QAAddressingMode::ZeroPageX || mode == QAAddressingMode::ZeroPageY) {
        const bool byX = indexedX || mode == QAAddressingMode::ZeroPageX;
        const char index = byX ? 'X' : 'Y';
        if (hasForm(byX ? QAAddressingMode::ZeroPageX : QAAddressingMode::ZeroPageY))
            return QZFormat("invalid addressing mode for %@: %@ has no absolute,%c form; only an address below $100 "
                            "takes ,%c",
                            mnemonic, mnemonic, index, index);
        return QZFormat("invalid addressing mode for %@: %@ has no ,%c form", mnemonic, mnemonic, index);
    }
    return QZFormat("invalid addressing mode for %@", mnemonic);
}
